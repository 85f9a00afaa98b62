// Rests on the records and the platform, but takes the library, the
// editor's session and the editor's command line.
#include "records/records.h"
#include "platform/dos/dosfile.h"
#include "fenwy/fenwy.h"  // wrong way: plimtool/ includes from platform/, records/ and itself alone
#include "editor/session.h"  // wrong way: plimtool/ includes from
#include "shell/command_line.h"  // wrong way: plimtool/ includes from
