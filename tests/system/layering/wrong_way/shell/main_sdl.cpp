// A main may take the entry, a backend and its library.
#include "shell/entry.h"
#include "platform/backends/sdl/host_sdl.h"
#include <SDL.h>
