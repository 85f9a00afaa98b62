// Takes the entry, and the window backend's library.
#include "shell/session.h"
#include "shell/entry.h"
#include <SDL.h>
