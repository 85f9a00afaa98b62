// The picture tool: the list, the run-length decoder and its rows, the full
// screen view with its palette and pages, and the TGA file, read back here
// and by an independent reader; with the mends for pictures that cannot be
// read, pictures cut short and names without an extension.
#include <cstdio>
#include <map>

#include "platform/pc/bios.h"
#include "tests/editor/archive_fixture.h"

namespace archive_test {
namespace {

struct Pair {
  uint8_t colour, run;
};

Bytes pairs_bytes(const std::vector<Pair>& pairs) {
  Bytes out;
  for (const Pair& p : pairs) {
    out.push_back(p.colour);
    out.push_back(p.run);
  }
  return out;
}

// A whole picture: row y (0 = top) in colour y + 10, written bottom row first
// as runs of 200, 120 (a run never matches a row, so most cross a boundary).
Bytes banded_picture() {
  Bytes pixels;
  for (int y = 239; y >= 0; --y) pixels.insert(pixels.end(), 320, uint8_t(y + 10));
  Bytes out;
  for (size_t i = 0; i < pixels.size();) {
    size_t run = std::min<size_t>(i / 7 % 2 ? 200 : 120, pixels.size() - i);
    size_t same = 1;
    while (same < run && pixels[i + same] == pixels[i]) ++same;
    out.push_back(pixels[i]);
    out.push_back(uint8_t(same));
    i += same;
  }
  return out;
}

// The rows a decode delivered, in order.
struct Delivered {
  std::vector<int16_t> rows;
  std::vector<Bytes> pixels;
};
Delivered delivered;
void record_row(int16_t row, const uint8_t* pixels) {
  delivered.rows.push_back(row);
  delivered.pixels.emplace_back(pixels, pixels + 320);
}

std::vector<int16_t> rows_from(int16_t first, int16_t last) {
  std::vector<int16_t> rows;
  for (int16_t r = first; r >= last; --r) rows.push_back(r);
  return rows;
}

Selector& picture_list() { return *static_cast<Selector*>(pictures_dialog.widgets[3].data); }

// A palette of our own: entry k is (k, 255 - k, k ^ 0x5A).
Bytes test_palette() {
  Bytes p;
  for (int k = 0; k < 256; ++k) {
    p.push_back(uint8_t(k));
    p.push_back(uint8_t(255 - k));
    p.push_back(uint8_t(k ^ 0x5A));
  }
  return p;
}

class Pictures : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    write_file(work() / "plimgfx" / "plim.pal", test_palette());
    delivered = {};
  }
  // Lists the game folder and selects the picture of that name.
  void select(const char* name) {
    ASSERT_EQ(list_picture_archives(), 0);
    for (uint16_t i = 0; i < picture_list().count; ++i)
      if (std::strcmp(picture_list().items[i], name) == 0) {
        picture_list().current = uint16_t(i + 1);
        return;
      }
    FAIL() << name << " not listed";
  }
  std::vector<std::string> listed() {
    std::vector<std::string> names;
    for (uint16_t i = 0; i < picture_list().count; ++i) names.push_back(picture_list().items[i]);
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(PicturesDialog, TableMatchesTheLayout) {
  EXPECT_EQ(pictures_dialog.width, 150);
  EXPECT_EQ(pictures_dialog.height, 70);
  EXPECT_EQ(pictures_dialog.flags, 3);
  EXPECT_STREQ(pictures_dialog.title, "VIEW/SAVE PICTURES FROM PLIM");
  ASSERT_EQ(pictures_dialog.widget_count, 4);
  struct Case {
    int slot;
    const char* label;
    const char* help;
    int16_t dy;
  };
  const Case cases[] = {{0, "Close", "Close box", 35},
                        {1, "View", "View selected file", 5},
                        {2, "Save", "Save selected file as PLIMxxx.TGA", 20}};
  for (const Case& c : cases) {
    EXPECT_EQ(pictures_dialog.widgets[c.slot].kind, WIDGET_BUTTON);
    const Button* b = static_cast<const Button*>(pictures_dialog.widgets[c.slot].data);
    EXPECT_STREQ(b->label, c.label);
    EXPECT_STREQ(b->help, c.help);
    EXPECT_EQ(b->dy, c.dy);
  }
  EXPECT_EQ(pictures_dialog.widgets[3].kind, WIDGET_SELECTOR);
}

// The dialog as the rules of tests/support/look.h draw it from its table,
// with the program's font and the one picture current.
TEST_F(Pictures, DialogLooksAsItsTableSays) {
  write_file(game() / "PLIM_DAT.001", pairs_bytes({{9, 200}}));
  use_program_font();
  ASSERT_EQ(layout_dialog(&pictures_dialog), 0);
  draw_dialog(&pictures_dialog);
  ASSERT_EQ(picture_list().current, 1);
  EXPECT_TRUE(plimtest::shows_dialog(plimtest::screen_of(plimtest::page_frame(DRAW_PAGE)), pictures_dialog));
}

TEST_F(Pictures, ListFindsEveryMatchWhateverItsCase) {
  write_file(game() / "PLIM_DAT.000", {});
  write_file(game() / "plim_dat.001", {});
  write_file(game() / "Plim_Dat.7", {});
  write_file(game() / "PLIM_DAT", {});
  fs::create_directory(game() / "PLIM_DAT.DIR");
  write_file(game() / "PLIM.SND", {});
  write_file(game() / "PLIM_DAT.000.BAK", {});   // longer than a DOS name
  ASSERT_EQ(list_picture_archives(), 0);
  EXPECT_EQ(listed(), (std::vector<std::string>{"PLIM_DAT", "PLIM_DAT.000", "PLIM_DAT.DIR",
                                                "Plim_Dat.7", "plim_dat.001"}));
  EXPECT_EQ(picture_list().current, 1);
  release_picture_list();
  EXPECT_EQ(picture_list().count, 0);
}

TEST_F(Pictures, NoPictureGivesAnEmptyListAndViewAndSaveDoNothing) {
  modex_set_active_page(DRAW_PAGE);
  ASSERT_EQ(list_picture_archives(), 0);
  EXPECT_TRUE(status_shows(DRAW_PAGE, "No files found!"));
  EXPECT_EQ(picture_list().count, 0);
  EXPECT_EQ(picture_list().current, 0);
  Bytes dac(vga::dac(), vga::dac() + 768);
  int shown = vga::display_page();
  EXPECT_EQ(view_picture(), 0);
  EXPECT_EQ(save_picture_tga(), 0);
  EXPECT_EQ(Bytes(vga::dac(), vga::dac() + 768), dac);
  EXPECT_EQ(vga::display_page(), shown);
  EXPECT_TRUE(work_files().empty());
}

TEST_F(Pictures, ListMemoryShortageStopsTheDialog) {
  write_file(game() / "PLIM_DAT.000", {});
  dos_mem_reset(16);
  EXPECT_EQ(list_picture_archives(), ERR_MEMORY);
}

TEST_F(Pictures, DecoderDeliversRowsBottomFirst) {
  struct Case {
    const char* what;
    Bytes file;
    std::vector<int16_t> rows;
  };
  // 510 pixels: one whole row, and a row never finished.
  Bytes short_file = pairs_bytes({{7, 255}, {8, 255}});
  // A run that overshoots row 0 by 100 pixels, then pairs that play no part.
  Bytes overshoot;
  for (int i = 0; i < 300; ++i) overshoot.insert(overshoot.end(), {uint8_t(i), 255});
  overshoot.insert(overshoot.end(), {9, 255, 1, 255, 2, 255});
  Bytes single_pixels;
  for (int i = 0; i < 38400; ++i) single_pixels.insert(single_pixels.end(), {uint8_t(i % 251), 1});
  single_pixels.insert(single_pixels.end(), 4000, 3);   // past 76,800 bytes: never read
  const Case cases[] = {
      {"exactly 76,800 pixels", banded_picture(), rows_from(239, 0)},
      {"overshoot of row 0", overshoot, rows_from(239, 0)},
      {"38,400 pairs of one pixel", single_pixels, rows_from(239, 120)},
      {"pairs run out", short_file, {239}},
      {"empty file", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(game() / "PLIM_DAT.000", c.file);
    select("PLIM_DAT.000");
    delivered = {};
    EXPECT_EQ(decode_picture(record_row), 0);
    EXPECT_EQ(delivered.rows, c.rows);
    release_picture_list();
  }
  // The pixels of the 38,400 single pairs, across the 8000-byte chunks.
  write_file(game() / "PLIM_DAT.000", single_pixels);
  select("PLIM_DAT.000");
  delivered = {};
  decode_picture(record_row);
  ASSERT_EQ(delivered.pixels.size(), 120u);
  for (size_t r = 0; r < 120; ++r)
    for (size_t x = 0; x < 320; ++x)
      ASSERT_EQ(delivered.pixels[r][x], uint8_t((r * 320 + x) % 251)) << r << "," << x;
}

TEST_F(Pictures, RunsCrossRowsAndARunOfZeroAddsNothing) {
  Bytes file = pairs_bytes({{1, 255}, {2, 0}, {3, 100}, {4, 0}, {5, 255}});
  for (int i = 0; i < 300; ++i) file.insert(file.end(), {6, 255});
  write_file(game() / "PLIM_DAT.000", file);
  select("PLIM_DAT.000");
  ASSERT_EQ(decode_picture(record_row), 0);
  ASSERT_GE(delivered.pixels.size(), 2u);
  Bytes row239(320), row238(320, 6);
  std::fill(row239.begin(), row239.begin() + 255, 1);
  std::fill(row239.begin() + 255, row239.end(), 3);   // 65 of the 100
  std::fill(row238.begin(), row238.begin() + 35, 3);  // the other 35
  std::fill(row238.begin() + 35, row238.begin() + 290, 5);
  EXPECT_EQ(delivered.pixels[0], row239);
  EXPECT_EQ(delivered.pixels[1], row238);
}

TEST_F(Pictures, UnreadablePictureDecodesNothing) {
  write_file(game() / "PLIM_DAT.000", banded_picture());
  select("PLIM_DAT.000");
  exhaust_memory();   // the chunk buffer can't be had
  EXPECT_EQ(decode_picture(record_row), PICTURE_UNREADABLE);
  free_memory();
  fs::remove(game() / "PLIM_DAT.000");
  EXPECT_EQ(decode_picture(record_row), PICTURE_UNREADABLE);
  EXPECT_TRUE(delivered.rows.empty());
}

TEST_F(Pictures, SaveWritesAColourMappedTga) {
  write_file(game() / "PLIM_DAT.012", banded_picture());
  select("PLIM_DAT.012");
  ASSERT_EQ(save_picture_tga(), 0);
  Bytes tga = read_file(work() / "PLIM012.TGA");
  ASSERT_EQ(tga.size(), 77586u);
  const Bytes header = {0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x18, 0x00,
                        0x00, 0x00, 0x00, 0x40, 0x01, 0xF0, 0x00, 0x08, 0x00};
  EXPECT_EQ(Bytes(tga.begin(), tga.begin() + 18), header);
  Bytes palette = test_palette();
  for (int k = 0; k < 256; ++k) {
    EXPECT_EQ(tga[size_t(18 + 3 * k)], palette[size_t(3 * k + 2)]) << k;
    EXPECT_EQ(tga[size_t(18 + 3 * k + 1)], palette[size_t(3 * k + 1)]) << k;
    EXPECT_EQ(tga[size_t(18 + 3 * k + 2)], palette[size_t(3 * k)]) << k;
  }
  // Bottom row first: the file's first row is row 239.
  for (int i = 0; i < 240; ++i) EXPECT_EQ(tga[size_t(786 + 320 * i + 5)], uint8_t(239 - i + 10)) << i;

  // Saving again, and over a longer file, gives the same bytes.
  ASSERT_EQ(save_picture_tga(), 0);
  EXPECT_EQ(read_file(work() / "PLIM012.TGA"), tga);
  write_file(work() / "PLIM012.TGA", Bytes(100000, 0xEE));
  ASSERT_EQ(save_picture_tga(), 0);
  EXPECT_EQ(read_file(work() / "PLIM012.TGA"), tga);
}

TEST_F(Pictures, FullDiskLeavesNoPartialTgaAndKeepsAnOlderOne) {
  write_file(game() / "PLIM_DAT.012", banded_picture());
  select("PLIM_DAT.012");
  ASSERT_EQ(save_picture_tga(), 0);
  Bytes complete = read_file(work() / "PLIM012.TGA");
  ASSERT_EQ(complete.size(), 77586u);
  // The file is written as its header, its palette, then 240 rows.
  expect_whole_or_nothing(save_picture_tga, "PLIM012.TGA", complete,
                          {{"header, no space", {DOS_FAULT_NO_SPACE, 1, 0}},
                           {"palette, I/O error", {DOS_FAULT_IO, 2, 0}},
                           {"a middle row short", {DOS_FAULT_SHORT, 120, 0}},
                           {"the last row, no space", {DOS_FAULT_NO_SPACE, 242, 0}},
                           {"8 KB free", {DOS_FAULT_NO_SPACE, 0, 8192}}});
}

// The TGA may not replace the picture being read, nor the open save, under
// any name (here a second name of each, as a hard link gives).
TEST_F(Pictures, NoTgaIsAFileTheProgramHoldsOpen) {
  write_file(game() / "PLIM_DAT.001", banded_picture());
  write_file(work() / "GAME.SAV", Bytes(1024, 3));
  fs::create_hard_link(game() / "PLIM_DAT.001", work() / "PLIM001.TGA");
  fs::create_hard_link(work() / "GAME.SAV", work() / "PLIM002.TGA");
  write_file(game() / "PLIM_DAT.002", banded_picture());
  int16_t save = dos_open("GAME.SAV", DOS_READWRITE);
  ASSERT_GE(save, 0);
  for (const char* picture : {"PLIM_DAT.001", "PLIM_DAT.002"}) {
    SCOPED_TRACE(picture);
    select(picture);
    EXPECT_EQ(save_picture_tga(), 0);
    EXPECT_TRUE(status_shows(DRAW_PAGE, "Can't create file..."));
    release_picture_list();
  }
  dos_close(save);
  EXPECT_EQ(read_file(game() / "PLIM_DAT.001"), banded_picture());
  EXPECT_EQ(read_file(work() / "GAME.SAV"), Bytes(1024, 3));
}

TEST_F(Pictures, PicturesCutShortAreSavedWhole) {
  Bytes single_pixels;
  for (int i = 0; i < 38400; ++i) single_pixels.insert(single_pixels.end(), {uint8_t(i % 251 + 1), 1});
  struct Case {
    const char* what;
    Bytes file;
    size_t rows;   // rows the pairs give; the rest must be colour 0
  };
  const Case cases[] = {{"38,400 single pairs", single_pixels, 120},
                        {"one row and a bit", pairs_bytes({{7, 255}, {8, 255}}), 1},
                        {"empty", {}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(game() / "PLIM_DAT.001", c.file);
    select("PLIM_DAT.001");
    ASSERT_EQ(save_picture_tga(), 0);
    Bytes tga = read_file(work() / "PLIM001.TGA");
    ASSERT_EQ(tga.size(), 77586u);
    Bytes pixels(tga.begin() + 786, tga.end());
    EXPECT_EQ(std::count(pixels.begin() + long(c.rows * 320), pixels.end(), 0), long(76800 - c.rows * 320));
    if (c.rows) {
      EXPECT_NE(pixels[c.rows * 320 - 1], 0);
    }
    release_picture_list();
  }
}

TEST_F(Pictures, TgaNameComesFromTheExtension) {
  struct Case {
    const char* picture;
    const char* tga;
  };
  const Case cases[] = {{"PLIM_DAT.012", "PLIM012.TGA"},
                        {"PLIM_DAT.7", "PLIM7.TGA"},
                        {"PLIM_DAT", "PLIM.TGA"},
                        {"plim_dat.ab", "PLIMab.TGA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    write_file(game() / c.picture, banded_picture());
    select(c.picture);
    ASSERT_EQ(save_picture_tga(), 0);
    // The status text is drawn on the page on screen.
    std::string status = std::string("Saving ") + c.tga + "...";
    EXPECT_TRUE(status_shows(1 - fenwy.back_page, status.c_str()));
    EXPECT_EQ(work_files(), std::vector<std::string>{c.tga});
    fs::remove(work() / c.tga);
    fs::remove(game() / c.picture);
    release_picture_list();
  }
}

TEST_F(Pictures, MissingPaletteIsAnErrorThatTouchesNothing) {
  write_file(game() / "PLIM_DAT.000", banded_picture());
  fs::remove(work() / "plimgfx" / "plim.pal");
  select("PLIM_DAT.000");
  Bytes dac(vga::dac(), vga::dac() + 768);
  int shown = vga::display_page();
  EXPECT_EQ(view_picture(), EV_ERROR);
  EXPECT_EQ(save_picture_tga(), EV_ERROR);
  EXPECT_EQ(Bytes(vga::dac(), vga::dac() + 768), dac);
  EXPECT_EQ(vga::display_page(), shown);
  EXPECT_TRUE(work_files().empty());
}

TEST_F(Pictures, UnreadablePictureIsReportedAndChangesNothing) {
  write_file(game() / "PLIM_DAT.000", banded_picture());
  select("PLIM_DAT.000");
  struct Case {
    const char* what;
    bool remove_file;
  };
  for (const Case& c : {Case{"file gone", true}, Case{"no chunk buffer", false}}) {
    SCOPED_TRACE(c.what);
    if (c.remove_file) fs::remove(game() / "PLIM_DAT.000");
    else exhaust_memory();
    Bytes dac(vga::dac(), vga::dac() + 768);
    int shown = vga::display_page();
    Bytes hidden(vga::page(fenwy.back_page), vga::page(fenwy.back_page) + MODEX_PAGE_WIDTH * MODEX_PAGE_HEIGHT);
    for (auto handler : {view_picture, save_picture_tga}) {
      modex_set_active_page(DRAW_PAGE);
      show_status("");
      EXPECT_EQ(handler(), 0);
      EXPECT_TRUE(status_shows(DRAW_PAGE, "Can't read picture..."));
      EXPECT_EQ(Bytes(vga::dac(), vga::dac() + 768), dac);
      EXPECT_EQ(vga::display_page(), shown);
      EXPECT_EQ(Bytes(vga::page(fenwy.back_page), vga::page(fenwy.back_page) + hidden.size()), hidden);
      EXPECT_TRUE(work_files().empty());
    }
    free_memory();
    write_file(game() / "PLIM_DAT.000", banded_picture());
  }
}

// The frames of a view: the picture through its palette while it is shown,
// then the old page under the old DAC once a key has been pressed.
TEST_F(Pictures, ViewShowsThePictureUntilAnyKey) {
  write_file(game() / "PLIM_DAT.000", banded_picture());
  Bytes pal6 = test_palette();
  for (uint8_t& v : pal6) v >>= 2;
  for (uint16_t key : {uint16_t('a'), uint16_t(27), KEY_F1, KEY_DOWN}) {
    SCOPED_TRACE(key);
    select("PLIM_DAT.000");
    // What the screen shows before: the page on screen, under the power-on DAC.
    redraw_pointer();
    int shown = vga::display_page();
    Bytes dac(vga::dac(), vga::dac() + 768);

    struct Seen {
      int picture_frames = 0;
      bool other = false;
      const Bytes* pal6;
    } seen{0, false, &pal6};
    headless::on_frame(
        [](const headless::Frame& f, void* context) {
          auto* s = static_cast<Seen*>(context);
          bool picture = Bytes(f.dac, f.dac + 768) == *s->pal6;
          for (int y = 0; picture && y < 240; ++y)
            picture = f.pixels[y * 320] == uint8_t(y + 10) && f.pixels[y * 320 + 319] == uint8_t(y + 10);
          if (picture) ++s->picture_frames;
        },
        &seen);
    headless::idle(3);
    headless::key(key);
    EXPECT_EQ(view_picture(), 0);
    headless::on_frame(nullptr, nullptr);
    EXPECT_GE(seen.picture_frames, 1);
    EXPECT_EQ(bios_read_key(), 0);   // the key was consumed
    EXPECT_EQ(vga::display_page(), shown);
    EXPECT_EQ(Bytes(vga::dac(), vga::dac() + 768), dac);
    release_picture_list();
  }
}

TEST_F(Pictures, BreakRequestEndsTheView) {
  write_file(game() / "PLIM_DAT.000", banded_picture());
  select("PLIM_DAT.000");
  redraw_pointer();
  int shown = vga::display_page();
  host_request_break();
  EXPECT_EQ(view_picture(), 0);
  EXPECT_EQ(vga::display_page(), shown);
}

// The TGA read back by netpbm's tgatoppm matches the picture through the
// palette, pixel for pixel, upright.
TEST_F(Pictures, IndependentReaderSeesThePictureUpright) {
  if (std::system("command -v tgatoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "tgatoppm missing";
  fs::copy_file(PLIM_SAMPLE_DIR "/PLIM_DAT.001", game() / "PLIM_DAT.001");
  fs::copy_file(PLIM_PALETTE, work() / "plimgfx" / "plim.pal", fs::copy_options::overwrite_existing);
  select("PLIM_DAT.001");
  Bytes picture(320 * 240);
  static Bytes* target;
  target = &picture;
  ASSERT_EQ(decode_picture([](int16_t row, const uint8_t* px) { std::memcpy(target->data() + row * 320, px, 320); }),
            0);
  ASSERT_EQ(save_picture_tga(), 0);
  ASSERT_EQ(std::system("tgatoppm PLIM001.TGA > out.ppm 2>/dev/null"), 0);
  Bytes ppm = read_file(work() / "out.ppm");
  const std::string head = "P6\n320 240\n255\n";
  ASSERT_GE(ppm.size(), head.size() + 320 * 240 * 3);
  ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + long(head.size())), head);
  Bytes palette = read_file(PLIM_PALETTE);
  size_t wrong = 0;
  for (size_t i = 0; i < 320 * 240; ++i)
    for (size_t c = 0; c < 3; ++c)
      if (ppm[head.size() + i * 3 + c] != palette[picture[i] * 3 + c]) ++wrong;
  EXPECT_EQ(wrong, 0u);
  // The sample has more than a few colours, so a flipped picture can't pass.
  std::map<uint8_t, int> colours;
  for (uint8_t p : picture) ++colours[p];
  EXPECT_GT(colours.size(), 5u);
}

}  // namespace
}  // namespace archive_test
