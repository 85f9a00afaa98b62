// What the real-window tests share: finding the X tools, child processes the
// test starts and ends, an X server of the test's own (Xvfb), and waiting for
// a condition without spinning.
//
//   std::string xvfb = plimtest::find_in_path("Xvfb");
//   if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
//   plimtest::Child server;
//   int display = plimtest::start_xvfb(xvfb, &server);   // -1 when it did not start
//   std::vector<std::string> env = {"DISPLAY=:" + std::to_string(display)};
//   plimtest::Child program;
//   plimtest::spawn(&program, {exe, arg}, env);           // killed at end of scope
//   std::string window;
//   plimtest::RunResult search = plimtest::search_window(xdotool, "^Title$", dir.path(), env, &window);
//   plimtest::capture_window(import, window, dir / "shot.png", env, &rgb, &w, &h);
//   plimtest::eventually([&] { return ...; }, 10s);
//   program.wait_for(10s);                                // exit status, or -1
#pragma once
#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/testsupport.h"

namespace plimtest {

// The first executable called name on PATH; empty when there is none.
std::string find_in_path(const std::string& name);

// A process the test starts; it is killed if still running at the end of scope.
struct Child {
  pid_t pid = -1;
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(SIGKILL); }
  // Sends sig and waits for the end.
  void stop(int sig);
  // The exit status (128 + signal when killed) once it has ended by itself
  // within the time, else -1.
  int wait_for(std::chrono::milliseconds limit);
  bool running();
};

// Starts args[0] (a path) with args; the env entries "NAME=value" replace
// inherited ones of the same name. actions may be null.
bool spawn(Child* child, const std::vector<std::string>& args, const std::vector<std::string>& env,
           posix_spawn_file_actions_t* actions = nullptr);

// Starts Xvfb with a 1024 x 768 screen on a display number it picks itself;
// the number, or -1.
int start_xvfb(const std::string& xvfb, Child* server);

// Waits with xdotool for a window whose name matches name_pattern; its id (the
// first found) goes to *window.
RunResult search_window(const std::string& xdotool, const std::string& name_pattern,
                        const fs::path& cwd, const std::vector<std::string>& env,
                        std::string* window);

// Takes the window's picture with ImageMagick's import into the PNG shot and
// decodes it; false when either step failed.
bool capture_window(const std::string& import, const std::string& window, const fs::path& shot,
                    const std::vector<std::string>& env, std::vector<uint8_t>* rgb, int* width,
                    int* height);

// Checks ready() every poll_every until it holds (true) or the time is up (false).
template <typename Predicate>
bool eventually(Predicate ready, std::chrono::milliseconds limit,
                std::chrono::milliseconds poll_every = std::chrono::milliseconds(50)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(poll_every);
  }
  return true;
}

}  // namespace plimtest
