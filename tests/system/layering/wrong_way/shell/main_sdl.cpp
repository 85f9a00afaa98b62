// A main may take the entry and a backend.
#include "shell/entry.h"
#include "platform/backends/sdl/host_sdl.h"
