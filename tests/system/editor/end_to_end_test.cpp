// The whole editor run as a user runs it: plimedit-headless in a fresh folder
// holding copies of boxgfx, plimgfx and a save file, driven by a script of
// pointer moves, clicks and keys. The tests look at the captured frames (the
// status line and dialog titles are compared with text drawn from the
// program's own font) and at the save file's bytes afterwards.
#include <unistd.h>

#include <array>
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fenwy/fenwy.h"
#include "shell/exit_status.h"
#include "tests/support/bytes.h"
#include "tests/support/look.h"
#include "tests/support/pcx.h"
#include "tests/support/testsupport.h"
#include "tests/support/xserver.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// ---- The pictures and the font, read as the tests need them ------------------------

// Where the map and the portraits stand on the screen.
constexpr int MAP_X = 10, MAP_Y = 31;
constexpr int PORTRAIT_XY[5][2] = {{185, 94}, {235, 94}, {160, 154}, {210, 154}, {260, 154}};

const plimtest::PcxPicture& map_picture() {
  static plimtest::PcxPicture map = plimtest::read_pcx(plimtest::source_path("plimgfx/map_x180.pcx"));
  return map;
}

// A screen point painted in territory t's colour: the middle one of its pixels
// in reading order.
std::pair<int, int> territory_point(int t) {
  const plimtest::PcxPicture& map = map_picture();
  std::vector<std::pair<int, int>> points;
  for (int y = 0; y < map.height; ++y)
    for (int x = 0; x < map.width; ++x)
      if (map.pixels[size_t(y) * map.width + x] == 200 + t) points.push_back({MAP_X + x, MAP_Y + y});
  if (points.empty()) return {-1, -1};
  return points[points.size() / 2];
}

// ---- Frames -----------------------------------------------------------------------

using Shot = plimtest::Screen;

Shot load_shot(const fs::path& path) { return plimtest::read_screen(path); }

bool black(const Shot& shot, int x, int y) { return shot.at(x, y) == plimtest::INK_RGB; }

using plimtest::shows_text;

::testing::AssertionResult status_shows(const Shot& shot, const std::string& text) {
  return shows_text(shot, TEXT_INDENT, STATUS_TOP + TEXT_DROP, 318, text);
}

// ---- Save files -----------------------------------------------------------------------

using plimtest::differences;
using plimtest::distinct_bytes;
using plimtest::put_word;
using plimtest::word_at;

// A save with plausible values, for the pictures of the two dialogs.
Bytes plausible_save() {
  Bytes bytes(1024, 0);
  for (int t = 0; t < 18; ++t)
    for (size_t base : {240u, 640u}) {
      size_t at = base + 16 * size_t(t);
      put_word(bytes, at + 2, t % 6 - 1);
      put_word(bytes, at + 4, 1200 + 35 * t);
      put_word(bytes, at + 6, 40 + t);
      put_word(bytes, at + 8, t % 4);
      put_word(bytes, at + 10, 60 + 5 * t);
      put_word(bytes, at + 12, 30 + 2 * t);
      put_word(bytes, at + 14, t % 3);
    }
  for (int n = 0; n <= 5; ++n) {
    size_t at = 44 + 28 * size_t(n);
    const int fields[12] = {5 + n, 120 + n, 60 + n, 2, 0, 3 * n, 12 + n, 9 + n, 15 - n, 7 + n,
                            2500 + 100 * n, 2 * n + 4};
    for (int i = 0; i < 12; ++i) put_word(bytes, at + 2 * size_t(i), fields[i]);
  }
  return bytes;
}

// ---- Runs -----------------------------------------------------------------------------

class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"boxgfx", "plimgfx"})
      fs::copy(plimtest::source_path(folder), dir / folder, fs::copy_options::recursive);
  }

  void use_save(const Bytes& bytes) { ASSERT_TRUE(plimtest::write_file(dir / "GAME.SAV", bytes)); }
  Bytes save() const { return plimtest::read_file(dir / "GAME.SAV"); }
  fs::path at(const std::string& name) const { return dir / name; }

  // Script helpers: one line per step. A click holds the button for a few
  // frames, as a hand does; quicker clicks have a test of their own.
  void move(int x, int y) { script << "move " << x << " " << y << "\n"; }
  void click(int x, int y) {
    move(x, y);
    script << "press\nidle 2\nrelease\nidle 2\n";
  }
  void key(const std::string& k) { script << "key " << k << "\nidle 1\n"; }
  void type(const std::string& text) { script << "type " << text << "\nidle 1\n"; }
  void snap(const std::string& name) { script << "idle 2\nsnap " << at(name).string() << "\nidle 1\n"; }
  // Clicks an edit box, empties it and types a new text; Enter ends the entry.
  void enter_number(int x, int y, const std::string& text) {
    click(x, y);
    for (int i = 0; i < 7; ++i) script << "key backspace\n";
    type(text);
    key("enter");
  }

  // runner: the headless runner's own options; editor: the editor's command line.
  plimtest::RunResult run(const std::vector<std::string>& env = {},
                          const std::vector<std::string>& runner = {},
                          const std::vector<std::string>& editor = {"GAME.SAV"}) {
    plimtest::write_file(dir / "script.txt", script.str());
    std::vector<std::string> args{"--script", (dir / "script.txt").string()};
    args.insert(args.end(), runner.begin(), runner.end());
    args.push_back("--");
    args.insert(args.end(), editor.begin(), editor.end());
    script.str("");
    if (as_user.empty()) return plimtest::run_program(PLIM_HEADLESS_EXE, args, dir.path(), 60, env);
    std::vector<std::string> wrapped(as_user.begin() + 1, as_user.end());
    wrapped.push_back(PLIM_HEADLESS_EXE);
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return plimtest::run_program(as_user.front(), wrapped, dir.path(), 60, env);
  }

  plimtest::TempDir dir;
  std::ostringstream script;
  std::vector<std::string> as_user;   // a command that starts the runner as another user; empty: as we are
};

