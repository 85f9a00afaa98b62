// The SDL backend in a real window, on an X server of the test's own (Xvfb):
// the window shows the page through the DAC at its integer scale, a click
// reaches the mouse handler in driver coordinates, keys reach the keyboard,
// an idle loop sleeps, and SIGTERM ends the program as a break.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/backends/headless/host_headless.h"
#include "platform/pc/modex.h"
#include "platform/pc/vga.h"
#include "tests/platform/window_pattern.h"
#include "tests/support/testsupport.h"
#include "tests/support/xserver.h"

namespace {

using namespace std::chrono_literals;

long cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close_paren + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

// The window's expected picture at scale 2, through the mode's default DAC
// with the one register the probe reloads.
std::vector<uint8_t> expected_window() {
  headless::install();
  modex_set_mode(MODEX_320X240, 340, 260, 3);
  std::vector<uint8_t> dac(vga::dac(), vga::dac() + 768);
  for (int i = 0; i < 3; ++i) dac[3 * window_pattern::RELOADED + i] = window_pattern::RELOADED_RGB6[i];
  std::vector<uint8_t> rgb(640 * 480 * 3);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      for (int i = 0; i < 3; ++i)
        rgb[(y * 640 + x) * 3 + i] = vga::to_8bit(dac[3 * window_pattern::colour(x / 2, y / 2) + i]);
  return rgb;
}

TEST(Window, ShowsThePageAndTakesClicksKeysAndTheBreak) {
  std::string xvfb = plimtest::find_in_path("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  std::string xdotool = plimtest::find_in_path("xdotool"), import = plimtest::find_in_path("import");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed beside Xvfb";
  ASSERT_FALSE(import.empty()) << "ImageMagick's import is needed beside Xvfb";

  plimtest::Child server;
  int display = plimtest::start_xvfb(xvfb, &server);
  ASSERT_GE(display, 0) << "Xvfb did not start";
  std::vector<std::string> env = {"DISPLAY=:" + std::to_string(display)};
  // The X and D-Bus libraries under SDL keep blocks to the end of the process
  // that are not ours; the probe alone runs without leak checking.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> probe_env = env;
  probe_env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                      "detect_leaks=0");

  plimtest::TempDir dir;
  std::string out = (dir / "out.txt").string(), ready = (dir / "ready").string();
  plimtest::Child probe;
  ASSERT_TRUE(plimtest::spawn(&probe, {PLIM_WINDOW_PROBE, out, ready}, probe_env));
  ASSERT_TRUE(plimtest::eventually(
      [&] { return access(ready.c_str(), F_OK) == 0 || !probe.running(); }, 15s));
  ASSERT_TRUE(probe.running()) << "the probe ended: " << probe.wait_for(1s);

  std::string window;
  plimtest::RunResult search =
      plimtest::search_window(xdotool, "^PLIM Save Game Editor$", dir.path(), env, &window);
  ASSERT_EQ(search.status, 0) << search.err;

  // The picture, at the integer scale that fits a 1024 x 768 desktop.
  const std::vector<uint8_t> want = expected_window();
  std::vector<uint8_t> got;
  int w = 0, h = 0;
  std::string shot = (dir / "shot.png").string();
  bool same = plimtest::eventually([&] {
    return plimtest::capture_window(import, window, shot, env, &got, &w, &h) && w == 640 &&
           h == 480 && got == want;
  }, 10s);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  if (!same && w == 640 && h == 480) {
    plimtest::write_png_rgb((dir / "want.png").string(), want.data(), 640, 480);
    ADD_FAILURE() << "window picture differs; kept in " << shot;
    dir.keep();
  }

  // Idle, the probe sleeps in its input wait instead of spinning.
  long ticks_before = cpu_ticks(probe.pid);
  std::this_thread::sleep_for(1500ms);
  long used = cpu_ticks(probe.pid) - ticks_before;
  EXPECT_LT(static_cast<double>(used) / sysconf(_SC_CLK_TCK), 0.15) << "CPU seconds in 1.5 s idle";

  // Window pixel (301, 151) at scale 2 is driver (301, 75).
  plimtest::RunResult click = plimtest::run_program(
      xdotool, {"mousemove", "--window", window, "301", "151", "click", "1"}, dir.path(), 20, env);
  EXPECT_EQ(click.status, 0) << click.err;
  plimtest::RunResult keys = plimtest::run_program(xdotool, {"key", "F1", "Return", "a"},
                                                   dir.path(), 20, env);
  EXPECT_EQ(keys.status, 0) << keys.err;
  EXPECT_TRUE(plimtest::eventually(
      [&] { return plimtest::read_file(out).find("key 97\n") != std::string::npos; }, 10s))
      << plimtest::read_file(out);

  if (probe.pid > 0) kill(probe.pid, SIGTERM);
  EXPECT_EQ(probe.wait_for(10s), 0);
  std::string lines = plimtest::read_file(out);
  EXPECT_NE(lines.find("1 0 301 75\n2 1 301 75\n4 0 301 75\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("key 15104\nkey 13\nkey 97\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.substr(lines.size() >= 6 ? lines.size() - 6 : 0), "break\n") << lines;
  server.stop(SIGTERM);
}

}  // namespace
