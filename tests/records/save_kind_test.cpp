// The rule that tells a file that is plainly not a save from a save, and a
// save's summary and owners map, on small files made here and on the
// program's own samples (the game folder's archives, the sample save).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/save_kind.h"
#include "records/save_preview.h"
#include "tests/support/bytes.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;
using plimtest::put_word;

SaveKind kind_of(const Bytes& bytes) {
  return classify_save_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), bytes.size());
}

Bytes padded(Bytes head, size_t length, char fill = '\0') {
  head.resize(length, fill);
  return head;
}

// A colour-mapped TGA as the picture tool writes one: 320 x 240, 8 bits.
Bytes tga_picture() {
  Bytes tga("\x00\x01\x01\x00\x00\x00\x01\x18\x00\x00\x00\x00\x40\x01\xF0\x00\x08\x00", 18);
  return padded(tga + Bytes(768, '\x10'), 18 + 768 + 320 * 240, '\x05');
}

// A true-colour TGA small enough to have a save's length.
Bytes small_tga() {
  Bytes tga("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x10\x00\x10\x00\x18\x00", 18);
  return padded(tga, 18 + 16 * 16 * 3, '\x7F');
}

// (colour, run) pairs that fill 320 x 240 in exactly 1,000 bytes.
Bytes picture_stream() {
  Bytes pairs;
  for (int i = 0; i < 500; ++i) pairs += {char(i % 7), char(i < 300 ? 154 : 153)};
  return pairs;
}

Bytes sample(const char* name) { return plimtest::read_file(plimtest::source_path(name)); }

TEST(SaveKind, PlainlyOtherKindsAreFlaggedAndSavesAreNot) {
  Bytes save = sample("samples/SAMPLE.SAV");
  Bytes bmp = padded("BM", 1024);
  plimtest::put_u32(bmp, 2, 1024);
  Bytes mz = padded("MZ", 1024);
  put_word(mz, 2, 0x90);
  put_word(mz, 4, 3);
  put_word(mz, 8, 4);
  Bytes out_of_range = plimtest::distinct_bytes(1024);
  Bytes campaign = save;
  std::memcpy(campaign.data(), "MZUNGU", 6);
  Bytes crlf_text;
  while (crlf_text.size() < 1500) crlf_text += "Sir Gawain rode north, \xC3\xA0 York.\r\n";
  Bytes mostly_text = padded(crlf_text.substr(0, 1000), 1500);   // NUL bytes: not text
  Bytes binary_text = crlf_text;
  for (size_t i = 0; i < binary_text.size(); i += 10) binary_text[i] = '\x01';   // 10% control bytes
  struct Case {
    const char* what;
    Bytes bytes;
    SaveKind kind;
  } cases[] = {
      {"the sample save", save, SAVE_KIND_SAVE},
      {"every byte distinct (out-of-range values)", out_of_range, SAVE_KIND_SAVE},
      {"a campaign named like a program", campaign, SAVE_KIND_SAVE},
      {"exactly the records", padded("", SAVE_RECORDS_END), SAVE_KIND_SAVE},
      {"a save with text after the records", padded(padded("", SAVE_RECORDS_END) + "notes", 1100), SAVE_KIND_SAVE},
      {"one byte short", padded("", SAVE_RECORDS_END - 1), SAVE_KIND_LENGTH},
      {"past the longest save", padded("", SAVE_LENGTHS.last + 1), SAVE_KIND_LENGTH},
      {"an empty file", "", SAVE_KIND_LENGTH},
      {"a TGA from the picture tool", tga_picture(), SAVE_KIND_PICTURE},
      {"a small true-colour TGA", small_tga(), SAVE_KIND_PICTURE},
      {"PNG", padded("\x89PNG\r\n\x1A\n", 1024), SAVE_KIND_PICTURE},
      {"GIF", padded("GIF89a", 1024), SAVE_KIND_PICTURE},
      {"JPEG", padded("\xFF\xD8\xFF\xE0", 1024), SAVE_KIND_PICTURE},
      {"BMP", bmp, SAVE_KIND_PICTURE},
      {"the program's PCX", sample("plimgfx/knight0.pcx"), SAVE_KIND_PICTURE},
      {"zip", padded("PK\x03\x04", 1024), SAVE_KIND_ARCHIVE},
      {"gzip", padded("\x1F\x8B\x08", 1024), SAVE_KIND_ARCHIVE},
      {"the game's PLIM.SND", sample("samples/game/PLIM.SND"), SAVE_KIND_ARCHIVE},
      {"a picture stream of a save's length", picture_stream(), SAVE_KIND_ARCHIVE},
      {"the game's PLIM_DAT.002, longer than a save", sample("samples/game/PLIM_DAT.002"), SAVE_KIND_LENGTH},
      {"ELF", padded("\x7F" "ELF\x02\x01", 1024), SAVE_KIND_EXECUTABLE},
      {"MZ", mz, SAVE_KIND_EXECUTABLE},
      {"a script", padded("#!/bin/sh\necho hi\n", 1024, ' '), SAVE_KIND_EXECUTABLE},
      {"UTF-8 text with line ends", crlf_text, SAVE_KIND_TEXT},
      {"text padded with NUL bytes", mostly_text, SAVE_KIND_SAVE},
      {"text with a tenth control bytes", binary_text, SAVE_KIND_SAVE},
  };
  for (const Case& c : cases) EXPECT_EQ(int(kind_of(c.bytes)), int(c.kind)) << c.what;
}

