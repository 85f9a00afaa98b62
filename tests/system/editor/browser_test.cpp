// The save browser run as a player runs it: plimedit-headless --choose in a
// fresh folder holding saves, files that are not saves and a subfolder,
// driven by a script. The tests read the frames (the list's lines, the
// preview's pixels against plimtool preview's PNG) and the recent list, and
// a file that is not a save opened, edited and taken back with Ctrl+Z.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "fenwy/fenwy.h"
#include "records/save_preview.h"
#include "tests/support/bytes.h"
#include "tests/support/look.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;
using plimtest::shows_text;

// Where the browser's parts stand (its table in editor/browser.cpp).
constexpr int ROW_X = 8, FIRST_ROW_Y = 27, ROW_STEP = 8, ROW_END_X = 100;
constexpr int PREVIEW_X = 167, PREVIEW_Y = 14;
constexpr int PATH_TEXT_X = 8, PATH_TEXT_Y = 217;
// The same moment for every file, shown in UTC: "12-24 10:00" in the rows.
constexpr int64_t FILE_TIME = 1798106400;   // 2026-12-24 10:00:00 UTC
const std::vector<std::string> UTC = {"TZ=UTC"};
// Where the pointer rests for each snap: in the preview's empty top-left
// corner, clear of every text and bevel; the pictures' comparisons leave its
// 12 x 19 pixels out.
constexpr int POINTER_X = 168, POINTER_Y = 15;
bool under_pointer(int x, int y) { return x >= POINTER_X && x < POINTER_X + 12 && y >= POINTER_Y && y < POINTER_Y + 19; }

