// Reaches up into the records.
#include "platform/pc/bios.h"
#include "records/records.h"  // wrong way: platform/ includes nothing above it
