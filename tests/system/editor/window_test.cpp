// The real program in a real window: plimedit on the SDL backend, on an X
// server of the test's own (Xvfb), worked with xdotool as a user would. It
// opens a territory, types a number into the peasants box, accepts with OK
// and leaves with Exit; the save file must then hold the number in both of
// the territory's copies and nothing else changed, and the window must show
// the same main screen as the headless golden frame, and carry the installed
// icon.
#include <fcntl.h>
#include <signal.h>
#include <png.h>
#include <spawn.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/bytes.h"
#include "tests/support/pcx.h"
#include "tests/support/testsupport.h"
#include "tests/support/xserver.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The map's first pixel in territory t's colour, as a screen point.
std::pair<int, int> territory_point(int t) {
  plimtest::PcxPicture map = plimtest::read_pcx(plimtest::source_path("plimgfx/map_x180.pcx"));
  std::vector<std::pair<int, int>> points;
  for (int y = 0; y < map.height; ++y)
    for (int x = 0; x < map.width; ++x)
      if (map.at(x, y) == 200 + t) points.push_back({10 + x, 31 + y});
  return points.empty() ? std::pair{-1, -1} : points[points.size() / 2];
}

class RealWindow : public ::testing::Test {
 protected:
  // Runs xdotool with the given words; true when it succeeded.
  bool xdotool(const std::vector<std::string>& words) {
    plimtest::RunResult r = plimtest::run_program(xdotool_exe, words, dir.path(), 20, env);
    return r.status == 0;
  }
  // The window is the screen at scale 2: a screen pixel's centre.
  bool move(int x, int y) {
    return xdotool({"mousemove", "--window", window, std::to_string(2 * x + 1), std::to_string(2 * y + 1)});
  }
  // Held for a moment, as a hand holds it.
  bool click(int x, int y) {
    bool ok = move(x, y) && xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(150ms);
    ok = xdotool({"mouseup", "1"}) && ok;
    std::this_thread::sleep_for(150ms);
    return ok;
  }
  bool capture(std::vector<uint8_t>* rgb) {
    int w = 0, h = 0;
    return plimtest::capture_window(import_exe, window, dir / "shot.png", env, rgb, &w, &h) &&
           w == 640 && h == 480;
  }

  // Xvfb and the tools, the program's folder with a save of distinct bytes,
  // and the program in its window; false (with the test skipped or failed)
  // when any of it is missing.
  // save and title: another file to open (written beside GAME.SAV with its
  // bytes) and the title its window must carry.
  bool start_editor(const std::string& save = "GAME.SAV",
                    const std::string& title = "^GAME\\.SAV - PLIM Save Game Editor$",
                    const std::string& bytes = {}) {
    std::string xvfb = plimtest::find_in_path("Xvfb");
    if (xvfb.empty()) {
      skipped = true;
      return false;
    }
    xdotool_exe = plimtest::find_in_path("xdotool");
    import_exe = plimtest::find_in_path("import");
    EXPECT_FALSE(xdotool_exe.empty()) << "xdotool is needed beside Xvfb";
    EXPECT_FALSE(import_exe.empty()) << "ImageMagick's import is needed beside Xvfb";
    if (xdotool_exe.empty() || import_exe.empty()) return false;

    for (const char* folder : {"boxgfx", "plimgfx"})
      fs::copy(plimtest::source_path(folder), dir / folder, fs::copy_options::recursive);
    original.assign(1024, 0);
    for (size_t i = 0; i < original.size(); ++i) original[i] = char(uint8_t(i * 73 + 17));
    if (!plimtest::write_file(dir / "GAME.SAV", original)) return false;
    if (!bytes.empty() && !plimtest::write_file(dir / save, bytes)) return false;

    int display = plimtest::start_xvfb(xvfb, &server);
    EXPECT_GE(display, 0) << "Xvfb did not start";
    if (display < 0) return false;
    env = {"DISPLAY=:" + std::to_string(display)};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    // In a sanitizer build the X and D-Bus client libraries under SDL leave
    // blocks behind at exit that are none of ours; the headless runs check the
    // program's own memory.
    std::vector<std::string> editor_env = env;
    const char* asan = std::getenv("ASAN_OPTIONS");
    editor_env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                         "detect_leaks=0");
    bool started = plimtest::spawn(&editor, {PLIM_SDL_EXE, save}, editor_env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_TRUE(started);
    if (!started) return false;

    plimtest::RunResult search =
        plimtest::search_window(xdotool_exe, title, dir.path(), env, &window);
    EXPECT_EQ(search.status, 0) << search.err;
    return search.status == 0;
  }

