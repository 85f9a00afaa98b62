// A backend may use its own library's header, what the backends share and
// every room below it; not another backend.
#include <png.h>
#include "platform/backends/headless/host_headless.h"
#include "platform/backends/frame_diff.h"
#include "platform/dos/dosfile.h"
#include "platform/pc/vga.h"
#include "platform/host/host.h"
#include "platform/backends/sdl/host_sdl.h"  // wrong way: a backend includes no other backend