// Spots of the main screen: bare body, and the buttons.
constexpr int BODY_X = 200, BODY_Y = 40;
constexpr int EXIT_X = 285, EXIT_Y = 26;
constexpr int ABOUT_X = 285, ABOUT_Y = 41;

// What the main screen's reference must show, by the rules of
// tests/support/look.h, with the pointer on the body at (BODY_X, BODY_Y).
void expect_main_screen(const Shot& shot) {
  // A plain dialog over the screen above the status bar, which is empty.
  EXPECT_TRUE(plimtest::shows_dialog_frame(shot, 0, 0, 319, 227, false, false));
  EXPECT_TRUE(shows_text(shot, 5, 3, 318, "PLIM SAVE GAME EDITOR"));
  EXPECT_TRUE(plimtest::shows_status_bar(shot));
  EXPECT_TRUE(status_shows(shot, ""));
  // The map and the portraits, see-through on the face.
  EXPECT_TRUE(plimtest::shows_picture(shot, map_picture(), MAP_X, MAP_Y, plimtest::FACE_RGB));
  for (int i = 0; i < 5; ++i) {
    plimtest::PcxPicture knight =
        plimtest::read_pcx(plimtest::source_path("plimgfx/knight" + std::to_string(i) + ".pcx"));
    EXPECT_TRUE(plimtest::shows_picture(shot, knight, PORTRAIT_XY[i][0], PORTRAIT_XY[i][1],
                                        plimtest::FACE_RGB))
        << "knight " << i;
  }
  // Four raised buttons 50 x 11 down the right, 15 rows apart, captions centred.
  const char* labels[4] = {"Exit", "About", "Get sounds", "Pictures"};
  for (int k = 0; k < 4; ++k) {
    int top = 21 + 15 * k;
    EXPECT_TRUE(plimtest::shows_bevel(shot, 260, top, 309, top + WIDGET_HEIGHT - 1, plimtest::RAISED)) << labels[k];
    EXPECT_TRUE(shows_text(shot, 260 + (50 - plimtest::text_width(labels[k])) / 2, top + 3, 308, labels[k]));
  }
}

const std::string LOADING = "\nPLIM Save game editor loading...\r\n";
const std::string CLOSING = "Cleaning...Ready!\r\n";

// ---- The main screen ----------------------------------------------------------------

TEST_F(Editor, MainScreenLooksRight) {
  use_save(plausible_save());
  move(BODY_X, BODY_Y);
  snap("main.png");
  key("esc");
  plimtest::RunResult r = run();
  ASSERT_EQ(r.status, 0) << r.err;
  Shot shot = load_shot(at("main.png"));
  ASSERT_TRUE(shot.ok());
  plimtest::expect_rgb_matches_golden(shot.rgb.data(), 320, 240,
                                      "tests/golden/editor/main_screen.png");
  expect_main_screen(shot);
}

TEST_F(Editor, EscQuitsWithTheConsoleLinesAndStatusZero) {
  Bytes original = distinct_bytes(1024);
  use_save(original);
  key("esc");
  plimtest::RunResult r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(LOADING, 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Initiating...\r\nInitializing mouse...OK\r\n"), std::string::npos) << r.out;
  ASSERT_GE(r.out.size(), CLOSING.size());
  EXPECT_EQ(r.out.substr(r.out.size() - CLOSING.size()), CLOSING) << r.out;
  EXPECT_EQ(differences(save(), original), "");
}

TEST_F(Editor, ExitButtonQuitsToo) {
  use_save(distinct_bytes(1024));
  click(EXIT_X, EXIT_Y);
  script << "idle 5\n";
  plimtest::RunResult r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.out.size(), CLOSING.size());
  EXPECT_EQ(r.out.substr(r.out.size() - CLOSING.size()), CLOSING) << r.out;
}

// The data lies where an installed copy has it, beside a copy of the program,
// and no other place has the map: the console says what it always said, and
// standard error names the file, in the last place tried.
TEST_F(Editor, MissingMapEndsWithFileNotFoundAndStatusThree) {
  use_save(distinct_bytes(1024));
  plimtest::TempDir prefix;
  const fs::path data = prefix / "share" / "plimedit";
  fs::create_directories(data);
  fs::create_directories(prefix / "bin");
  fs::copy_file(PLIM_HEADLESS_EXE, prefix / "bin" / "plimedit-headless");
  for (const char* folder : {"boxgfx", "plimgfx"}) fs::rename(at(folder), data / folder);
  fs::remove(data / "plimgfx" / "map_x180.pcx");
  plimtest::write_file(dir / "script.txt", script.str());
  plimtest::RunResult r = plimtest::run_program(
      (prefix / "bin" / "plimedit-headless").string(), {"--script", (dir / "script.txt").string(), "--", "GAME.SAV"},
      dir.path(), 60, {"PLIMEDIT_DATA=", "XDG_DATA_HOME=" + prefix.path().string()});
  EXPECT_EQ(r.status, STATUS_DIALOG_FAILED) << r.err;
  EXPECT_EQ(r.out, LOADING +
                       "\nFenwy - dialogs, text and pictures on the 256-colour screen\r\n"
                       "Version 0.1 - Aug 10 1995\n\r\n"
                       "Initiating...\r\nInitializing mouse...OK\r\n" +
                       CLOSING + "File not found or error in file\r\n");
  EXPECT_NE(r.err.find((data / "plimgfx" / "map_x180.pcx").string() + ": No such file or directory"),
            std::string::npos)
      << r.err;
}

