// The window backend takes its library.
#include <SDL.h>
#include "platform/backends/host_keys.h"
#include "platform/backends/sdl/host_sdl.h"