Bytes sample_save() { return plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV")); }

void set_owner(Bytes& save, int t, int owner) {
  plimtest::put_word(save, 240 + 16 * size_t(t) + 2, owner);
  plimtest::put_word(save, 640 + 16 * size_t(t) + 2, owner);
}

// How many territory records (first copies) differ between two saves.
int territories_differing(const Bytes& a, const Bytes& b) {
  int differing = 0;
  for (int t = 0; t < 18; ++t) differing += a.compare(240 + 16 * size_t(t), 16, b, 240 + 16 * size_t(t), 16) != 0;
  return differing;
}

class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"boxgfx", "plimgfx"})
      fs::copy(plimtest::source_path(folder), dir / folder, fs::copy_options::recursive);
    Bytes second = sample_save();
    for (int t = 0; t < 18; ++t) set_owner(second, t, t % 6 - 1);
    Bytes odd = sample_save();
    plimtest::put_word(odd, 640 + 4, 4321);   // the copies of Ben Nevis differ
    Bytes tga("\x00\x01\x01\x00\x00\x00\x01\x18\x00\x00\x00\x00\x40\x01\xF0\x00\x08\x00", 18);
    tga.resize(18 + 768 + 320 * 240, '\x03');
    fs::create_directory(dir / "older");
    write("SAVE1.SAV", sample_save());
    write("SAVE2.SAV", second);
    write("ODD.SAV", odd);
    write("PIC.TGA", tga);
    write("NOTES.TXT", "Gawain holds York; Lancelot the south.\n");
    write("SHORT.SAV", sample_save().substr(0, 600));
    write("older/OLD.SAV", second);
    for (const char* name : {"SAVE1.SAV", "SAVE2.SAV", "ODD.SAV", "older"}) set_time(dir / name);
    fs::remove(fs::path(std::getenv("XDG_STATE_HOME")) / "plimedit" / "recent");
  }

  void write(const std::string& name, const Bytes& bytes) { ASSERT_TRUE(plimtest::write_file(dir / name, bytes)); }
  static void set_time(const fs::path& path) {
    auto when = std::chrono::sys_seconds(std::chrono::seconds(FILE_TIME));
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
  }
  fs::path at(const std::string& name) const { return dir / name; }

  void key(const std::string& k) { script << "key " << k << "\nidle 1\n"; }
  void snap(const std::string& name, bool rest_pointer = true) {
    if (rest_pointer) script << "move " << POINTER_X << " " << POINTER_Y << "\n";
    script << "idle 2\nsnap " << at(name).string() << "\nidle 1\n";
  }

  plimtest::RunResult run(const std::vector<std::string>& editor = {"--choose"}) {
    plimtest::write_file(dir / "script.txt", script.str());
    std::vector<std::string> args{"--script", (dir / "script.txt").string(), "--"};
    args.insert(args.end(), editor.begin(), editor.end());
    script.str("");
    return plimtest::run_program(PLIM_HEADLESS_EXE, args, dir.path(), 60, UTC);
  }
  plimtest::RunResult plimtool(const std::vector<std::string>& args) {
    return plimtest::run_program(PLIMTOOL_EXE, args, dir.path(), 60, UTC);
  }

  // The recent list's lines, newest first.
  std::vector<std::string> recent() const {
    std::istringstream text(plimtest::read_file(fs::path(std::getenv("XDG_STATE_HOME")) / "plimedit" / "recent"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  std::string whole(const std::string& name) const { return fs::canonical(dir / name).string(); }

  plimtest::TempDir dir;
  std::ostringstream script;
};

// The folder's path shows in the list's first row and in the path box; it
// differs from run to run, so a golden frame is compared without those rows.
void blank_folder_rows(plimtest::Screen& shot) {
  for (auto [y, x_end] : {std::pair{FIRST_ROW_Y - ROW_STEP - 2, 162}, {PATH_TEXT_Y, 300}})
    for (int row = y; row < y + 7; ++row)
      for (int x = 7; x < x_end; ++x) {
        uint8_t* p = &shot.rgb[3 * (size_t(row) * 320 + x)];
        p[0] = p[1] = p[2] = 0x55;
      }
}

::testing::AssertionResult row_shows(const plimtest::Screen& shot, int row, const std::string& text) {
  return shows_text(shot, ROW_X, FIRST_ROW_Y + ROW_STEP * row, ROW_END_X, text);
}

// The folder's parent and subfolders, then the files that can be saves (the
// odd one marked); the picture, the text, the short save and the script are
// left out. The preview is plimtool preview's picture, pixel for pixel.
TEST_F(Browser, ListsTheSavesAndPreviewsTheSelected) {
  snap("browser.png");
  key("down");
  snap("second.png");
  key("esc");
  plimtest::RunResult r = run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(recent().empty()) << "nothing opened";

  plimtest::Screen shot = plimtest::read_screen(at("browser.png"));
  ASSERT_TRUE(shot.ok());
  const char* lines[] = {"../", "boxgfx/", "older/", "plimgfx/", "ODD.SAV ?", "SAVE1.SAV", "SAVE2.SAV"};
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(row_shows(shot, i, lines[i])) << lines[i];
  EXPECT_TRUE(row_shows(shot, 7, "")) << "nothing more";
  int time_x = 161 - plimtest::text_width("12-24 10:00");
  EXPECT_TRUE(shows_text(shot, time_x, FIRST_ROW_Y + ROW_STEP * 4, 163, "12-24 10:00"));
  EXPECT_TRUE(shows_text(shot, PATH_TEXT_X, PATH_TEXT_Y, 296, fs::canonical(dir.path()).string()));
  EXPECT_TRUE(shows_text(shot, 5, 3, 318, "OPEN A PLIM SAVE GAME"));
  EXPECT_TRUE(plimtest::shows_dialog_frame(shot, 0, 0, 319, 227, false, false));
  EXPECT_TRUE(plimtest::shows_status_bar(shot));
  EXPECT_TRUE(shows_text(shot, TEXT_INDENT, STATUS_TOP + TEXT_DROP, 318, "ODD.SAV  2026-12-24 10:00  odd values"));
  for (auto [x, label] : {std::pair{5, "OK"}, {60, "Compare"}, {115, "Back"}})
    EXPECT_TRUE(plimtest::shows_button(shot, x, 192, 50, label)) << label;
  // The list and the path box are sunken bevels; the selected line is lit.
  EXPECT_TRUE(plimtest::shows_bevel(shot, 5, 14, 164, 131, plimtest::SUNKEN));
  EXPECT_TRUE(plimtest::shows_bevel(shot, 5, 214, 314, 224, plimtest::SUNKEN));
  EXPECT_TRUE(plimtest::shows_area(shot, 6, FIRST_ROW_Y + ROW_STEP * 4 - 1, 7, FIRST_ROW_Y + ROW_STEP * 5 - 2,
                                   plimtest::LIGHT_RGB));

  // The first save is selected: ODD.SAV. The folder path differs from run
  // to run, so the golden frame is compared without its two places.
  struct Check {
    const char* snap;
    const char* save;
  } checks[] = {{"browser.png", "ODD.SAV"}, {"second.png", "SAVE1.SAV"}};
  for (const Check& c : checks) {
    plimtest::Screen frame = plimtest::read_screen(at(c.snap));
    ASSERT_TRUE(frame.ok());
    ASSERT_EQ(plimtool({"preview", c.save, "--out", std::string(c.save) + ".png"}).status, 0);
    std::vector<uint8_t> png;
    int w = 0, h = 0;
    ASSERT_TRUE(plimtest::read_png_rgb(at(std::string(c.save) + ".png").string(), &png, &w, &h));
    ASSERT_EQ(w, 150);
    ASSERT_EQ(h, 197);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &png[3 * (size_t(y) * w + x)];
        if (under_pointer(PREVIEW_X + x, PREVIEW_Y + y)) continue;
        ASSERT_EQ(frame.at(PREVIEW_X + x, PREVIEW_Y + y), (plimtest::Rgb{p[0], p[1], p[2]}))
            << c.save << " at " << x << "," << y;
      }
  }
  // York (colour 208 on the map) in the colour of SAVE1's owner word.
  plimtest::Screen second = plimtest::read_screen(at("second.png"));
  plimtest::PcxPicture map = plimtest::read_pcx(plimtest::source_path("plimgfx/map_x180.pcx"));
  int york_owner = plimtest::word_at(sample_save(), 240 + 16 * 8 + 2);
  for (int i = 0; i < map.width * map.height; ++i)
    if (map.pixels[size_t(i)] == 208) {
      EXPECT_EQ(second.at(PREVIEW_X + i % map.width, PREVIEW_Y + i / map.width),
                plimtest::text_colour(owner_colour(int16_t(york_owner))));
      break;
    }

  blank_folder_rows(shot);
  plimtest::expect_rgb_matches_golden(shot.rgb.data(), 320, 240, "tests/golden/editor/browser.png");
}

// Marked to compare, SAVE1 shows on SAVE2's preview only the territories
// whose records differ; the rest is the "same" grey.
TEST_F(Browser, CompareShowsOnlyTheTerritoriesThatDiffer) {
  key("down");
  key("99");   // c: compare with SAVE1
  key("down");
  snap("compare.png");
  key("esc");
  ASSERT_EQ(run().status, 0);
  ASSERT_EQ(plimtool({"preview", "SAVE2.SAV", "--compare", "SAVE1.SAV", "--out", "diff.png"}).status, 0);
  std::vector<uint8_t> png;
  int w = 0, h = 0;
  ASSERT_TRUE(plimtest::read_png_rgb(at("diff.png").string(), &png, &w, &h));
  plimtest::Screen frame = plimtest::read_screen(at("compare.png"));
  ASSERT_TRUE(frame.ok());
  plimtest::PcxPicture map = plimtest::read_pcx(plimtest::source_path("plimgfx/map_x180.pcx"));
  Bytes a = sample_save(), b = plimtest::read_file(at("SAVE2.SAV"));
  int same = 0, differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &png[3 * (size_t(y) * w + x)];
      if (under_pointer(PREVIEW_X + x, PREVIEW_Y + y)) continue;
      plimtest::Rgb shown = frame.at(PREVIEW_X + x, PREVIEW_Y + y);
      ASSERT_EQ(shown, (plimtest::Rgb{p[0], p[1], p[2]})) << x << "," << y;
      int c = map.pixels[size_t(y) * map.width + x];
      if (c < 200 || c > 217) continue;
      size_t record = 240 + 16 * size_t(c - 200);
      bool differs = a.compare(record, 16, b, record, 16) != 0;
      (differs ? differ : same)++;
      if (!differs) ASSERT_EQ(shown, plimtest::text_colour(OWNERS_MAP_SAME)) << territory_names[c - 200];
      else ASSERT_EQ(shown, plimtest::text_colour(owner_colour(plimtest::word_at(b, record + 2))));
    }
  EXPECT_GT(same, 0);
  EXPECT_GT(differ, 0);
  // The marked save carries its mark; the status line counts what differs.
  EXPECT_TRUE(row_shows(frame, 5, "= SAVE1.SAV"));
  std::string status = "SAVE2.SAV  2026-12-24 10:00  " + std::to_string(territories_differing(a, b)) + " differ";
  EXPECT_TRUE(shows_text(frame, TEXT_INDENT, STATUS_TOP + TEXT_DROP, 318, status));
  blank_folder_rows(frame);
  plimtest::expect_rgb_matches_golden(frame.rgb.data(), 320, 240, "tests/golden/editor/browser_compare.png");
}