TEST_F(Editor, HoverNamesEveryTerritoryAndKnight) {
  use_save(distinct_bytes(1024));
  // After each name the pointer goes onto a button, which leaves the status
  // line alone, so the pointer never covers the name.
  for (int t = 0; t < 18; ++t) {
    auto [x, y] = territory_point(t);
    ASSERT_GE(x, 0) << "no pixel of territory " << t << " on the map";
    move(x, y);
    script << "idle 1\n";
    move(EXIT_X, EXIT_Y);
    snap("territory" + std::to_string(t) + ".png");
  }
  // A portrait's top-left corner names its knight even where it is transparent.
  for (int i = 0; i < 5; ++i) {
    move(PORTRAIT_XY[i][0], PORTRAIT_XY[i][1]);
    script << "idle 1\n";
    move(EXIT_X, EXIT_Y);
    snap("knight" + std::to_string(i) + ".png");
  }
  move(BODY_X, BODY_Y);
  snap("body.png");
  key("esc");
  ASSERT_EQ(run().status, 0);

  const char* territories[18] = {"Ben Nevis", "Tain",       "Greenock",  "Norham",  "Roxburg",
                                 "Dumfries",  "Durham",     "Kendal",    "York",    "Chester",
                                 "Nottingham", "Cambridge", "Harwich",   "Milford", "Bristol",
                                 "Weymouth",  "London",     "Darthmouth"};
  for (int t = 0; t < 18; ++t)
    EXPECT_TRUE(status_shows(load_shot(at("territory" + std::to_string(t) + ".png")), territories[t]));
  const char* knights[5] = {"Lancelot", "Parzifal", "Gareth", "Tristram", "Gawain"};
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(status_shows(load_shot(at("knight" + std::to_string(i) + ".png")), knights[i]));
  EXPECT_TRUE(status_shows(load_shot(at("body.png")), ""));
}

TEST_F(Editor, MapPixelsOfOtherColoursNameAndOpenNothing) {
  use_save(distinct_bytes(1024));
  // A border pixel (a colour outside 200..217) and a sea pixel (colour 0,
  // where the body shows through), each inside the map's rectangle.
  const plimtest::PcxPicture& map = map_picture();
  std::vector<std::pair<int, int>> spots;
  for (bool sea : {false, true})
    for (size_t i = 0; i < map.pixels.size(); ++i) {
      uint8_t c = map.pixels[i];
      if (sea ? c == 0 : (c != 0 && (c < 200 || c > 217))) {
        spots.push_back({MAP_X + int(i % size_t(map.width)), MAP_Y + int(i / size_t(map.width))});
        break;
      }
    }
  ASSERT_EQ(spots.size(), 2u) << "the map has no border or no sea";
  auto [tx, ty] = territory_point(0);
  for (size_t i = 0; i < spots.size(); ++i) {
    move(tx, ty);
    script << "idle 1\n";
    click(spots[i].first, spots[i].second);
    move(EXIT_X, EXIT_Y);
    snap("spot" + std::to_string(i) + ".png");
  }
  key("esc");
  ASSERT_EQ(run().status, 0);
  for (size_t i = 0; i < spots.size(); ++i) {
    Shot shot = load_shot(at("spot" + std::to_string(i) + ".png"));
    EXPECT_TRUE(status_shows(shot, "")) << i;
    // Where a territory dialog would have its black right edge, the body shows.
    ASSERT_TRUE(shot.ok());
    EXPECT_FALSE(black(shot, 271, 80)) << "a dialog opened from spot " << i;
  }
}

