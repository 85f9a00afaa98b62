// The file layer rests on the PC and the host, never on a backend.
#include "platform/dos/dosfile.h"
#include "platform/pc/dosmem.h"
#include "platform/host/host.h"
#include "platform/backends/sdl/host_sdl.h"  // wrong way: platform/dos/ includes from platform/host/, platform/pc/ and itself alone
