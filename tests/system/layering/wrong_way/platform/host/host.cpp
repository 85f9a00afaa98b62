// The host interface stands on nothing of the PC.
#include "platform/host/host.h"
#include "platform/pc/modex.h"  // wrong way: platform/host/ includes nothing of the other rooms