TEST_F(Editor, AboutBoxShowsAndClosesWithEsc) {
  use_save(distinct_bytes(1024));
  click(ABOUT_X, ABOUT_Y);
  move(BODY_X, BODY_Y);   // above the about box, where the pointer hides nothing
  snap("about.png");
  key("esc");
  snap("after.png");
  key("esc");
  ASSERT_EQ(run().status, 0);
  Shot about = load_shot(at("about.png"));
  ASSERT_TRUE(about.ok());
  plimtest::expect_rgb_matches_golden(about.rgb.data(), 320, 240, "tests/golden/editor/about.png");
  // The box stands at (47, 44) - (271, 183); the pointer covers a part of
  // its top, right of the title.
  EXPECT_TRUE(plimtest::shows_area(about, 47, 45, 47, 183, plimtest::INK_RGB)) << "left border";
  EXPECT_TRUE(plimtest::shows_area(about, 47, 183, 271, 183, plimtest::INK_RGB)) << "bottom border";
  EXPECT_TRUE(plimtest::shows_area(about, 271, 44, 271, 183, plimtest::INK_RGB)) << "right border";
  EXPECT_TRUE(plimtest::shows_area(about, 48, 45, 48, 54, plimtest::LIGHT_RGB)) << "title bar";
  EXPECT_TRUE(plimtest::shows_area(about, 48, 56, 48, 181, plimtest::LIGHT_RGB)) << "body";
  EXPECT_TRUE(plimtest::shows_area(about, 48, 182, 270, 182, plimtest::SHADE_RGB)) << "body";
  EXPECT_TRUE(shows_text(about, 53, 48, 195, "ABOUT PLIM SAVE GAME EDITOR"));
  EXPECT_TRUE(plimtest::shows_picture(about, plimtest::read_pcx(plimtest::source_path("boxgfx/face2.pcx")),
                                      47 + 165, 44 + TITLE_BAR_HEIGHT + 5));
  EXPECT_TRUE(plimtest::shows_bevel(about, 134, 169, 183, 179, plimtest::RAISED)) << "Close";
  EXPECT_TRUE(shows_text(about, 134 + (50 - plimtest::text_width("Close")) / 2, 172, 182, "Close"));
  // Back on the main screen exactly as it first showed.
  Shot after = load_shot(at("after.png"));
  ASSERT_TRUE(after.ok());
  plimtest::expect_rgb_matches_golden(after.rgb.data(), 320, 240,
                                      "tests/golden/editor/main_screen.png");
}

// ---- The territory dialog ----------------------------------------------------------------

// Territory dialog spots: it stands at (47, 64) - (271, 163).
constexpr int T_TITLE_X = 53, T_TITLE_Y = 68, T_TITLE_END = 268;
constexpr int T_OWNER_UP_X = 166, T_OWNER_UP_Y = 81, T_OWNER_DOWN_Y = 88;
constexpr int T_PEASANTS_X = 140, T_PEASANTS_Y = 100;
constexpr int T_CASTLE_X = 140, T_CASTLE_Y = 115;
constexpr int T_KNIGHTS_X = 245, T_KNIGHTS_Y = 85;
constexpr int T_CATAPULTS_X = 245, T_CATAPULTS_Y = 130;
constexpr int T_OK_X = 130, T_OK_Y = 154, T_CANCEL_X = 185, T_CANCEL_Y = 154;

TEST_F(Editor, ClickingEachTerritoryOpensItsDialog) {
  use_save(distinct_bytes(1024));
  for (int t = 0; t < 18; ++t) {
    auto [x, y] = territory_point(t);
    ASSERT_GE(x, 0) << "no pixel of territory " << t << " on the map";
    click(x, y);
    move(5, 5);   // outside the dialog, away from its title
    snap("dialog" + std::to_string(t) + ".png");
    key("esc");
  }
  key("esc");
  ASSERT_EQ(run().status, 0);
  for (int t = 0; t < 18; ++t) {
    std::string name = std::array<const char*, 18>{
        "BEN NEVIS", "TAIN",       "GREENOCK",  "NORHAM",  "ROXBURG",  "DUMFRIES",
        "DURHAM",    "KENDAL",     "YORK",      "CHESTER", "NOTTINGHAM", "CAMBRIDGE",
        "HARWICH",   "MILFORD",    "BRISTOL",   "WEYMOUTH", "LONDON",  "DARTHMOUTH"}[size_t(t)];
    EXPECT_TRUE(shows_text(load_shot(at("dialog" + std::to_string(t) + ".png")), T_TITLE_X,
                           T_TITLE_Y, T_TITLE_END, "TERRITORY INFORMATION: " + name));
  }
}

// A press and its release in one frame (a click without delay, a touchpad
// tap) and in two frames in a row open the dialog as a held click does.
TEST_F(Editor, QuickClicksOpenATerritory) {
  use_save(distinct_bytes(1024));
  const char* clicks[] = {"click\n", "press\nrelease\n"};
  for (size_t i = 0; i < std::size(clicks); ++i) {
    auto [x, y] = territory_point(int(4 + i));
    move(x, y);
    script << clicks[i];
    move(5, 5);
    snap("quick" + std::to_string(i) + ".png");
    key("esc");
  }
  key("esc");
  ASSERT_EQ(run().status, 0);
  EXPECT_TRUE(shows_text(load_shot(at("quick0.png")), T_TITLE_X, T_TITLE_Y, T_TITLE_END,
                         "TERRITORY INFORMATION: ROXBURG"));
  EXPECT_TRUE(shows_text(load_shot(at("quick1.png")), T_TITLE_X, T_TITLE_Y, T_TITLE_END,
                         "TERRITORY INFORMATION: DUMFRIES"));
}

