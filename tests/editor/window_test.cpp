// The real program in a real window: plimedit on the SDL backend, on an X
// server of the test's own (Xvfb), worked with xdotool as a user would. It
// opens a territory, types a number into the peasants box, accepts with OK
// and leaves with Exit; the save file must then hold the number in both of
// the territory's copies and nothing else changed, and the window must show
// the same main screen as the headless golden frame.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/testsupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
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

// A process the test starts, and ends if it is still running at the end.
struct Child {
  pid_t pid = -1;
  ~Child() { stop(SIGKILL); }
  void stop(int sig) {
    if (pid <= 0) return;
    kill(pid, sig);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  // The exit status once it has ended within the time, else -1.
  int wait_for(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (pid > 0) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
};

bool spawn(Child* child, const std::vector<std::string>& args, const std::vector<std::string>& env,
           posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The given entries replace inherited ones of the same name.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e, name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& given : env) replaced = replaced || given.rfind(name, 0) == 0;
    if (!replaced) env_strings.push_back(entry);
  }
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
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// The map's first pixel in territory t's colour, as a screen point.
std::pair<int, int> territory_point(int t) {
  std::string file = plimtest::read_file(plimtest::source_path("plimgfx/map_x180.pcx"));
  if (file.size() < 128) return {-1, -1};
  auto u16 = [&](size_t at) { return int(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8); };
  int width = u16(8) - u16(4) + 1, height = u16(10) - u16(6) + 1, line = u16(66);
  std::vector<uint8_t> raw;
  for (size_t at = 128; at < file.size() && raw.size() < size_t(line) * height;) {
    uint8_t b = uint8_t(file[at++]);
    if (b >= 0xC0 && at < file.size()) raw.insert(raw.end(), b & 0x3F, uint8_t(file[at++]));
    else raw.push_back(b);
  }
  raw.resize(size_t(line) * height);
  std::vector<std::pair<int, int>> points;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (raw[size_t(y) * line + x] == 200 + t) points.push_back({10 + x, 31 + y});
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
    std::string shot = (dir / "shot.png").string();
    int w = 0, h = 0;
    plimtest::RunResult r =
        plimtest::run_program(import_exe, {"-window", window, "png:" + shot}, dir.path(), 20, env);
    return r.status == 0 && plimtest::read_png_rgb(shot, rgb, &w, &h) && w == 640 && h == 480;
  }

  plimtest::TempDir dir;
  std::vector<std::string> env;
  std::string window, xdotool_exe, import_exe;
};

TEST_F(RealWindow, EditATerritoryWithMouseAndKeysThenExit) {
  std::string xvfb = find_in_path("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  xdotool_exe = find_in_path("xdotool");
  import_exe = find_in_path("import");
  ASSERT_FALSE(xdotool_exe.empty()) << "xdotool is needed beside Xvfb";
  ASSERT_FALSE(import_exe.empty()) << "ImageMagick's import is needed beside Xvfb";

  for (const char* folder : {"boxgfx", "plimgfx"})
    fs::copy(plimtest::source_path(folder), dir / folder, fs::copy_options::recursive);
  std::string original(1024, 0);
  for (size_t i = 0; i < original.size(); ++i) original[i] = char(uint8_t(i * 73 + 17));
  ASSERT_TRUE(plimtest::write_file(dir / "GAME.SAV", original));

  Child server;
  int display = start_xvfb(xvfb, &server);
  ASSERT_GE(display, 0) << "Xvfb did not start";
  env = {"DISPLAY=:" + std::to_string(display)};

  Child editor;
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
  bool started = spawn(&editor, {PLIM_SDL_EXE, "GAME.SAV"}, editor_env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_TRUE(started);

  plimtest::RunResult search = plimtest::run_program(
      xdotool_exe, {"search", "--sync", "--name", "^PLIM Save Game Editor$"}, dir.path(), 20, env);
  ASSERT_EQ(search.status, 0) << search.err;
  window = search.out.substr(0, search.out.find('\n'));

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
  bool same = eventually([&] { return capture(&got) && got == want; }, 10s);
  if (!same) {
    plimtest::write_png_rgb((dir / "want.png").string(), want.data(), 640, 480);
    dir.keep();
    ADD_FAILURE() << "the window differs from the golden main screen; see " << dir.path();
  }

  // Harwich, its peasants box, a number, Enter, OK, then Exit.
  const int t = 12;
  auto [tx, ty] = territory_point(t);
  ASSERT_GE(tx, 0);
  ASSERT_TRUE(click(tx, ty));
  ASSERT_TRUE(eventually([&] {
    // The territory dialog's black border at its top-left corner.
    return capture(&got) && got[(size_t(2 * 64) * 640 + 2 * 47) * 3] == 0 &&
           got[(size_t(2 * 64) * 640 + 2 * 47) * 3 + 1] == 0;
  }, 10s)) << "the territory dialog did not open";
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
  std::string expected = original;
  for (size_t base : {240u + 16 * t, 640u + 16 * t}) {
    for (int i = 0; i < 16; ++i) expected[base + i] = original[240 + 16 * t + i];
    expected[base + 4] = char(1234 & 0xFF);
    expected[base + 5] = char(1234 >> 8);
  }
  std::string after = plimtest::read_file(dir / "GAME.SAV");
  EXPECT_EQ(after.size(), expected.size());
  std::vector<size_t> wrong;
  for (size_t i = 0; i < std::min(after.size(), expected.size()); ++i)
    if (after[i] != expected[i]) wrong.push_back(i);
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " bytes differ, the first at " << (wrong.empty() ? 0 : wrong[0]);
  server.stop(SIGTERM);
}

}  // namespace
