// Far memory: the blocks that hold picture pixels and the tools' tables,
// taken from DOS memory in 16-byte units outside the program's data area.
#include "fenwy/fenwy.h"
#include "platform/pc/dosmem.h"

// One unit more than the whole-number quotient, so a block always holds at
// least one byte more than asked for (and a request of 0 still gets a block).
FarBlock far_alloc(uint32_t n) {
  return static_cast<FarBlock>(dos_alloc(n / 16 + 1));
}

int16_t far_free(void* block) {
  return dos_free(block);
}
