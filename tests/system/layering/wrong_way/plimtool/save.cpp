// Rests on the records and the platform, but takes the library, the
// editor's session and the editor's command line.
#include "records/records.h"
#include "platform/dos/dosfile.h"
#include "fenwy/fenwy.h"
#include "editor/session.h"
#include "shell/command_line.h"
