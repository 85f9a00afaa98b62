// No other file of the tool may, nor take a backend.
#include <png.h>  // wrong way: a core file includes no backend's library
#include "platform/backends/headless/host_headless.h"  // wrong way: only the mains and the backends include a backend
// Reads a file with the OS's own calls.
#include <unistd.h>  // wrong way: leaves the OS's file calls
