// The journal's CRC-32, eight bytes a step through eight tables of 256 words
// built while compiling (the slicing-by-8 way), then a byte a step for the
// rest: a journal of a thousand entries is checked line by line on every
// read, so the CRC is most of what reading it costs.
#include "records/crc32.h"

#include <array>

namespace {

constexpr uint32_t POLYNOMIAL = 0xEDB88320u;
constexpr int SLICES = 8;

using Tables = std::array<std::array<uint32_t, 256>, SLICES>;

constexpr Tables make_tables() {
  Tables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? POLYNOMIAL ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n)
    for (int k = 1; k < SLICES; ++k) t[size_t(k)][n] = (t[size_t(k - 1)][n] >> 8) ^ t[0][t[size_t(k - 1)][n] & 0xFFu];
  return t;
}

constexpr Tables T = make_tables();

}  // namespace

uint32_t crc32_update(uint32_t crc, std::string_view bytes) {
  uint32_t c = ~crc;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  for (; n >= SLICES; n -= SLICES, p += SLICES) {
    // The bytes in file order, whatever the host's byte order.
    uint32_t low = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    uint32_t high = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
    c = T[7][low & 0xFF] ^ T[6][(low >> 8) & 0xFF] ^ T[5][(low >> 16) & 0xFF] ^ T[4][low >> 24] ^
        T[3][high & 0xFF] ^ T[2][(high >> 8) & 0xFF] ^ T[1][(high >> 16) & 0xFF] ^ T[0][high >> 24];
  }
  for (; n > 0; --n, ++p) c = T[0][(c ^ *p) & 0xFFu] ^ (c >> 8);
  return ~c;
}
