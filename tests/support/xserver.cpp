// The real-window helpers: PATH lookup, child processes over posix_spawn and
// waitpid, Xvfb started with -displayfd so that it picks a free display, and
// the xdotool and import calls the window tests make.
#include "tests/support/xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

// Runs the X server, the window tools and the tests' own programs as child processes. A tool found
// on PATH goes to spawn, which records the process in a Child; stop and wait_for collect it and
// set its pid back to -1. The display number from start_xvfb reaches later programs through their
// env entries, and the window id that search_window finds is what capture_window takes.
extern char** environ;

namespace plimtest {

using namespace std::chrono_literals;

std::string find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry in PATH means the current directory: "/usr/bin::/bin" tries ./name between
    // the two.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

void Child::stop(int sig) {
  // kill with 0 or -1 would signal a whole process group or every process it may reach, so a Child
  // with no process stops here.
  if (pid <= 0) return;
  kill(pid, sig);
  // Blocks without a limit, so sig must be one that ends the child.
  waitpid(pid, nullptr, 0);
  pid = -1;
}

int Child::wait_for(std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (pid > 0) {
    int status = 0;
    // Looked at before the deadline, so even a limit of zero notices a child that has already
    // ended.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

bool Child::running() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

bool spawn(Child* child, const std::vector<std::string>& args, const std::vector<std::string>& env,
           posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // An inherited entry would shadow a given one of the same name.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    // The name keeps its '=': inherited "DISPLAY=:0" gives "DISPLAY=", which a given "DISPLAY=:5"
    // starts with but "DISPLAY2=x" does not.
    std::string entry = *e, name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& given : env) replaced = replaced || given.rfind(name, 0) == 0;
    if (!replaced) env_strings.push_back(entry);
  }
  env_strings.insert(env_strings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  // Pointers are taken only after the last insert, since growing env_strings can move the text
  // they point to.
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  return posix_spawn(&child->pid, argv[0], actions, nullptr, argv.data(), envp.data()) == 0;
}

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
  // With our copy of the write end open, read would never report the end of the pipe if Xvfb died
  // early.
  close(fds[1]);
  std::string number;
  if (ok) {
    pollfd p{fds[0], POLLIN, 0};
    auto end = std::chrono::steady_clock::now() + 15s;
    // The number may come in pieces; only the newline shows it is whole, so "1" then "2\n" is
    // display 12.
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

RunResult search_window(const std::string& xdotool, const std::string& name_pattern,
                        const fs::path& cwd, const std::vector<std::string>& env,
                        std::string* window) {
  RunResult r = run_program(xdotool, {"search", "--sync", "--name", name_pattern}, cwd, 20, env);
  *window = r.out.substr(0, r.out.find('\n'));
  return r;
}

bool capture_window(const std::string& import, const std::string& window, const fs::path& shot,
                    const std::vector<std::string>& env, std::vector<uint8_t>* rgb, int* width,
                    int* height) {
  RunResult r = run_program(import, {"-window", window, "png:" + shot.string()},
                            shot.parent_path(), 20, env);
  // The shot is decoded only after import succeeded, so a picture left from before is not taken
  // for a new one.
  return r.status == 0 && read_png_rgb(shot.string(), rgb, width, height);
}

}  // namespace plimtest