// One run opens London and then Gareth; each dialog is compared whole.
TEST_F(Editor, RecordDialogsLookRight) {
  use_save(plausible_save());
  auto [x, y] = territory_point(16);
  // Each is centred above the status bar, with a border and a raised body;
  // its OK button sits at (+60, +74) and (+40, +99) below the title bar.
  const struct {
    int x, y;
    const char* shot;
    const char* golden;
    int x1, y1, x2, y2;
    const char* title;
    const char* status;   // the name that the click's hover left
    int ok_x, ok_y;
  } dialogs[] = {
      {x, y, "london.png", "tests/golden/editor/territory_dialog.png", 47, 64, 271, 163,
       "TERRITORY INFORMATION: LONDON", "London", 47 + 60, 64 + TITLE_BAR_HEIGHT + 74},
      {PORTRAIT_XY[2][0] + 20, PORTRAIT_XY[2][1] + 20, "gareth.png",
       "tests/golden/editor/knight_dialog.png", 67, 51, 251, 175, "KNIGHT STATUS: GARETH", "Gareth",
       67 + 40, 51 + TITLE_BAR_HEIGHT + 99},
  };
  for (const auto& d : dialogs) {
    click(d.x, d.y);
    move(5, 5);
    snap(d.shot);
    key("esc");
  }
  key("esc");
  ASSERT_EQ(run().status, 0);
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.shot);
    Shot shot = load_shot(at(d.shot));
    ASSERT_TRUE(shot.ok());
    plimtest::expect_rgb_matches_golden(shot.rgb.data(), 320, 240, d.golden);
    EXPECT_EQ(d.x1, (320 - (d.x2 - d.x1 + 1)) / 2);
    EXPECT_EQ(d.y1, (STATUS_TOP - (d.y2 - d.y1 + 1)) / 2);
    EXPECT_TRUE(plimtest::shows_dialog_frame(shot, d.x1, d.y1, d.x2, d.y2, true, true));
    EXPECT_TRUE(shows_text(shot, d.x1 + 6, d.y1 + 4, d.x2 - 3, d.title));
    EXPECT_TRUE(plimtest::shows_bevel(shot, d.ok_x, d.ok_y, d.ok_x + 49, d.ok_y + WIDGET_HEIGHT - 1, plimtest::RAISED));
    EXPECT_TRUE(shows_text(shot, d.ok_x + (50 - plimtest::text_width("OK")) / 2, d.ok_y + 3,
                           d.ok_x + 48, "OK"));
    EXPECT_TRUE(status_shows(shot, d.status));
  }
}

TEST_F(Editor, TerritoryEditsAndOkLandInBothCopies) {
  Bytes original = distinct_bytes(1024);
  const int t = 12;
  const size_t first = 240 + 16 * t, second = 640 + 16 * t;
  put_word(original, first + 2, -1);   // "None"
  use_save(original);
  auto [x, y] = territory_point(t);
  click(x, y);
  for (int i = 0; i < 5; ++i) click(T_OWNER_UP_X, T_OWNER_DOWN_Y);   // on to "Gawain"
  click(T_OWNER_UP_X, T_OWNER_DOWN_Y);                                // stays at the last
  enter_number(T_PEASANTS_X, T_PEASANTS_Y, "12-3");
  enter_number(T_CASTLE_X, T_CASTLE_Y, "32768");
  enter_number(T_KNIGHTS_X, T_KNIGHTS_Y, "-7");
  // The entry ends with a press on OK, which the dialog then takes as its own.
  click(T_CATAPULTS_X, T_CATAPULTS_Y);
  for (int i = 0; i < 7; ++i) script << "key backspace\n";
  type("99");
  click(T_OK_X, T_OK_Y);
  key("esc");
  ASSERT_EQ(run().status, 0);

  Bytes expected = original;
  for (size_t base : {first, second}) {
    for (int i = 0; i < 16; ++i) expected[base + i] = original[first + i];
    put_word(expected, base + 2, 4);
    put_word(expected, base + 4, 12);
    put_word(expected, base + 6, 0x8000);
    put_word(expected, base + 8, -7);
    put_word(expected, base + 14, 99);
  }
  EXPECT_EQ(differences(save(), expected), "");
}

TEST_F(Editor, CancelAndEscWriteNothing) {
  Bytes original = distinct_bytes(1024);
  use_save(original);
  auto [x, y] = territory_point(3);
  click(x, y);
  enter_number(T_PEASANTS_X, T_PEASANTS_Y, "5");
  click(T_OWNER_UP_X, T_OWNER_UP_Y);
  click(T_CANCEL_X, T_CANCEL_Y);
  click(x, y);
  enter_number(T_CASTLE_X, T_CASTLE_Y, "5");
  key("esc");   // closes the dialog: the entry has already ended
  click(PORTRAIT_XY[0][0] + 20, PORTRAIT_XY[0][1] + 20);
  enter_number(112 + 10, 67 + 5, "5");   // gold
  click(112 + 10, 82 + 5);               // strength; Esc ends only the entry
  key("esc");
  key("esc");
  key("esc");
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(differences(save(), original), "");
}

// ---- The knight dialog ----------------------------------------------------------------

// Knight dialog spots: it stands at (67, 51) - (251, 175).
constexpr int K_TITLE_X = 73, K_TITLE_Y = 55, K_TITLE_END = 248;
constexpr int K_LEFT_BOX_X = 130;
constexpr int K_GOLD_Y = 72, K_STRENGTH_Y = 87, K_CHARISMA_Y = 102, K_HONOR_Y = 117, K_LUCK_Y = 132;
constexpr int K_RIGHT_BOX_X = 225;
constexpr int K_KNIGHTS_Y = 87, K_CATAPULTS_Y = 132;
constexpr int K_LOCATION_STEP_X = 241, K_LOCATION_UP_Y = 68, K_LOCATION_DOWN_Y = 75;
constexpr int K_OK_X = 130, K_OK_Y = 166;