// Only the head of a long file is read: its signature still counts, and a
// length past the range flags a file whose head says nothing.
TEST(SaveKind, HeadOfALongFile) {
  Bytes tga = tga_picture();
  auto head = reinterpret_cast<const uint8_t*>(tga.data());
  EXPECT_EQ(classify_save_bytes(head, 64, tga.size()), SAVE_KIND_PICTURE);
  Bytes zeros(SAVE_LENGTHS.last, '\0');
  EXPECT_EQ(classify_save_bytes(reinterpret_cast<const uint8_t*>(zeros.data()), zeros.size(), 1 << 20),
            SAVE_KIND_LENGTH);
}

class SavePreview : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(plimtest::source_path("plimgfx"), dir / "plimgfx", fs::copy_options::recursive);
    fs::current_path(dir.path());
    ASSERT_TRUE(load_map_picture(&map));
  }
  void TearDown() override { fs::current_path(was); }

  SaveSummary summary_of(const Bytes& bytes, const char* name = "A.SAV") {
    EXPECT_TRUE(plimtest::write_file(dir / name, bytes));
    SaveSummary summary;
    EXPECT_TRUE(read_save_summary(name, &summary));
    return summary;
  }
  static void set_owner(Bytes& save, int t, int owner) {
    put_word(save, 240 + 16 * size_t(t) + 2, owner);
    put_word(save, 640 + 16 * size_t(t) + 2, owner);
  }

  fs::path was = fs::current_path();
  plimtest::TempDir dir;
  MapPicture map;
};

// Each pixel of territory t's colour on the map takes the colour of the
// owner word at 242 + 16 t; everything else is lines or outside.
TEST_F(SavePreview, OwnersMapFollowsTheOwnerWords) {
  Bytes save(1024, '\0');
  for (int t = 0; t < TERRITORY_COUNT; ++t) set_owner(save, t, t % 7 - 1);   // -1..5: 5 is no owner
  SaveSummary summary = summary_of(save);
  std::vector<uint8_t> out(size_t(map.width) * map.height, 0xEE);
  render_owners_map(map, summary, nullptr, out.data(), map.width);
  int territories = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t c = map.pixels[i];
    uint8_t expected = c == 0 ? OWNERS_MAP_OUTSIDE : OWNERS_MAP_LINES;
    if (c >= 200 && c < 218) {
      int owner = plimtest::word_at(save, 240 + 16 * size_t(c - 200) + 2);
      expected = OWNER_COLOURS[owner >= -1 && owner <= 4 ? owner + 1 : 0];
      ++territories;
    }
    ASSERT_EQ(out[i], expected) << "pixel " << i;
  }
  EXPECT_GT(territories, 0);
  EXPECT_EQ(map.width, 150);
  EXPECT_EQ(map.height, 197);
}

// A comparison keeps the colours of exactly the territories whose records
// differ, whichever field differs.
TEST_F(SavePreview, CompareMarksExactlyTheTerritoriesThatDiffer) {
  Bytes a = sample("samples/SAMPLE.SAV");
  Bytes b = a;
  set_owner(b, 8, 3);                          // York changes hands
  put_word(b, 240 + 16 * 16 + 4, 9999);        // London's peasants
  put_word(b, 240 + 16 * 2 + 0, 77);           // Greenock's uninterpreted word
  SaveSummary first = summary_of(a, "A.SAV"), second = summary_of(b, "B.SAV");
  std::vector<bool> differ(TERRITORY_COUNT);
  for (int16_t t = 0; t < TERRITORY_COUNT; ++t) differ[size_t(t)] = territory_differs(second, first, t);
  EXPECT_EQ(differ, std::vector<bool>({0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}));

  std::vector<uint8_t> out(size_t(map.width) * map.height);
  render_owners_map(map, second, &first, out.data(), map.width);
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t c = map.pixels[i];
    if (c < 200 || c >= 218) continue;
    int t = c - 200;
    uint8_t expected = differ[size_t(t)] ? owner_colour(second.territories[t].owner) : OWNERS_MAP_SAME;
    ASSERT_EQ(out[i], expected) << territory_names[t];
  }
}

// The summary is what the dialogs show, and the mark is plimtool check's.
TEST_F(SavePreview, SummaryAndOddMark) {
  Bytes save = sample("samples/SAMPLE.SAV");
  SaveSummary plain = summary_of(save);
  EXPECT_FALSE(plain.odd);
  EXPECT_EQ(plain.kind, SAVE_KIND_SAVE);
  EXPECT_EQ(plain.knights[2].gold, plimtest::word_at(save, 44 + 28 * 2 + 20));
  Bytes copies = save;
  put_word(copies, 640 + 4, 1);
  Bytes owner = save;
  set_owner(owner, 3, 7);
  Bytes army = save;
  put_word(army, 44 + 28 * 4 + 22, 18);
  for (const Bytes& odd : {copies, owner, army, Bytes(save, 0, 900)}) EXPECT_TRUE(summary_of(odd).odd);
  EXPECT_FALSE(summary_of(padded("", 1024)).odd);
}

}  // namespace
