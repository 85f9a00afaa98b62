// What the SDL backend sends to a real window, on an X server of the test's
// own (Xvfb), through both ways of sending (changed rectangles through the
// window surface, and whole frames through a texture): a loop that flips
// unchanged pages sends only the frames that differ yet keeps the display's
// pace; a changed pixel or DAC register is in the window two refreshes later,
// from a flipping loop and from one that only polls; after a resize and the
// full-screen switch the whole view is right (the switch under a small window
// manager, jwm, as a desktop has one), and the program still ends cleanly
// when the window manager has left before it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/backends/sdl/host_sdl.h"
#include "platform/pc/modex.h"
#include "platform/pc/vga.h"
#include "tests/platform/window_pattern.h"
#include "tests/support/testsupport.h"
#include "tests/support/xserver.h"

namespace {

using namespace std::chrono_literals;

// The probe's picture as the test expects it: pattern pixels and DAC.
struct Screen {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(MODEX_SCREEN_WIDTH * MODEX_SCREEN_HEIGHT);
  std::vector<uint8_t> dac = std::vector<uint8_t>(768);

  Screen() {
    for (int y = 0; y < MODEX_SCREEN_HEIGHT; ++y)
      for (int x = 0; x < MODEX_SCREEN_WIDTH; ++x) pixels[y * MODEX_SCREEN_WIDTH + x] = window_pattern::colour(x, y);
    vga::default_palette(dac.data());
    for (int i = 0; i < 3; ++i) dac[3 * window_pattern::RELOADED + i] = window_pattern::RELOADED_RGB6[i];
  }
  const uint8_t* rgb6(int x, int y) const { return &dac[3 * pixels[y * MODEX_SCREEN_WIDTH + x]]; }
};

// How many window pixels differ from the screen letterboxed into w x h. With
// slack 1 a view pixel may show either neighbour of the source pixel under
// its centre, as scalers round differently at a fitted scale.
int wrong_pixels(const Screen& screen, const std::vector<uint8_t>& rgb, int w, int h, int slack) {
  host_sdl::View v = host_sdl::letterbox(w, h);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* got = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      bool inside = x >= v.x && x < v.x + v.w && y >= v.y && y < v.y + v.h;
      bool right = false;
      if (!inside) {
        right = got[0] == 0 && got[1] == 0 && got[2] == 0;
      } else {
        int sx = (2 * (x - v.x) + 1) * MODEX_SCREEN_WIDTH / (2 * v.w);
        int sy = (2 * (y - v.y) + 1) * MODEX_SCREEN_HEIGHT / (2 * v.h);
        for (int dy = -slack; dy <= slack && !right; ++dy)
          for (int dx = -slack; dx <= slack && !right; ++dx) {
            int cx = std::clamp(sx + dx, 0, MODEX_SCREEN_WIDTH - 1);
            int cy = std::clamp(sy + dy, 0, MODEX_SCREEN_HEIGHT - 1);
            const uint8_t* c = screen.rgb6(cx, cy);
            right = got[0] == vga::to_8bit(c[0]) && got[1] == vga::to_8bit(c[1]) &&
                    got[2] == vga::to_8bit(c[2]);
          }
      }
      if (!right) ++wrong;
    }
  return wrong;
}

