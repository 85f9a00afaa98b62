// Reaches up into the library, and into a backend.
#include "platform/host/host.h"
#include "fenwy/fenwy.h"
#include "platform/backends/headless/host_headless.h"
