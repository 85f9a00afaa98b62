// CRC-32 as zlib computes it, a table a byte (see zlib.h beside this file).
#include "zlib.h"

#include <array>
#include <cstdint>

namespace {

constexpr uint32_t POLYNOMIAL = 0xEDB88320u;

constexpr std::array<uint32_t, 256> make_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? POLYNOMIAL ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> TABLE = make_table();

}  // namespace

// Its own name where the test holds it beside zlib's.
#ifndef PLIM_CRC32
#define PLIM_CRC32 crc32
#endif

uLong PLIM_CRC32(uLong crc, const Bytef* buf, uInt len) {
  if (!buf) return 0;
  uint32_t c = static_cast<uint32_t>(crc) ^ 0xFFFFFFFFu;
  for (uInt i = 0; i < len; ++i) c = TABLE[(c ^ buf[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}
