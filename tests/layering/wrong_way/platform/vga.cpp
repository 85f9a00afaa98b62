// Reaches up into the library, and into a backend.
#include "platform/host.h"
#include "fenwy/fenwy.h"
#include "platform/headless.h"
