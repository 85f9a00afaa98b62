// What the backends share rests on the rooms below, and on no one backend.
#include "platform/pc/bios.h"
#include "platform/backends/web/host_web.h"  // wrong way: what the backends share includes no backend
