// The SDL backend in a real window, on an X server of the test's own (Xvfb):
// the window shows the page through the DAC at its integer scale, a click
// reaches the mouse handler in driver coordinates, keys reach the keyboard,
// an idle loop sleeps, and SIGTERM ends the program as a break.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless.h"
#include "platform/modex.h"
#include "platform/vga.h"
#include "tests/platform/window_pattern.h"
#include "tests/support/testsupport.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A child process that the test starts and must end.
struct Child {
  pid_t pid = -1;
  ~Child() { stop(SIGKILL); }
  void stop(int sig) {
    if (pid <= 0) return;
    kill(pid, sig);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  // The exit status once it has ended by itself within the time, else -1.
  int wait_for(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (pid > 0) {
      int status = 0;
      pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  bool running() {
    return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
  }
};

bool spawn(Child* child, const std::vector<std::string>& args, const std::vector<std::string>& env,
           posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.push_back(*e);
  env_strings.insert(env_strings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  return posix_spawn(&child->pid, argv[0], actions, nullptr, argv.data(), envp.data()) == 0;
}

// Starts Xvfb on a display number it picks itself; the number, or -1.
int start_xvfb(const std::string& xvfb, Child* server) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 9);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  bool ok = spawn(server, {xvfb, "-displayfd", "9", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                  {}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string number;
  if (ok) {
    pollfd p{fds[0], POLLIN, 0};
    auto end = std::chrono::steady_clock::now() + 15s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      if (poll(&p, 1, 500) <= 0) continue;
      char buffer[32];
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) return -1;
  return std::atoi(number.c_str());
}

template <typename Predicate>
bool eventually(Predicate ready, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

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
  std::string xvfb = find_in_path("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  std::string xdotool = find_in_path("xdotool"), import = find_in_path("import");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed beside Xvfb";
  ASSERT_FALSE(import.empty()) << "ImageMagick's import is needed beside Xvfb";

  Child server;
  int display = start_xvfb(xvfb, &server);
  ASSERT_GE(display, 0) << "Xvfb did not start";
  std::vector<std::string> env = {"DISPLAY=:" + std::to_string(display)};

  plimtest::TempDir dir;
  std::string out = (dir / "out.txt").string(), ready = (dir / "ready").string();
  Child probe;
  ASSERT_TRUE(spawn(&probe, {PLIM_WINDOW_PROBE, out, ready}, env));
  ASSERT_TRUE(eventually([&] { return access(ready.c_str(), F_OK) == 0 || !probe.running(); }, 15s));
  ASSERT_TRUE(probe.running()) << "the probe ended: " << probe.wait_for(1s);

  plimtest::RunResult search = plimtest::run_program(
      xdotool, {"search", "--sync", "--name", "^PLIM Save Game Editor$"}, dir.path(), 20, env);
  ASSERT_EQ(search.status, 0) << search.err;
  std::string window = search.out.substr(0, search.out.find('\n'));

  // The picture, at the integer scale that fits a 1024 x 768 desktop.
  const std::vector<uint8_t> want = expected_window();
  std::vector<uint8_t> got;
  int w = 0, h = 0;
  std::string shot = (dir / "shot.png").string();
  bool same = eventually([&] {
    plimtest::RunResult r = plimtest::run_program(import, {"-window", window, "png:" + shot},
                                                  dir.path(), 20, env);
    return r.status == 0 && plimtest::read_png_rgb(shot, &got, &w, &h) && w == 640 && h == 480 &&
           got == want;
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
  EXPECT_TRUE(eventually([&] { return plimtest::read_file(out).find("key 97\n") != std::string::npos; }, 10s))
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
