// Rests on the library.
#include "platform/bios.h"
#include "fenwy/fenwy.h"
