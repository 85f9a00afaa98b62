// The journal's CRC-32, a table of 256 words built while compiling and one
// lookup a byte.
#include "records/crc32.h"

#include <array>

namespace {

constexpr uint32_t POLYNOMIAL = 0xEDB88320u;

constexpr std::array<uint32_t, 256> make_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? POLYNOMIAL ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> TABLE = make_table();

}  // namespace

uint32_t crc32_update(uint32_t crc, std::string_view bytes) {
  uint32_t c = ~crc;
  for (char byte : bytes) c = TABLE[(c ^ uint8_t(byte)) & 0xFFu] ^ (c >> 8);
  return ~c;
}
