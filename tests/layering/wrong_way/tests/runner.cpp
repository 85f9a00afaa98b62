// A test may use a backend, but not the entry.
#include "platform/headless.h"
#include "shell/entry.h"
