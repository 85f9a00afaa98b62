// The rules the editor relies on in the data we ship, checked on the
// committed files themselves: the map's territory colours, the shared
// palette, the sizes that keep the main screen's widgets apart, the font's
// printable glyphs, and the sample save's records.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/pcx.h"
#include "tools/common/pcx_writer.h"

namespace {

std::vector<uint8_t> read_bytes(const std::string& relative) {
  std::ifstream file(std::string(PLIM_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

using Picture = plimtest::PcxPicture;

Picture load(const std::string& relative) {
  Picture p;
  EXPECT_TRUE(plimtest::decode_pcx(read_bytes(relative), &p)) << relative;
  EXPECT_EQ(p.palette.size(), 768u) << relative << " must end in its palette";
  return p;
}

struct Limit {
  const char* path;
  int max_width, max_height;
  bool transparent;   // drawn leaving out colour 0, which must then surround the figure
};

const Limit kPictures[] = {
    {"plimgfx/map_x180.pcx", 150, 197, true},  {"plimgfx/knight0.pcx", 48, 58, true},
    {"plimgfx/knight1.pcx", 48, 58, true},     {"plimgfx/knight2.pcx", 48, 58, true},
    {"plimgfx/knight3.pcx", 48, 58, true},     {"plimgfx/knight4.pcx", 48, 58, true},
    {"boxgfx/face2.pcx", 54, 100, false},
};

TEST(Pictures, FitTheirPlacesAndShareTheMapsPalette) {
  Picture map = load("plimgfx/map_x180.pcx");
  ASSERT_EQ(map.palette.size(), 768u);
  // Registers 0..31 are never loaded from the map, so the pictures may only
  // count on them as the card's power-on colours.
  const std::vector<uint8_t>& vga = toolkit::vga_default_palette6();
  for (size_t i = 0; i < 32 * 3; ++i) EXPECT_EQ(map.palette[i] >> 2, vga[i]) << "palette byte " << i;

  for (const Limit& limit : kPictures) {
    SCOPED_TRACE(limit.path);
    Picture p = load(limit.path);
    EXPECT_LE(p.width, limit.max_width);
    EXPECT_LE(p.height, limit.max_height);
    EXPECT_EQ(p.palette, map.palette);
    if (limit.transparent && p.width > 0) {
      EXPECT_EQ(p.at(0, 0), 0);
      EXPECT_EQ(p.at(p.width - 1, 0), 0);
    }
  }
}

TEST(Pictures, KnightsAreFiveDifferentPortraits) {
  std::vector<std::vector<uint8_t>> seen;
  for (int i = 0; i < 5; ++i) {
    Picture p = load("plimgfx/knight" + std::to_string(i) + ".pcx");
    for (const auto& other : seen) EXPECT_NE(p.pixels, other) << "knight" << i;
    seen.push_back(p.pixels);
  }
}

TEST(Map, EachTerritoryIsOneRegionOfItsOwnColour) {
  Picture map = load("plimgfx/map_x180.pcx");
  for (int t = 0; t < 18; ++t) {
    SCOPED_TRACE("territory " + std::to_string(t));
    int colour = 200 + t, total = 0, start = -1;
    for (size_t i = 0; i < map.pixels.size(); ++i)
      if (map.pixels[i] == colour) {
        ++total;
        if (start < 0) start = static_cast<int>(i);
      }
    EXPECT_GE(total, 100);
    if (start < 0) continue;
    // Flood the region from its first pixel, side by side only.
    std::vector<char> seen(map.pixels.size(), 0);
    std::vector<int> todo{start};
    seen[static_cast<size_t>(start)] = 1;
    int reached = 0;
    while (!todo.empty()) {
      int i = todo.back();
      todo.pop_back();
      ++reached;
      int x = i % map.width, y = i / map.width;
      const int nx[4] = {x + 1, x - 1, x, x}, ny[4] = {y, y, y + 1, y - 1};
      for (int k = 0; k < 4; ++k) {
        if (nx[k] < 0 || ny[k] < 0 || nx[k] >= map.width || ny[k] >= map.height) continue;
        int j = ny[k] * map.width + nx[k];
        if (seen[static_cast<size_t>(j)] || map.pixels[static_cast<size_t>(j)] != colour) continue;
        seen[static_cast<size_t>(j)] = 1;
        todo.push_back(j);
      }
    }
    EXPECT_EQ(reached, total) << "the territory is in more than one piece";
  }
  // The sea must show the dialog body through it: the map's corners are sea.
  EXPECT_EQ(map.at(0, map.height - 1), 0);
  EXPECT_EQ(map.at(map.width - 1, 0), 0);
}

using plimtest::word_at;

// Two printable characters drawn alike would make a name or a path that
// holds one of them unreadable. A glyph is its width and seven row bytes.
TEST(Font, ThePrintableGlyphsAllDiffer) {
  std::vector<uint8_t> font = read_bytes("boxgfx/small.fnt");
  ASSERT_GE(font.size(), 8u * 127);
  auto glyph = [&](int code) { return std::string(font.begin() + 8 * code, font.begin() + 8 * code + 8); };
  for (int a = 33; a <= 126; ++a) {
    EXPECT_NE(font[size_t(8 * a)], 0) << "'" << char(a) << "' draws nothing";
    for (int b = a + 1; b <= 126; ++b)
      EXPECT_NE(glyph(a), glyph(b)) << "'" << char(a) << "' and '" << char(b) << "' look alike";
  }
}

TEST(SampleSave, HoldsEveryRecordConsistently) {
  std::vector<uint8_t> save = read_bytes("samples/SAMPLE.SAV");
  ASSERT_GE(save.size(), 928u);
  for (size_t t = 0; t < 18; ++t) {
    SCOPED_TRACE("territory " + std::to_string(t));
    size_t first = 240 + 16 * t, second = 640 + 16 * t;
    EXPECT_TRUE(std::equal(save.begin() + static_cast<long>(first), save.begin() + static_cast<long>(first + 16),
                           save.begin() + static_cast<long>(second)));
    int16_t owner = word_at(save, first + 2);
    EXPECT_GE(owner, -1);
    EXPECT_LE(owner, 4);
    for (size_t k = 4; k < 16; k += 2) EXPECT_GE(word_at(save, first + k), 0);
  }
  for (size_t n = 1; n <= 5; ++n) {
    SCOPED_TRACE("knight " + std::to_string(n));
    size_t base = 44 + 28 * n;
    for (size_t k : {10u, 22u}) {
      EXPECT_GE(word_at(save, base + k), 0);
      EXPECT_LE(word_at(save, base + k), 17);
    }
    // Each knight's home castle is his own territory.
    int16_t home = word_at(save, base + 10);
    EXPECT_EQ(word_at(save, 240 + 16 * static_cast<size_t>(home) + 2), static_cast<int16_t>(n - 1));
  }
  // Slot 0 and knight 1 agree, so opening and accepting knight 1 changes nothing.
  EXPECT_EQ(word_at(save, 44 + 8), word_at(save, 72 + 10));
  EXPECT_EQ(word_at(save, 44 + 10), word_at(save, 72 + 10));
  for (size_t k = 12; k <= 22; k += 2) EXPECT_EQ(word_at(save, 44 + k), word_at(save, 72 + k)) << "+" << k;
}

}  // namespace
