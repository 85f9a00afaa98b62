// The editor by keyboard alone, on the headless backend: each edit made with
// Tab, the arrows and Enter leaves the same bytes (in the save and in the
// folder) as the same edit made with the mouse; and the marks that show where
// the keys work appear only once such a key is pressed.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fenwy/fenwy.h"
#include "tests/support/bytes.h"
#include "tests/support/look.h"
#include "tests/support/pcx.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

constexpr int MAP_X = 10, MAP_Y = 31;
constexpr int DURHAM = 6, YORK = 8;

const plimtest::PcxPicture& map_picture() {
  static plimtest::PcxPicture map = plimtest::read_pcx(plimtest::source_path("plimgfx/map_x180.pcx"));
  return map;
}

bool in_territory(int t, int x, int y) {
  const plimtest::PcxPicture& map = map_picture();
  int mx = x - MAP_X, my = y - MAP_Y;
  return mx >= 0 && my >= 0 && mx < map.width && my < map.height && map.at(mx, my) == 200 + t;
}

std::string territory_click(int t) {
  const plimtest::PcxPicture& map = map_picture();
  std::vector<std::pair<int, int>> points;
  for (int y = 0; y < map.height; ++y)
    for (int x = 0; x < map.width; ++x)
      if (map.at(x, y) == 200 + t) points.push_back({MAP_X + x, MAP_Y + y});
  auto [x, y] = points[points.size() / 2];
  return "move " + std::to_string(x) + " " + std::to_string(y) + "\npress\nidle 2\nrelease\nidle 2\n";
}

std::string click(int x, int y) {
  return "move " + std::to_string(x) + " " + std::to_string(y) + "\npress\nidle 2\nrelease\nidle 2\n";
}

// Each key a step of its own, with a frame after it.
std::string keys(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& k : names) out += (k.rfind("type ", 0) == 0 ? k : "key " + k) + "\nidle 1\n";
  return out;
}
std::vector<std::string> times(int n, const std::string& k) { return std::vector<std::string>(size_t(n), k); }
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Places on the screen: the territory dialog at (47, 64), the knight dialog
// at (67, 51), the sound extractor at (85, 89).
constexpr int T_OWNER_STEP_X = 166, T_OWNER_DOWN_Y = 88;
constexpr int T_PEASANTS_X = 140, T_PEASANTS_Y = 100, T_CASTLE_X = 140, T_CASTLE_Y = 115;
constexpr int T_OK_X = 130, T_OK_Y = 154, T_CANCEL_X = 185, T_CANCEL_Y = 154;
constexpr int K_PORTRAIT_X = 205, K_PORTRAIT_Y = 114;
constexpr int K_LOCATION_STEP_X = 241, K_LOCATION_DOWN_Y = 75, K_LOCATION_UP_Y = 68;
constexpr int K_BOX_X = 130, K_STRENGTH_Y = 87, K_CHARISMA_Y = 102, K_OK_X = 130, K_OK_Y = 166;
constexpr int SOUNDS_X = 285, SOUNDS_Y = 56;
constexpr int S_LIST_STEP_X = 164, S_LIST_DOWN_Y = 113, S_EXTRACT_X = 205, S_EXTRACT_Y = 110;

// The keys that reach York, Lancelot and the Get sounds button from a main
// screen with nothing highlighted: the territories, the knights and the
// buttons follow each other in Tab's order.
const std::vector<std::string> TO_YORK = times(YORK + 1, "tab");
const std::vector<std::string> TO_LANCELOT = times(18 + 1, "tab");
const std::vector<std::string> TO_GET_SOUNDS = {"shift+tab", "backtab"};

struct Outcome {
  Bytes save;
  std::vector<std::pair<std::string, Bytes>> outputs;   // files the run made, by name
  int status = -1;
  std::string err;
};