  // Whether the territory dialog's black border shows at its top-left corner,
  // once within the time given.
  bool territory_dialog_shows(bool shows, std::chrono::milliseconds within) {
    std::vector<uint8_t> got;
    return plimtest::eventually([&] {
      if (!capture(&got)) return false;
      const size_t corner = (size_t(2 * 64) * 640 + 2 * 47) * 3;
      return (got[corner] == 0 && got[corner + 1] == 0) == shows;
    }, within, 100ms);
  }

  // Opens territory t's dialog and waits for its black border.
  // The sample save after territory t's dialog wrote KNIGHTS: both copies
  // hold the first copy's words with the knights changed.
  std::string with_knights(int t, int16_t knights) const {
    std::string expected = original;
    for (size_t base : {240u + 16 * t, 640u + 16 * t}) {
      for (int i = 0; i < 16; ++i) expected[base + i] = original[240 + 16 * t + i];
      plimtest::put_word(expected, base + 4, knights);
    }
    return expected;
  }

  bool open_territory(int t) {
    auto [tx, ty] = territory_point(t);
    return tx >= 0 && click(tx, ty) && territory_dialog_shows(true, 10s);
  }

  plimtest::TempDir dir;
  std::vector<std::string> env;
  std::string window, xdotool_exe, import_exe;
  std::string original;
  bool skipped = false;
  plimtest::Child server, editor;   // the editor ends first
};

TEST_F(RealWindow, EditATerritoryWithMouseAndKeysThenExit) {
  if (!start_editor()) {
    if (skipped) GTEST_SKIP() << "Xvfb is not installed";
    return;
  }

  // The main screen, with the pointer where the golden frame has it.
  std::vector<uint8_t> golden;
  int gw = 0, gh = 0;
  ASSERT_TRUE(plimtest::read_png_rgb(plimtest::source_path("tests/golden/editor/main_screen.png").string(),
                                     &golden, &gw, &gh));
  ASSERT_EQ(gw, 320);
  ASSERT_EQ(gh, 240);
  std::vector<uint8_t> want(640 * 480 * 3);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      for (int i = 0; i < 3; ++i) want[(size_t(y) * 640 + x) * 3 + i] = golden[(size_t(y / 2) * 320 + x / 2) * 3 + i];
  std::vector<uint8_t> got;
  ASSERT_TRUE(move(200, 40));
  bool same = plimtest::eventually([&] { return capture(&got) && got == want; }, 10s, 100ms);
  if (!same) {
    plimtest::write_png_rgb((dir / "want.png").string(), want.data(), 640, 480);
    dir.keep();
    ADD_FAILURE() << "the window differs from the golden main screen; see " << dir.path();
  }

  // Harwich, its peasants box, a number, Enter, OK, then Exit.
  const int t = 12;
  ASSERT_TRUE(open_territory(t)) << "the territory dialog did not open";
  ASSERT_TRUE(click(140, 100));
  std::vector<std::string> keys = {"key", "--delay", "60"};
  for (int i = 0; i < 7; ++i) keys.push_back("BackSpace");
  ASSERT_TRUE(xdotool(keys));
  ASSERT_TRUE(xdotool({"type", "--delay", "60", "1234"}));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(click(130, 154));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(click(285, 26));

  EXPECT_EQ(editor.wait_for(15s), 0) << plimtest::read_file(dir / "out.txt");
  EXPECT_EQ(plimtest::differences(plimtest::read_file(dir / "GAME.SAV"), with_knights(t, 1234)), "");
  server.stop(SIGTERM);
}

