// The web edition's own CRC-32 (web/zlib, for the history journal, where the
// emscripten build has no zlib) gives zlib's values, whole and in pieces.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

uLong plim_web_crc32(uLong crc, const Bytef* buf, uInt len);

namespace {

TEST(WebCrc32, IsZlibs) {
  const std::string cases[] = {"", "a", "123456789", "1 1766000000 plimedit edit territory 8 York 248:0a00:d204",
                               std::string(1000, '\xff'), std::string("\0\x01\x80\xfe", 4)};
  for (const std::string& c : cases) {
    const auto* bytes = reinterpret_cast<const Bytef*>(c.data());
    uInt n = static_cast<uInt>(c.size());
    EXPECT_EQ(plim_web_crc32(0, bytes, n), crc32(0, bytes, n)) << c.size();
    uLong half = plim_web_crc32(0, bytes, n / 2);
    EXPECT_EQ(plim_web_crc32(half, bytes + n / 2, n - n / 2), crc32(0, bytes, n)) << c.size();
  }
  EXPECT_EQ(plim_web_crc32(0, Z_NULL, 0), crc32(0, Z_NULL, 0));
}

}  // namespace