Outcome run_editor(const Bytes& save, const std::string& script) {
  plimtest::TempDir dir;
  for (const char* folder : {"boxgfx", "plimgfx"})
    fs::copy(plimtest::source_path(folder), dir / folder, fs::copy_options::recursive);
  fs::copy(plimtest::source_path("samples/game"), dir / "game", fs::copy_options::recursive);
  plimtest::write_file(dir / "GAME.SAV", save);
  plimtest::write_file(dir / "script.txt", script + "key esc\nidle 1\n");
  plimtest::RunResult r = plimtest::run_program(
      PLIM_HEADLESS_EXE, {"--script", (dir / "script.txt").string(), "--", "--no-history", "GAME.SAV", "game"},
      dir.path(), 60);
  Outcome out{.save = plimtest::read_file(dir / "GAME.SAV"), .outputs = {}, .status = r.status, .err = r.err};
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != "GAME.SAV" && name != "script.txt" && name != "GAME.SAV.bak")
      out.outputs.push_back({name, plimtest::read_file(entry.path())});
  }
  std::sort(out.outputs.begin(), out.outputs.end());
  return out;
}

TEST(Keyboard, EditsGiveTheSameBytesAsTheSameEditsByMouse) {
  struct Case {
    const char* name;
    std::string by_keys;
    std::string by_mouse;
    bool writes = true;
  };
  const std::string empty_box = keys(times(7, "backspace"));
  const Case cases[] = {
      {"York's owner and peasants; Enter on no button is OK",
       keys(TO_YORK + std::vector<std::string>{"enter", "down", "right", "up", "down", "tab"}) + empty_box +
           keys({"type 123", "enter", "enter"}),
       territory_click(YORK) + click(T_OWNER_STEP_X, T_OWNER_DOWN_Y) + click(T_OWNER_STEP_X, T_OWNER_DOWN_Y) +
           click(T_PEASANTS_X, T_PEASANTS_Y) + empty_box + keys({"type 123", "enter"}) + click(T_OK_X, T_OK_Y)},
      {"an arrow goes to the nearest territory that way: Up from York is Durham",
       keys(TO_YORK + std::vector<std::string>{"up", "enter", "down", "enter"}),
       territory_click(DURHAM) + click(T_OWNER_STEP_X, T_OWNER_DOWN_Y) + click(T_OK_X, T_OK_Y)},
      {"Lancelot's army two territories on, then back one",
       keys(TO_LANCELOT + std::vector<std::string>{"enter", "right", "right", "left", "enter"}),
       click(K_PORTRAIT_X, K_PORTRAIT_Y) + click(K_LOCATION_STEP_X, K_LOCATION_DOWN_Y) +
           click(K_LOCATION_STEP_X, K_LOCATION_DOWN_Y) + click(K_LOCATION_STEP_X, K_LOCATION_UP_Y) +
           click(K_OK_X, K_OK_Y)},
      {"typing on a focused box adds to its text, Tab ends the entry, Shift+Tab goes back",
       keys(TO_LANCELOT + std::vector<std::string>{"enter", "tab", "tab", "tab", "type 7", "shift+tab",
                                                   "type 5", "enter", "enter"}),
       click(K_PORTRAIT_X, K_PORTRAIT_Y) + click(K_BOX_X, K_CHARISMA_Y) + keys({"type 7", "enter"}) +
           click(K_BOX_X, K_STRENGTH_Y) + keys({"type 5", "enter"}) + click(K_OK_X, K_OK_Y)},
      {"an entry opened by typing ends on a click on OK, which OK takes",
       keys(TO_YORK + std::vector<std::string>{"enter", "tab", "type 7"}) + click(T_OK_X, T_OK_Y),
       territory_click(YORK) + click(T_PEASANTS_X, T_PEASANTS_Y) + keys({"type 7"}) + click(T_OK_X, T_OK_Y)},
      {"Tab round the territory dialog to Cancel writes nothing",
       keys(TO_YORK + std::vector<std::string>{"enter", "tab", "type 9"} + times(7, "tab") + std::vector<std::string>{"enter"}),
       territory_click(YORK) + click(T_PEASANTS_X, T_PEASANTS_Y) + keys({"type 9"}) + click(T_CANCEL_X, T_CANCEL_Y),
       false},
      {"Tab wraps: from Cancel on to the owner selector",
       keys(TO_YORK + std::vector<std::string>{"enter"} + times(9, "tab") + std::vector<std::string>{"down", "enter"}),
       territory_click(YORK) + click(T_OWNER_STEP_X, T_OWNER_DOWN_Y) + click(T_OK_X, T_OK_Y)},
      {"the sound extractor: Down in its list, Enter is Extract",
       keys(TO_GET_SOUNDS + std::vector<std::string>{"enter", "down", "down", "enter", "esc"}),
       click(SOUNDS_X, SOUNDS_Y) + click(S_LIST_STEP_X, S_LIST_DOWN_Y) + click(S_LIST_STEP_X, S_LIST_DOWN_Y) +
           click(S_EXTRACT_X, S_EXTRACT_Y) + keys({"esc"}),
       false},
  };
  // York owned by Lancelot, Lancelot's army in London: values the selectors
  // show, so that each step counts.
  Bytes original = plimtest::distinct_bytes(1024);
  for (size_t at : {240 + 16 * YORK + 2, 640 + 16 * YORK + 2}) plimtest::put_word(original, at, 1);
  plimtest::put_word(original, 72 + 22, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome by_keys = run_editor(original, c.by_keys);
    Outcome by_mouse = run_editor(original, c.by_mouse);
    ASSERT_EQ(by_keys.status, 0) << by_keys.err;
    ASSERT_EQ(by_mouse.status, 0) << by_mouse.err;
    EXPECT_EQ(plimtest::differences(by_keys.save, by_mouse.save), "");
    EXPECT_EQ(by_keys.outputs, by_mouse.outputs);
    EXPECT_EQ(by_keys.save != original, c.writes);
  }
}

