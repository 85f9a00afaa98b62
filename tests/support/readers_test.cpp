// The tests' own PCX reader and byte helpers, which other tests lean on to
// say where pixels and fields must be: a picture our tools write comes back
// pixel for pixel, a cut-short file is refused, and numbers keep their sign.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/pcx.h"
#include "tools/common/pcx_writer.h"

namespace {

TEST(PcxReader, GivesBackWhatTheToolsWrite) {
  // Odd widths pad their scan lines; long rows of one colour need more than
  // one run; colours from 0xC0 up must be coded as runs of one.
  struct Case {
    int width, height;
  };
  const Case cases[] = {{1, 1}, {7, 3}, {150, 4}};
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(255 - i % 256);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    toolkit::Bitmap bitmap;
    bitmap.width = c.width;
    bitmap.height = c.height;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) bitmap.pixels.push_back(uint8_t(y == 1 ? 0xC3 : x < 100 ? 5 : x));
    std::vector<uint8_t> file = toolkit::encode_pcx(bitmap, palette);
    plimtest::PcxPicture picture;
    ASSERT_TRUE(plimtest::decode_pcx(file, &picture));
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.pixels, bitmap.pixels);
    EXPECT_EQ(picture.palette, palette);

    // The same bytes as a string decode alike.
    plimtest::PcxPicture again;
    ASSERT_TRUE(plimtest::decode_pcx(std::string(file.begin(), file.end()), &again));
    EXPECT_EQ(again.pixels, bitmap.pixels);

    // Without its palette the pixels still read; cut into them, nothing does.
    std::vector<uint8_t> bare(file.begin(), file.end() - 769);
    ASSERT_TRUE(plimtest::decode_pcx(bare, &picture));
    EXPECT_TRUE(picture.palette.empty());
    bare.pop_back();
    EXPECT_FALSE(plimtest::decode_pcx(bare, &picture));
    EXPECT_FALSE(picture.ok());
  }
  plimtest::PcxPicture none = plimtest::read_pcx("/nonexistent/picture.pcx");
  EXPECT_FALSE(none.ok());
}

TEST(Bytes, LittleEndianBothWaysWithTheSignKept) {
  std::string text(8, '\0');
  std::vector<uint8_t> bytes(8, 0);
  plimtest::put_word(text, 1, -2);
  plimtest::put_word(bytes, 1, 0x8001);
  EXPECT_EQ(text.substr(0, 4), std::string("\0\xFE\xFF\0", 4));
  EXPECT_EQ(plimtest::word_at(text, 1), -2);
  EXPECT_EQ(plimtest::u16_at(text, 1), 0xFFFE);
  EXPECT_EQ(plimtest::word_at(bytes, 1), -32767);
  EXPECT_EQ(bytes[1], 0x01);
  EXPECT_EQ(bytes[2], 0x80);

  plimtest::put_u32(bytes, 4, 0x12345678);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(plimtest::u32_at(bytes, 4), 0x12345678u);

  std::string grown;
  plimtest::append_u16(grown, 0x0102);
  plimtest::append_u32(grown, 0xA0B0C0D0);
  EXPECT_EQ(grown, std::string("\x02\x01\xD0\xC0\xB0\xA0", 6));
}

}  // namespace