// Enter opens the selected save; F3 on the main screen brings the browser
// back with it among the saves opened last; Esc goes back to the main
// screen, and a typed path into the subfolder opens the save there.
TEST_F(Browser, OpenBackTypedPathAndRecent) {
  key("down");
  key("enter");              // SAVE1.SAV
  snap("main.png");
  key("f3");
  snap("again.png");
  key("esc");
  snap("back.png");
  key("ctrl+o");
  key("tab");
  for (int i = 0; i < 60; ++i) script << "key backspace\n";
  script << "type older/OLD.SAV\n";
  key("enter");
  snap("other.png");
  key("esc");
  plimtest::RunResult r = run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(recent(), (std::vector<std::string>{whole("older/OLD.SAV"), whole("SAVE1.SAV")}));

  plimtest::Screen main = plimtest::read_screen(at("main.png"));
  EXPECT_TRUE(shows_text(main, 5, 3, 318, "PLIM SAVE GAME EDITOR"));
  plimtest::Screen again = plimtest::read_screen(at("again.png"));
  EXPECT_TRUE(row_shows(again, 7, "Opened last:"));
  EXPECT_TRUE(row_shows(again, 8, "SAVE1.SAV"));
  for (const char* name : {"back.png", "other.png"}) {
    plimtest::Screen shot = plimtest::read_screen(at(name));
    EXPECT_TRUE(shows_text(shot, 5, 3, 318, "PLIM SAVE GAME EDITOR")) << name;
    EXPECT_TRUE(shows_text(shot, TEXT_INDENT, STATUS_TOP + TEXT_DROP, 318, "")) << name;
  }
}

