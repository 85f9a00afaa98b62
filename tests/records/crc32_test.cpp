// The journal's own CRC-32 gives the values zlib's crc32() gives (taken from
// zlib once, for a fixed table of inputs), whole and carried on in pieces, so
// that journals written while the records used zlib keep their CRCs.
#include "records/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Crc32, GivesZlibsValues) {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes += char(b);
  const struct {
    std::string bytes;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000u},
      {"a", 0xe8b7be43u},
      {"123456789", 0xcbf43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414fa339u},
      {all_bytes, 0x29058c73u},
      {std::string(32, '\0'), 0x190a55adu},
      {std::string(7, '\xff'), 0xff41d9edu},
      {"1 1700000000 plimedit edit territory 3 territory%20York 288:01020304:05060708", 0x559cfdb0u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    EXPECT_EQ(crc32_of(c.bytes), c.crc);
    std::string_view bytes = c.bytes;
    size_t half = bytes.size() / 2;
    EXPECT_EQ(crc32_update(crc32_of(bytes.substr(0, half)), bytes.substr(half)), c.crc);
  }
}

}  // namespace