// The keyboard alone in the window: Tab and Shift+Tab as SDL gives them
// (Tab with the shift flags), Enter, typing; then the title tells the write.
TEST_F(RealWindow, KeyboardAloneEditsATerritoryAndTheTitleTellsTheWrite) {
  if (!start_editor()) {
    if (skipped) GTEST_SKIP() << "Xvfb is not installed";
    return;
  }
  // Harwich (the 13th stop), Enter; Tab to knights and back to peasants with
  // Shift+Tab; a new number; Enter ends the entry, Enter again is OK.
  const int t = 12;
  std::vector<std::string> keys = {"key", "--delay", "80"};
  for (int i = 0; i <= t; ++i) keys.push_back("Tab");
  keys.push_back("Return");
  ASSERT_TRUE(xdotool(keys));
  ASSERT_TRUE(territory_dialog_shows(true, 10s));
  keys = {"key", "--delay", "80", "Tab", "Tab", "shift+Tab"};
  for (int i = 0; i < 7; ++i) keys.push_back("BackSpace");
  ASSERT_TRUE(xdotool(keys));
  ASSERT_TRUE(xdotool({"type", "--delay", "80", "4321"}));
  ASSERT_TRUE(xdotool({"key", "--delay", "200", "Return", "Return"}));
  ASSERT_TRUE(territory_dialog_shows(false, 10s));
  std::string titled;
  plimtest::RunResult search = plimtest::search_window(
      xdotool_exe, "^GAME\\.SAV - saved [0-9][0-9]:[0-9][0-9]$", dir.path(), env, &titled);
  EXPECT_EQ(search.status, 0) << search.err;
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_EQ(editor.wait_for(15s), 0) << plimtest::read_file(dir / "out.txt");
  EXPECT_EQ(plimtest::differences(plimtest::read_file(dir / "GAME.SAV"), with_knights(t, 4321)), "");
  server.stop(SIGTERM);
}

// Ctrl+Z and Ctrl+Shift+Z from the keyboard: the same key to SDL, told apart
// by the shift flags that come with it, so the undo is redone again.
TEST_F(RealWindow, CtrlZUndoesAndCtrlShiftZRedoes) {
  if (!start_editor()) {
    if (skipped) GTEST_SKIP() << "Xvfb is not installed";
    return;
  }
  const int t = 12;
  ASSERT_TRUE(open_territory(t)) << "the territory dialog did not open";
  ASSERT_TRUE(click(140, 100));
  std::vector<std::string> keys = {"key", "--delay", "60"};
  for (int i = 0; i < 7; ++i) keys.push_back("BackSpace");
  ASSERT_TRUE(xdotool(keys));
  ASSERT_TRUE(xdotool({"type", "--delay", "60", "77"}));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(click(130, 154));
  ASSERT_TRUE(territory_dialog_shows(false, 10s));
  ASSERT_TRUE(move(200, 40));
  ASSERT_TRUE(xdotool({"key", "--delay", "200", "ctrl+z", "ctrl+shift+z", "ctrl+z", "ctrl+y", "ctrl+z",
                       "ctrl+shift+z"}));
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(click(285, 26));
  EXPECT_EQ(editor.wait_for(15s), 0) << plimtest::read_file(dir / "out.txt");

  EXPECT_EQ(plimtest::differences(plimtest::read_file(dir / "GAME.SAV"), with_knights(t, 77)), "");
  server.stop(SIGTERM);
}

// Clicks quicker than a pass of the program: xdotool's click sends the press
// and the release back to back, and a tap of 5 ms ends inside one refresh.
// Each opens the territory's dialog; Esc closes it again.
TEST_F(RealWindow, QuickClicksOpenATerritory) {
  if (!start_editor()) {
    if (skipped) GTEST_SKIP() << "Xvfb is not installed";
    return;
  }
  const std::vector<std::vector<std::string>> clicks = {
      {"click", "1"},
      {"mousedown", "1", "sleep", "0.005", "mouseup", "1"},
  };
  for (const auto& quick : clicks) {
    // After a pause, so that the program is in its longest idle wait.
    auto [tx, ty] = territory_point(5);
    ASSERT_TRUE(move(tx, ty));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(xdotool(quick)) << quick[0];
    EXPECT_TRUE(territory_dialog_shows(true, 5s)) << quick[0] << " did not open the dialog";
    ASSERT_TRUE(move(200, 40));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(territory_dialog_shows(false, 5s)) << "Esc did not close the dialog";
  }
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_EQ(editor.wait_for(15s), 0);
  EXPECT_EQ(plimtest::read_file(dir / "GAME.SAV"), original);
  server.stop(SIGTERM);
}

