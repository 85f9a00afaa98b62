// The entry may take the editor and its own header, but not the tool nor a
// backend.
#include "editor/editor.h"
#include "shell/entry.h"
#include "plimtool/save.h"  // wrong way: shell/ includes from platform/, fenwy/, records/, editor/ and itself alone
#include "platform/backends/sdl/host_sdl.h"  // wrong way: only the mains and the backends include a backend
