// Rests on the records and the library, but takes the entry, the command
// line, the tool, and the window backend's library.
#include "editor/session.h"
#include "records/records.h"
#include "fenwy/fenwy.h"
#include "shell/entry.h"
#include "shell/command_line.h"
#include "plimtool/tool.h"
#include <SDL.h>
