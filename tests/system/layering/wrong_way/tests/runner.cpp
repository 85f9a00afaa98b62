// A test may use a backend, but not the entry.
#include "platform/backends/headless/host_headless.h"
#include "shell/entry.h"  // wrong way: only the mains include shell/entry.h