// The window carries the installed icon's picture (its _NET_WM_ICON, as a
// taskbar reads it): width, height, then every pixel as 0xAARRGGBB.
TEST_F(RealWindow, CarriesTheInstalledIcon) {
  if (!start_editor()) {
    if (skipped) GTEST_SKIP() << "Xvfb is not installed";
    return;
  }
  std::string xprop = plimtest::find_in_path("xprop");
  ASSERT_FALSE(xprop.empty()) << "xprop is needed beside Xvfb";
  plimtest::RunResult r = plimtest::run_program(
      xprop, {"-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"}, dir.path(), 20, env);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string head = "_NET_WM_ICON = ";
  ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out.substr(0, 200);
  std::vector<uint32_t> got;
  for (const char* p = r.out.c_str() + head.size(); *p;) {
    char* end = nullptr;
    got.push_back(uint32_t(std::strtoul(p, &end, 10)));
    if (end == p) break;
    p = end;
    while (*p == ',' || *p == ' ' || *p == '\n') ++p;
  }

  png_image icon = {};
  icon.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&icon, plimtest::source_path("dist/plimedit.png").c_str()));
  icon.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(icon));
  ASSERT_TRUE(png_image_finish_read(&icon, nullptr, rgba.data(), 0, nullptr));
  std::vector<uint32_t> want = {icon.width, icon.height};
  for (size_t i = 0; i < rgba.size(); i += 4)
    want.push_back(uint32_t(rgba[i + 3]) << 24 | uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2]);
  ASSERT_EQ(got.size(), want.size());
  size_t wrong = 0;
  for (size_t i = 0; i < want.size(); ++i) wrong += got[i] != want[i];
  EXPECT_EQ(wrong, 0u) << "of " << want.size() - 2 << " pixels";
  server.stop(SIGTERM);
}

// Once the first frame is out, the window cannot be made smaller than half
// the screen (the window's finishing touches wait for that frame).
TEST_F(RealWindow, KeepsAMinimumSizeOfHalfTheScreen) {
  if (!start_editor()) {
    if (skipped) GTEST_SKIP() << "Xvfb is not installed";
    return;
  }
  std::string xprop = plimtest::find_in_path("xprop");
  ASSERT_FALSE(xprop.empty()) << "xprop is needed beside Xvfb";
  std::string hints;
  bool set = plimtest::eventually([&] {
    plimtest::RunResult r = plimtest::run_program(xprop, {"-id", window, "WM_NORMAL_HINTS"}, dir.path(), 20, env);
    hints = r.out;
    return r.status == 0 && hints.find("minimum size: 160 by 120") != std::string::npos;
  }, 10s, 100ms);
  EXPECT_TRUE(set) << hints;
  server.stop(SIGTERM);
}

// A file that is plainly not a save says so in the window's title.
TEST_F(RealWindow, NotASaveSaysSoInTheTitle) {
  std::string tga("\x00\x01\x01\x00\x00\x00\x01\x18\x00\x00\x00\x00\x40\x01\xF0\x00\x08\x00", 18);
  tga.resize(18 + 768 + 320 * 240, '\x03');
  if (!start_editor("SAVE.TGA", "^SAVE\\.TGA - not a PLIM save\\?$", tga)) {
    if (skipped) GTEST_SKIP() << "Xvfb is not installed";
    return;
  }
  kill(editor.pid, SIGTERM);
  EXPECT_EQ(editor.wait_for(15s), 0);
  server.stop(SIGTERM);
}

// A hang-up (the terminal closed, the session ended) quits as a break does:
// the open dialog ends as a quit, the console's closing line is printed and
// the save is as it was.
TEST_F(RealWindow, HangUpQuitsAsABreakWithADialogOpen) {
  if (!start_editor()) {
    if (skipped) GTEST_SKIP() << "Xvfb is not installed";
    return;
  }
  ASSERT_TRUE(open_territory(3)) << "the territory dialog did not open";
  ASSERT_TRUE(click(140, 100));
  ASSERT_TRUE(xdotool({"type", "--delay", "60", "77"}));
  kill(editor.pid, SIGHUP);
  EXPECT_EQ(editor.wait_for(15s), 0);
  std::string out = plimtest::read_file(dir / "out.txt");
  const std::string closing = "Cleaning...Ready!\r\n";
  ASSERT_GE(out.size(), closing.size()) << out;
  EXPECT_EQ(out.substr(out.size() - closing.size()), closing);
  EXPECT_EQ(plimtest::read_file(dir / "GAME.SAV"), original);
  server.stop(SIGTERM);
}

}  // namespace