TEST_F(Editor, EachPortraitOpensItsKnight) {
  use_save(distinct_bytes(1024));
  for (int i = 0; i < 5; ++i) {
    click(PORTRAIT_XY[i][0], PORTRAIT_XY[i][1]);   // the corner, transparent or not
    move(5, 5);
    snap("knight" + std::to_string(i) + ".png");
    key("esc");
  }
  key("esc");
  ASSERT_EQ(run().status, 0);
  const char* names[5] = {"LANCELOT", "PARZIFAL", "GARETH", "TRISTRAM", "GAWAIN"};
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(shows_text(load_shot(at("knight" + std::to_string(i) + ".png")), K_TITLE_X,
                           K_TITLE_Y, K_TITLE_END, std::string("KNIGHT STATUS: ") + names[i]));
}

TEST_F(Editor, KnightOneSavesThroughSlotZero) {
  Bytes original = distinct_bytes(1024);
  put_word(original, 72 + 22, 16);   // army at "London", item 17
  use_save(original);
  click(PORTRAIT_XY[0][0] + 20, PORTRAIT_XY[0][1] + 20);
  enter_number(K_LEFT_BOX_X, K_GOLD_Y, "4000");
  enter_number(K_LEFT_BOX_X, K_STRENGTH_Y, "21");
  enter_number(K_LEFT_BOX_X, K_CHARISMA_Y, "22");
  enter_number(K_LEFT_BOX_X, K_HONOR_Y, "23");
  enter_number(K_LEFT_BOX_X, K_LUCK_Y, "24");
  enter_number(K_RIGHT_BOX_X, K_KNIGHTS_Y, "3");
  enter_number(K_RIGHT_BOX_X, K_CATAPULTS_Y, "65535");
  click(K_LOCATION_STEP_X, K_LOCATION_DOWN_Y);   // on to "Darth."
  click(K_LOCATION_STEP_X, K_LOCATION_DOWN_Y);   // and no further
  click(K_OK_X, K_OK_Y);
  key("esc");
  ASSERT_EQ(run().status, 0);

  Bytes expected = original;
  const int saved[][2] = {{12, 21}, {14, 22}, {16, 23}, {18, 24}, {20, 4000}, {22, 17}};
  for (const auto& [offset, value] : saved) {
    put_word(expected, 44 + size_t(offset), value);
    put_word(expected, 72 + size_t(offset), value);
  }
  put_word(expected, 72 + 0, 3);
  put_word(expected, 72 + 6, -1);
  put_word(expected, 72 + 10, word_at(original, 44 + 10));
  EXPECT_EQ(differences(save(), expected), "");
}

// ---- Saves the file can't take ------------------------------------------------------------

TEST_F(Editor, SaveIntoAShortFileWritesNothingAndSaysSo) {
  Bytes original = distinct_bytes(700);   // both knights and the first copies, not the second
  use_save(original);
  auto [x, y] = territory_point(17);
  click(x, y);
  enter_number(T_PEASANTS_X, T_PEASANTS_Y, "5");
  click(T_OK_X, T_OK_Y);
  move(EXIT_X, EXIT_Y);
  snap("short.png");
  click(PORTRAIT_XY[4][0] + 20, PORTRAIT_XY[4][1] + 20);
  enter_number(K_LEFT_BOX_X, K_GOLD_Y, "5");
  click(K_OK_X, K_OK_Y);   // knight 5 fits: this one is saved
  key("esc");
  ASSERT_EQ(run().status, 0);
  EXPECT_TRUE(status_shows(load_shot(at("short.png")), "Save file too short - nothing written..."));
  Bytes expected = original;
  put_word(expected, 44 + 28 * 5 + 20, 5);
  EXPECT_EQ(differences(save(), expected), "");
}

// ---- The backup ------------------------------------------------------------------------

class Backup : public Editor {
 protected:
  static constexpr uid_t NOBODY = 65534;

  // A territory's peasants and knight 5's gold, each accepted with OK.
  void accept_two_edits(const std::string& peasants, const std::string& gold) {
    auto [x, y] = territory_point(3);
    click(x, y);
    enter_number(T_PEASANTS_X, T_PEASANTS_Y, peasants);
    click(T_OK_X, T_OK_Y);
    click(PORTRAIT_XY[4][0] + 20, PORTRAIT_XY[4][1] + 20);
    enter_number(K_LEFT_BOX_X, K_GOLD_Y, gold);
    click(K_OK_X, K_OK_Y);
    key("esc");
  }
};

TEST_F(Backup, HoldsTheSaveAsItWasBeforeEachRunThatWritesIt) {
  const fs::path backup = at("GAME.SAV.bak");
  use_save(distinct_bytes(1024));
  accept_two_edits("11", "1100");
  ASSERT_EQ(run({}, {}, {"--no-backup", "GAME.SAV"}).status, 0);
  EXPECT_FALSE(fs::exists(backup));
  Bytes before_first = save();
  EXPECT_NE(differences(before_first, distinct_bytes(1024)), "");

  accept_two_edits("22", "2200");
  ASSERT_EQ(run().status, 0);
  Bytes before_second = save();
  EXPECT_EQ(differences(plimtest::read_file(backup), before_first), "");
  EXPECT_EQ(word_at(before_second, 240 + 16 * 3 + 4), 22);
  EXPECT_EQ(word_at(before_second, 44 + 28 * 5 + 20), 2200);

  // A run that accepts nothing leaves the backup alone; the next that writes replaces it.
  key("esc");
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(differences(plimtest::read_file(backup), before_first), "");
  accept_two_edits("33", "3300");
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(differences(plimtest::read_file(backup), before_second), "");
  EXPECT_EQ(word_at(save(), 240 + 16 * 3 + 4), 33);
}