// By mouse: a click selects a line, a click on the selected line opens it;
// Compare and Back are buttons, a folder's line goes into it.
TEST_F(Browser, ByMouseLinesAndButtons) {
  plimtest::PcxPicture map = plimtest::read_pcx(plimtest::source_path("plimgfx/map_x180.pcx"));
  int york_x = -1, york_y = -1;
  for (int i = 0; i < map.width * map.height && york_x < 0; ++i)
    if (map.pixels[size_t(i)] == 208) york_x = i % map.width, york_y = i / map.width;
  auto click = [&](int x, int y) { script << "move " << x << " " << y << "\npress\nidle 2\nrelease\nidle 2\n"; };
  auto line_y = [](int line) { return FIRST_ROW_Y + ROW_STEP * line + 3; };
  click(40, line_y(5));      // SAVE1.SAV selected
  click(85, 197);            // Compare: SAVE1 marked
  click(40, line_y(6));      // SAVE2.SAV selected
  snap("marked.png");
  click(40, line_y(2));      // older/
  click(40, line_y(2));      // into it
  snap("older.png");
  script << "move " << PREVIEW_X + york_x << " " << PREVIEW_Y + york_y << "\nidle 2\n";
  snap("hover.png", false);  // over York on OLD.SAV's map, which has SAVE2's owners
  click(140, 197);           // Back
  key("esc");
  ASSERT_EQ(run().status, 0);
  int york_owner = plimtest::word_at(plimtest::read_file(at("SAVE2.SAV")), 240 + 16 * 8 + 2);
  EXPECT_TRUE(shows_text(plimtest::read_screen(at("hover.png")), TEXT_INDENT, STATUS_TOP + TEXT_DROP, 318,
                         std::string("York: ") + owner_names[york_owner + 1]));
  plimtest::Screen marked = plimtest::read_screen(at("marked.png"));
  EXPECT_TRUE(row_shows(marked, 5, "= SAVE1.SAV"));
  int differing = territories_differing(sample_save(), plimtest::read_file(at("SAVE2.SAV")));
  EXPECT_TRUE(shows_text(marked, TEXT_INDENT, STATUS_TOP + TEXT_DROP, 318,
                         "SAVE2.SAV  2026-12-24 10:00  " + std::to_string(differing) + " differ"));
  plimtest::Screen older = plimtest::read_screen(at("older.png"));
  EXPECT_TRUE(row_shows(older, 0, "../"));
  EXPECT_TRUE(row_shows(older, 1, "OLD.SAV"));
  EXPECT_TRUE(recent().empty());

  click(40, line_y(6));
  click(40, line_y(6));      // SAVE2.SAV opened
  snap("main.png");
  key("esc");
  ASSERT_EQ(run().status, 0);
  EXPECT_TRUE(shows_text(plimtest::read_screen(at("main.png")), 5, 3, 318, "PLIM SAVE GAME EDITOR"));
  EXPECT_EQ(recent(), std::vector<std::string>{whole("SAVE2.SAV")});
}

