// Reaches up into the records.
#include "platform/pc/bios.h"
#include "records/records.h"