class WindowFrames : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string xvfb = plimtest::find_in_path("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    xdotool = plimtest::find_in_path("xdotool");
    import = plimtest::find_in_path("import");
    ASSERT_FALSE(xdotool.empty()) << "xdotool is needed beside Xvfb";
    ASSERT_FALSE(import.empty()) << "ImageMagick's import is needed beside Xvfb";
    int display = plimtest::start_xvfb(xvfb, &server);
    ASSERT_GE(display, 0) << "Xvfb did not start";
    env = {"DISPLAY=:" + std::to_string(display)};

    int commands[2], answers[2];
    ASSERT_EQ(pipe2(commands, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(answers, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, commands[0], 0);
    posix_spawn_file_actions_adddup2(&actions, answers[1], 1);
    // The X and D-Bus libraries under SDL keep blocks to the end of the
    // process that are not ours; the probe alone runs without leak checking.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> probe_env = env;
    probe_env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
    probe_env.push_back(std::string("PLIM_PRESENT=") + GetParam());
    bool started = plimtest::spawn(&probe, {PLIM_FRAMES_PROBE}, probe_env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(commands[0]);
    close(answers[1]);
    to_probe = commands[1];
    from_probe = answers[0];
    ASSERT_TRUE(started);

    plimtest::RunResult search = plimtest::run_program(
        xdotool, {"search", "--sync", "--onlyvisible", "--pid", std::to_string(probe.pid)}, dir.path(), 20, env);
    window = search.out.substr(0, search.out.find('\n'));
    ASSERT_FALSE(window.empty()) << "no window: " << search.err;
    // Scale 2 on the 1024 x 768 screen, once the first frame is there.
    ASSERT_TRUE(plimtest::eventually([&] { return shows(screen, 640, 480, 0); }, 10s, 100ms))
        << "the first frame is not in the window";
  }

  void TearDown() override {
    if (to_probe >= 0) close(to_probe);
    if (from_probe >= 0) close(from_probe);
    if (probe.pid > 0) {
      kill(probe.pid, SIGTERM);
      EXPECT_EQ(probe.wait_for(10s), 0);
    }
  }

  // Sends a command line and returns the answer (empty after 10 s without one).
  std::string ask(const std::string& command) {
    std::string line = command + "\n";
    if (write(to_probe, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    auto end = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      size_t newline = replies.find('\n');
      if (newline != std::string::npos) {
        std::string answer = replies.substr(0, newline);
        replies.erase(0, newline + 1);
        return answer;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{from_probe, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
      char buffer[256];
      ssize_t n = read(from_probe, buffer, sizeof buffer);
      if (n <= 0) return {};
      replies.append(buffer, static_cast<size_t>(n));
    }
  }

  // Presents and retraces so far, and when, on the probe's clock.
  struct Count {
    long presents = -1, retraces = -1;
    long long micros = -1;
  };
  Count count() {
    std::istringstream words(ask("count"));
    std::string presents_word, retraces_word, micros_word;
    Count c;
    words >> presents_word >> c.presents >> retraces_word >> c.retraces >> micros_word >> c.micros;
    return c;
  }

  bool capture(std::vector<uint8_t>* rgb, int* w, int* h) {
    return plimtest::capture_window(import, window, dir / "shot.png", env, rgb, w, h);
  }

  // True when the window is w x h and shows the screen (within slack).
  bool shows(const Screen& expected, int w, int h, int slack) {
    std::vector<uint8_t> rgb;
    int got_w = 0, got_h = 0;
    last_wrong = -1;
    if (!capture(&rgb, &got_w, &got_h) || got_w != w || got_h != h) return false;
    last_wrong = wrong_pixels(expected, rgb, w, h, slack);
    return last_wrong == 0;
  }

  bool xdo(const std::vector<std::string>& words) {
    return plimtest::run_program(xdotool, words, dir.path(), 20, env).status == 0;
  }

  plimtest::TempDir dir;
  plimtest::Child server, probe;
  std::vector<std::string> env;
  std::string xdotool, import, window, replies;
  int to_probe = -1, from_probe = -1;
  int last_wrong = -1;
  Screen screen;
};

TEST_P(WindowFrames, FlippingUnchangedPagesSendsOnlyWhatChangesAtTheDisplaysPace) {
  // The edit box's loop: a flip every pass, a cursor blinking every 20 flips.
  constexpr long BLINK_PASSES = 20;
  constexpr double REFRESHES_A_SECOND = 60;
  constexpr int SPANS = 5;
  ASSERT_EQ(ask("blink on"), "ok");
  // Rates are of the probe's own time between two counts, however late the
  // test itself wakes. A busy machine can make the loop miss refreshes, never
  // add any: every span must keep to one retrace a refresh (a loop that does
  // not wait for the refresh has hundreds), and one span of the few must keep
  // the pace (a loop that waits for two refreshes a flip has none).
  bool kept_pace = false;
  Count before = count();
  ASSERT_GE(before.micros, 0) << "no count from the probe";
  for (int span = 0; span < SPANS && !kept_pace; ++span) {
    std::this_thread::sleep_for(1s);
    Count after = count();
    ASSERT_GE(after.micros, 0) << "no count from the probe";
    double refreshes = static_cast<double>(after.micros - before.micros) * 1e-6 * REFRESHES_A_SECOND;
    long presents = after.presents - before.presents, retraces = after.retraces - before.retraces;
    SCOPED_TRACE(std::to_string(presents) + " presents, " + std::to_string(retraces) + " retraces in " +
                 std::to_string(refreshes) + " refreshes");
    EXPECT_LE(retraces, refreshes * 1.1 + 2);
    // Only the blinks are sent, each of them (a whole frame every flip would
    // be one a retrace).
    EXPECT_GE(presents, retraces / BLINK_PASSES - 1);
    EXPECT_LE(presents, retraces / BLINK_PASSES + 2);
    kept_pace = retraces >= refreshes * 0.75;
    before = after;
  }
  EXPECT_TRUE(kept_pace) << "no span of " << SPANS << " had a retrace for three refreshes in four";
}

TEST_P(WindowFrames, ChangesAreInTheWindowTwoRefreshesLater) {
  struct Case {
    const char* loop;
    const char* command;
    int x, y, colour;      // the pixel that changes, or x < 0
    int reg, r, g, b;      // the DAC register that changes, or reg < 0
  };
  const Case cases[] = {
      {"flip", "set 100 50 4", 100, 50, 4, -1, 0, 0, 0},
      {"flip", "dac 47 10 20 30", -1, 0, 0, 47, 10, 20, 30},
      {"still", "set 319 239 15", 319, 239, 15, -1, 0, 0, 0},
      {"still", "dac 4 63 63 0", -1, 0, 0, 4, 63, 63, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.loop) + ": " + c.command);
    ASSERT_EQ(ask(c.loop), "ok");
    if (c.x >= 0) screen.pixels[c.y * MODEX_SCREEN_WIDTH + c.x] = static_cast<uint8_t>(c.colour);
    if (c.reg >= 0) {
      screen.dac[3 * c.reg] = static_cast<uint8_t>(c.r);
      screen.dac[3 * c.reg + 1] = static_cast<uint8_t>(c.g);
      screen.dac[3 * c.reg + 2] = static_cast<uint8_t>(c.b);
    }
    ASSERT_EQ(ask(c.command), "ok");
    // The probe now does nothing until the next command: what is in the
    // window is what it sent within the two refreshes.
    EXPECT_TRUE(shows(screen, 640, 480, 0)) << last_wrong << " pixels wrong";
  }
}

TEST_P(WindowFrames, AfterAResizeAndTheFullScreenSwitchTheWholeViewIsRight) {
  // The loop that only polls, so that only the repaint can put the view right.
  ASSERT_EQ(ask("still"), "ok");
  ASSERT_TRUE(xdo({"windowsize", window, "700", "400"}));
  EXPECT_TRUE(plimtest::eventually([&] { return shows(screen, 700, 400, 1); }, 10s, 100ms))
      << "after a resize to 700 x 400: " << last_wrong << " pixels wrong";

  // The switch is the window manager's to carry out; a small one joins now,
  // and the switch is asked for once it has taken the window on (it gives the
  // window its WM_STATE), since a request before that would go unheard.
  std::string jwm = plimtest::find_in_path("jwm");
  std::string xprop = plimtest::find_in_path("xprop");
  ASSERT_FALSE(jwm.empty()) << "jwm is needed for the full-screen switch";
  ASSERT_FALSE(xprop.empty()) << "xprop is needed beside jwm";
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  plimtest::Child manager;
  bool managed = plimtest::spawn(&manager, {jwm}, env, &quiet);
  posix_spawn_file_actions_destroy(&quiet);
  ASSERT_TRUE(managed);
  ASSERT_TRUE(plimtest::eventually(
      [&] {
        plimtest::RunResult state = plimtest::run_program(xprop, {"-id", window, "WM_STATE"}, dir.path(), 20, env);
        return state.status == 0 && state.out.find("window state: Normal") != std::string::npos;
      },
      10s, 100ms))
      << "the window manager did not take the window on";
  ASSERT_TRUE(xdo({"mousemove", "--window", window, "10", "10"}));
  ASSERT_TRUE(xdo({"key", "--window", window, "alt+Return"}));
  EXPECT_TRUE(plimtest::eventually([&] { return shows(screen, 1024, 768, 1); }, 10s, 100ms))
      << "in full screen: " << last_wrong << " pixels wrong";
  ASSERT_TRUE(xdo({"key", "--window", window, "alt+Return"}));
  EXPECT_TRUE(plimtest::eventually([&] { return shows(screen, 700, 400, 1); }, 10s, 100ms))
      << "back from full screen: " << last_wrong << " pixels wrong";

  // The window manager goes first, as when a session ends: its leaving hands
  // the window back to the root, and the program, ended straight after in the
  // midst of those events, must still close its window cleanly (TearDown
  // expects status 0).
  manager.stop(SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowFrames, ::testing::Values("surface", "texture"));

}  // namespace