TEST_F(Backup, ThatCannotBeMadeWritesNothingAndSaysSo) {
  struct Case {
    const char* name;
    void (*arrange)(const fs::path& saves);
    std::vector<std::string> runner;
    bool needs_permissions;   // root writes into any folder, so a root test runs it as nobody
    const char* reason;       // on standard error, beside the status line
  } cases[] = {
      {"folder without write permission",
       [](const fs::path& saves) {
         fs::permissions(saves, fs::perms::owner_read | fs::perms::owner_exec);
       },
       {}, true, "it is read-only, or its folder is"},
      {"a folder where the backup goes", [](const fs::path& saves) { fs::create_directory(saves / "GAME.SAV.bak"); },
       {}, false, "a folder stands at its place"},
      {"a link where the backup goes",
       [](const fs::path& saves) { fs::create_symlink("elsewhere", saves / "GAME.SAV.bak"); }, {}, false,
       "a symbolic link stands at its place"},
      {"a read-only backup from before",
       [](const fs::path& saves) {
         plimtest::write_file(saves / "GAME.SAV.bak", "old backup");
         fs::permissions(saves / "GAME.SAV.bak", fs::perms::owner_read);
       },
       {}, false, "it is read-only"},
      {"a full disk", [](const fs::path&) {}, {"--write-fault", "write:1:enospc"}, false, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    as_user.clear();
    if (c.needs_permissions && geteuid() == 0) {
      std::string setpriv = plimtest::find_in_path("setpriv");
      if (setpriv.empty()) {
        ADD_FAILURE() << "a root test needs setpriv to run the editor as nobody";
        continue;
      }
      as_user = {setpriv, "--reuid=" + std::to_string(NOBODY), "--regid=" + std::to_string(NOBODY),
                 "--clear-groups"};
    }
    const fs::path saves = at(std::string("saves-") + std::to_string(&c - cases));
    fs::create_directory(saves);
    Bytes original = distinct_bytes(1024);
    ASSERT_TRUE(plimtest::write_file(saves / "GAME.SAV", original));
    // Everything the run reads and writes, the data, the saves and the frames, becomes nobody's.
    if (!as_user.empty()) {
      ASSERT_EQ(lchown(dir.path().c_str(), NOBODY, NOBODY), 0);
      for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        ASSERT_EQ(lchown(e.path().c_str(), NOBODY, NOBODY), 0) << e.path();
    }
    c.arrange(saves);
    std::vector<std::string> before;
    for (const auto& e : fs::directory_iterator(saves)) before.push_back(e.path().filename().string());

    auto [x, y] = territory_point(3);
    click(x, y);
    enter_number(T_PEASANTS_X, T_PEASANTS_Y, "5");
    click(T_OK_X, T_OK_Y);
    move(EXIT_X, EXIT_Y);
    snap("refused.png");
    key("esc");
    plimtest::RunResult r = run({}, c.runner, {(saves / "GAME.SAV").string()});
    fs::permissions(saves, fs::perms::owner_all);

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(status_shows(load_shot(at("refused.png")), "Can't back up save - nothing written..."));
    EXPECT_NE(r.err.find("plimedit: can't back up the save to " + (saves / "GAME.SAV.bak").string() + ": " + c.reason),
              std::string::npos)
        << r.err;
    EXPECT_EQ(differences(plimtest::read_file(saves / "GAME.SAV"), original), "");
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(saves)) after.push_back(e.path().filename().string());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);   // no backup, and no temporary file left behind
  }
}

// Another program replaces the save (a copy renamed over it, as a sync tool
// does) or deletes it while its dialog is open: OK writes into neither the
// old file nor the new one, and says the change is lost.
TEST_F(Editor, SaveReplacedOrDeletedWhileOpenGetsNoWriteAndSaysSo) {
  const Bytes original = distinct_bytes(1024), newer = plausible_save();
  for (bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced" : "deleted");
    script.str("");
    use_save(original);
    plimtest::write_file(dir / "NEW.SAV", newer);
    auto [x, y] = territory_point(6);
    click(x, y);
    enter_number(T_PEASANTS_X, T_PEASANTS_Y, "5");
    script << (replaced ? "rename NEW.SAV GAME.SAV\n" : "remove GAME.SAV\n");
    click(T_OK_X, T_OK_Y);
    move(EXIT_X, EXIT_Y);
    snap("lost.png");
    key("esc");
    plimtest::RunResult r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(status_shows(load_shot(at("lost.png")), "Error writing save file - changes may be lost..."));
    if (replaced) {
      EXPECT_EQ(differences(save(), newer), "");
    } else {
      EXPECT_FALSE(fs::exists(dir / "GAME.SAV"));
    }
  }
}

