// Reaches up into the records.
#include "platform/bios.h"
#include "records/records.h"
