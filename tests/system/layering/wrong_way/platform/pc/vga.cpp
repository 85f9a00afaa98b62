// Reaches up into the library, into the file layer, and into a backend.
#include "platform/host/host.h"
#include "fenwy/fenwy.h"  // wrong way: platform/ includes nothing above it
#include "platform/dos/dosfile.h"  // wrong way: platform/pc/ includes from platform/host/ and itself alone
#include "platform/backends/headless/host_headless.h"  // wrong way: platform/pc/ includes from