// A write fault in the middle of OK, after a territory's first copy or knight
// 1's slot 0 has been written (the second write the OK makes): the record keeps its bytes as read, and the
// status line says the change is lost.
TEST_F(Editor, FailedSecondWriteLeavesTheRecordAsReadAndSaysSo) {
  const Bytes original = distinct_bytes(1024);
  for (bool knight : {false, true})
    for (const char* fault : {"write:2:eio", "write:2:short"}) {
      SCOPED_TRACE(std::string(knight ? "knight 1, " : "territory, ") + fault);
      script.str("");
      use_save(original);
      if (knight) {
        click(PORTRAIT_XY[0][0] + 20, PORTRAIT_XY[0][1] + 20);
        enter_number(K_LEFT_BOX_X, K_STRENGTH_Y, "99");
        script << "fault " << fault << "\n";
        click(K_OK_X, K_OK_Y);
      } else {
        auto [x, y] = territory_point(9);
        click(x, y);
        enter_number(T_PEASANTS_X, T_PEASANTS_Y, "99");
        script << "fault " << fault << "\n";
        click(T_OK_X, T_OK_Y);
      }
      move(EXIT_X, EXIT_Y);
      snap("failed.png");
      key("esc");
      // Without the backup, whose writes would come first.
      plimtest::RunResult r = run({}, {}, {"--no-backup", "GAME.SAV"});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(status_shows(load_shot(at("failed.png")), "Error writing save file - changes may be lost..."));
      EXPECT_EQ(differences(save(), original), "");
    }
}

// Every write past byte 6 failing: territory 0's first copy takes six bytes,
// the peasants among them, and cannot be put back. The status line keeps its
// words; standard error says the record may be damaged, as plimtool does.
TEST_F(Editor, APutBackThatFailsTooIsToldOnStandardError) {
  const Bytes original = distinct_bytes(1024);
  use_save(original);
  auto [x, y] = territory_point(0);
  click(x, y);
  enter_number(T_PEASANTS_X, T_PEASANTS_Y, "99");
  click(T_OK_X, T_OK_Y);
  move(EXIT_X, EXIT_Y);
  snap("damaged.png");
  key("esc");
  plimtest::RunResult r = run({}, {"--write-fault", "bytes:6:eio"}, {"--no-backup", "GAME.SAV"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(status_shows(load_shot(at("damaged.png")), "Error writing save file - changes may be lost..."));
  EXPECT_NE(r.err.find("plimedit: GAME.SAV: territory bennevis may be damaged: a write failed part of the way and "
                       "putting the record back failed too; restore the save from its backup GAME.SAV.bak\n"),
            std::string::npos)
      << r.err;
  Bytes half = original;
  put_word(half, 240 + 4, 99);
  EXPECT_EQ(differences(save(), half), "");
}

// Two programs on one save: territory 0's dialog is open when plimtool saves
// knights=77 into it (its bytes, put in by the runner's write steps as the
// other program's save lands). OK then writes nothing and says so, and the
// next opening shows the other program's value.
TEST_F(Editor, OkAfterAnotherProgramSavedTheRecordWritesNothingAndSaysSo) {
  const Bytes original = plausible_save();
  ASSERT_TRUE(plimtest::write_file(at("OTHER.SAV"), original));
  plimtest::RunResult other = plimtest::run_program(
      PLIMTOOL_EXE, {"set", "--no-backup", "OTHER.SAV", "territory.0.knights=77"}, dir.path());
  ASSERT_EQ(other.status, 0) << other.err;
  const Bytes changed = plimtest::read_file(at("OTHER.SAV"));
  ASSERT_NE(differences(changed, original), "");

  use_save(original);
  auto [x, y] = territory_point(0);
  click(x, y);
  enter_number(T_PEASANTS_X, T_PEASANTS_Y, "5");
  static const char hex[] = "0123456789abcdef";
  for (size_t i = 0; i < changed.size(); ++i)
    if (changed[i] != original[i])
      script << "write GAME.SAV " << i << " " << hex[uint8_t(changed[i]) >> 4] << hex[uint8_t(changed[i]) & 15]
             << "\n";
  click(T_OK_X, T_OK_Y);
  move(EXIT_X, EXIT_Y);
  snap("changed.png");
  click(x, y);
  move(5, 5);
  snap("again.png");
  key("esc");
  key("esc");
  plimtest::RunResult r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(status_shows(load_shot(at("changed.png")), "Save changed on disk - not written..."));
  EXPECT_EQ(differences(save(), changed), "");
  // The knights box, at (+180, +5) below the title bar, shows 77.
  constexpr int BOX_X = 47 + 180, BOX_Y = 64 + TITLE_BAR_HEIGHT + 5;
  EXPECT_TRUE(shows_text(load_shot(at("again.png")), BOX_X + BOX_TEXT_INDENT, BOX_Y + TEXT_DROP, BOX_X + 38, "77"));
}

// Under a file size limit below the second copy (ulimit -f 1: 512 bytes) the
// write there fails; it must not end the program between the two copies.
TEST_F(Editor, FileSizeLimitFailsTheWriteInsteadOfEndingTheProgram) {
  const Bytes original = distinct_bytes(1024);
  use_save(original);
  auto [x, y] = territory_point(0);
  click(x, y);
  enter_number(T_PEASANTS_X, T_PEASANTS_Y, "42");
  click(T_OK_X, T_OK_Y);
  key("esc");
  // The runner started by a shell that sets the limit first; without the
  // backup, which the limit would refuse before any record write.
  plimtest::write_file(dir / "script.txt", script.str());
  plimtest::RunResult r = plimtest::run_program(
      "/bin/sh", {"-c", "ulimit -f 1; exec \"$0\" \"$@\"", PLIM_HEADLESS_EXE, "--script",
                  (dir / "script.txt").string(), "--", "--no-backup", "GAME.SAV"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.out.size(), CLOSING.size());
  EXPECT_EQ(r.out.substr(r.out.size() - CLOSING.size()), CLOSING) << r.out;
  EXPECT_EQ(differences(save(), original), "");
}

}  // namespace
