// The BIOS keyboard: the 15-key type-ahead buffer, the code page 437
// characters of typed text, and mode 3 ending the graphics screen.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/bios.h"
#include "platform/backends/headless/host_headless.h"
#include "platform/pc/modex.h"
#include "platform/pc/vga.h"

namespace {

TEST(Keyboard, BufferHoldsFifteenKeysInOrderAndDropsTheRest) {
  headless::install();
  for (uint16_t k = 1; k <= 15; ++k) EXPECT_TRUE(bios_kbd_push(k));
  EXPECT_FALSE(bios_kbd_push(16));
  for (uint16_t k = 1; k <= 15; ++k) EXPECT_EQ(bios_read_key(), k);
  EXPECT_EQ(bios_read_key(), 0);
  // The ring wraps round cleanly once emptied.
  EXPECT_TRUE(bios_kbd_push(KEY_F12));
  EXPECT_TRUE(bios_kbd_push(13));
  EXPECT_EQ(bios_read_key(), KEY_F12);
  EXPECT_EQ(bios_read_key(), 13);
  EXPECT_EQ(bios_read_key(), 0);
}

TEST(Keyboard, TypedCharactersMapToCodePage437OrAreDropped) {
  struct Case {
    uint32_t code_point;
    uint8_t cp437;
  };
  const Case cases[] = {
      {'A', 'A'},     {' ', ' '},     {'~', '~'},     {0x00C7, 0x80}, {0x00E9, 0x82},
      {0x00FC, 0x81}, {0x00C4, 0x8E}, {0x00DF, 0xE1}, {0x00A3, 0x9C}, {0x00B0, 0xF8},
      {0x2592, 0xB1}, {0x03C0, 0xE3}, {0x00A0, 0xFF},
      {0x20AC, 0},    // the euro sign: not in the code page
      {0x263A, 0},    // a glyph of the code page's control range
      {0x7F, 0},      {0x1B, 0},      {0x0000, 0},    {0x1F600, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bios_cp437_from_unicode(c.code_point), c.cp437) << std::hex << c.code_point;
}

TEST(Keyboard, TypedTextBecomesKeys) {
  uint16_t keys[16];
  // a, e acute, the euro sign, sharp s, !, a broken byte, b, then Enter and Tab.
  int n = bios_keys_from_utf8("a\xC3\xA9\xE2\x82\xAC\xC3\x9F!\xFF" "b\n\t", keys, 16);
  EXPECT_EQ(std::vector<uint16_t>(keys, keys + n),
            (std::vector<uint16_t>{'a', 0x82, 0xE1, '!', 'b', 13, 9}));
  EXPECT_EQ(bios_keys_from_utf8("abc", keys, 2), 2);
  EXPECT_EQ(bios_keys_from_utf8("\xC3", keys, 16), 0);  // cut short at the end
}

TEST(Keyboard, TextModeEndsTheGraphicsScreen) {
  headless::install();
  ASSERT_EQ(modex_set_mode(MODEX_320X240, 340, 260, 3), -1);
  bios_set_video_mode(3);
  EXPECT_FALSE(vga::in_graphics_mode());
}

}  // namespace
