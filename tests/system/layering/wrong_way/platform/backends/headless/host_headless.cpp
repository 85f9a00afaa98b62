// A backend may use its own library's header.
#include <png.h>
#include "platform/backends/headless/host_headless.h"
