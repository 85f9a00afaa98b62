// Rests on the records and the library, but takes the entry, the command
// line, the tool, a backend and the window backend's library.
#include "editor/session.h"
#include "records/records.h"
#include "fenwy/fenwy.h"
#include "shell/entry.h"  // wrong way: editor/ includes from platform/, fenwy/, records/ and itself alone
#include "shell/command_line.h"  // wrong way: editor/ includes from platform/, fenwy/, records/ and itself alone
#include "plimtool/tool.h"  // wrong way: editor/ includes from
#include "platform/pc/vga.h"
#include "platform/backends/frame_diff.h"  // wrong way: only the mains and the backends include a backend
#include <SDL.h>  // wrong way: a core file includes no backend's library
#include <unistd.h>  // wrong way: leaves the OS's file calls