// A save that cannot be opened for writing leaves the open one open: the
// status line says why, and the next edit still goes to the first save.
TEST_F(Browser, ASaveThatCannotBeOpenedKeepsTheOpenOne) {
  fs::permissions(at("SAVE2.SAV"), fs::perms::owner_read | fs::perms::group_read);
  Bytes second = plimtest::read_file(at("SAVE2.SAV"));
  key("ctrl+o");
  key("down");
  key("down");               // ODD.SAV, SAVE1.SAV, SAVE2.SAV
  key("enter");
  snap("refused.png", false);   // a move on the main screen would clear the status line
  key("esc");
  plimtest::RunResult r = run({"SAVE1.SAV"});
  ASSERT_EQ(r.status, 0) << r.err;
  plimtest::Screen shot = plimtest::read_screen(at("refused.png"));
  EXPECT_TRUE(shows_text(shot, 5, 3, 318, "PLIM SAVE GAME EDITOR"));
  std::string told = "Can't open file: " + whole("SAVE2.SAV");
  EXPECT_TRUE(shows_text(shot, TEXT_INDENT, STATUS_TOP + TEXT_DROP, TEXT_INDENT + plimtest::text_width(told), told));
  EXPECT_EQ(recent(), std::vector<std::string>{whole("SAVE1.SAV")});
  EXPECT_EQ(plimtest::read_file(at("SAVE2.SAV")), second);
}

// Going back from the first screen ends the run quietly, as a cancelled
// chooser did; without --choose the system's usage stays.
TEST_F(Browser, BackAtStartEndsQuietlyAndNoArgumentKeepsTheUsage) {
  key("esc");
  plimtest::RunResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(recent().empty());
  plimtest::RunResult bare = run({});
  EXPECT_EQ(bare.status, 1);
  EXPECT_NE(bare.out.find("Put a file name on the cmd line, please..."), std::string::npos);
}

// A picture and a text opened all the same: flagged on standard error
// before anything is written, York written as the system writes it, and
// Ctrl+Z gives back the file's bytes exactly. A save whose every byte is
// distinct is no such file.
TEST_F(Browser, NotASaveIsFlaggedWrittenAndUndone) {
  write("DISTINCT.SAV", plimtest::distinct_bytes(1024));
  struct Case {
    const char* file;
    const char* flag;   // "" for none
  } cases[] = {{"PIC.TGA", "PIC.TGA: a picture - not a PLIM save?"},
               {"NOTES.TXT", "NOTES.TXT: text - not a PLIM save?"},
               {"DISTINCT.SAV", ""}};
  plimtest::PcxPicture map = plimtest::read_pcx(plimtest::source_path("plimgfx/map_x180.pcx"));
  int york_x = 0, york_y = 0;
  for (int i = 0; i < map.width * map.height && !york_x; ++i)
    if (map.pixels[size_t(i)] == 208) york_x = 10 + i % map.width + 1, york_y = 31 + i / map.width + 1;
  for (const Case& c : cases) {
    Bytes before = plimtest::read_file(at(c.file));
    if (before.size() < 1024) write(c.file, before + Bytes(1024 - before.size(), ' '));
    before = plimtest::read_file(at(c.file));
    // York's dialog, OK at once: both copies are written from what was read.
    script << "move " << york_x << " " << york_y << "\npress\nidle 2\nrelease\nidle 3\n"
           << "move 130 154\npress\nidle 2\nrelease\nidle 3\n";
    snap("written.png");
    key("ctrl+z");
    key("esc");
    plimtest::RunResult r = run({c.file});
    ASSERT_EQ(r.status, 0) << c.file << r.err;
    if (*c.flag) EXPECT_NE(r.err.find(c.flag), std::string::npos) << r.err;
    else EXPECT_EQ(r.err.find("not a PLIM save"), std::string::npos) << r.err;
    EXPECT_EQ(plimtest::read_file(at(c.file)), before) << c.file << ": Ctrl+Z gives the bytes back";
    EXPECT_TRUE(fs::exists(at(std::string(c.file) + ".bak"))) << c.file;
  }
}

}  // namespace