// The frame of a run's snap, taken after the script's steps so far.
plimtest::Screen snap_after(const std::string& steps) {
  plimtest::TempDir dir;
  for (const char* folder : {"boxgfx", "plimgfx"})
    fs::copy(plimtest::source_path(folder), dir / folder, fs::copy_options::recursive);
  plimtest::write_file(dir / "GAME.SAV", plimtest::distinct_bytes(1024));
  plimtest::write_file(dir / "script.txt",
                       "move 200 40\n" + steps + "idle 2\nsnap " + (dir / "shot.png").string() + "\nkey esc\nkey esc\n");
  plimtest::RunResult r = plimtest::run_program(
      PLIM_HEADLESS_EXE, {"--script", (dir / "script.txt").string(), "--", "--no-history", "GAME.SAV"}, dir.path(), 60);
  EXPECT_EQ(r.status, 0) << r.err;
  return plimtest::read_screen(dir / "shot.png");
}

TEST(Keyboard, MarksShowWhereTheKeysWorkOnceOneIsPressed) {
  plimtest::Screen plain = snap_after("");
  plimtest::Screen york = snap_after(keys(TO_YORK));
  ASSERT_TRUE(plain.ok() && york.ok());
  // York's outline, lit, and its name on the status line as the hover gives it;
  // nothing else on the screen changes.
  int lit = 0;
  for (int y = 0; y < STATUS_TOP; ++y)
    for (int x = 0; x < 320; ++x) {
      if (plain.at(x, y) == york.at(x, y)) continue;
      EXPECT_TRUE(in_territory(YORK, x, y) && york.at(x, y) == plimtest::LIGHT_RGB) << x << "," << y;
      ++lit;
    }
  EXPECT_GT(lit, 20);
  EXPECT_TRUE(plimtest::shows_text(york, TEXT_INDENT, STATUS_TOP + TEXT_DROP, 318, "York"));

  // Lancelot's portrait framed in ink, one pixel outside it.
  plimtest::Screen lancelot = snap_after(keys(TO_LANCELOT));
  EXPECT_TRUE(plimtest::shows_area(lancelot, 184, 93, 184, 120, plimtest::INK_RGB));
  EXPECT_TRUE(plimtest::shows_text(lancelot, TEXT_INDENT, STATUS_TOP + TEXT_DROP, 318, "Lancelot"));

  // In the territory dialog, opened by mouse: no frame until Tab, then one
  // round the peasants box (117, 95) - (171, 105).
  plimtest::Screen opened = snap_after(territory_click(YORK));
  plimtest::Screen tabbed = snap_after(territory_click(YORK) + keys({"tab"}));
  EXPECT_TRUE(plimtest::shows_area(opened, 116, 94, 172, 94, plimtest::FACE_RGB));
  EXPECT_TRUE(plimtest::shows_area(tabbed, 116, 94, 172, 94, plimtest::INK_RGB));
  EXPECT_TRUE(plimtest::shows_area(tabbed, 116, 106, 172, 106, plimtest::INK_RGB));
  EXPECT_TRUE(plimtest::shows_area(tabbed, 116, 94, 116, 106, plimtest::INK_RGB));
}

}  // namespace
