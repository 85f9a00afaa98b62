// The desktop's file choosers, run as children. The answer goes into an
// unnamed file rather than a pipe: a chooser may leave a child of its own
// holding its output, and the editor waits only for the chooser itself, then
// reads what it wrote. Whatever it wrote is a path, which only ever reaches
// the file layer as a name.
#include "platform/backends/desktop_chooser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pc/console.h"

extern char** environ;

namespace desktop_chooser {
namespace {

// A path longer than this is no path the file layer could open.
constexpr size_t ANSWER_LIMIT = 64 * 1024;
// How choosers end when the user closed them without a choice.
constexpr int CANCELLED_STATUS = 1;

// The word that stands for the title in a chooser's arguments.
constexpr char TITLE[] = "(title)";

struct Chooser {
  const char* name;
  const char* words[6];   // the arguments after the program's name; those unused null
};

// Each shows the saves first (the game writes them in upper case, copies may
// be lower) and everything else on request.
constexpr Chooser CHOOSERS[] = {
    {"zenity",
     {"--file-selection", "--title", TITLE, "--file-filter=PLIM saves | *.sav *.SAV", "--file-filter=All files | *"}},
    {"kdialog", {"--title", TITLE, "--getopenfilename", ".", "*.sav *.SAV|PLIM saves"}},
};

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

enum Outcome : uint8_t { ANSWERED, CANCELLED, FAILED };

void tell_failure(const char* name, const std::string& why) {
  print_error((std::string("plimedit: the file chooser ") + name + " failed: " + why).c_str());
}

// The answer, read from the start of the file the chooser wrote.
bool read_answer(int fd, std::string* answer) {
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    answer->append(buffer, size_t(n));
    if (answer->size() > ANSWER_LIMIT) return false;
  }
}

Outcome run(const Chooser& chooser, const char* title, std::string* answer) {
  std::vector<char*> argv{const_cast<char*>(chooser.name)};
  for (const char* word : chooser.words)
    if (word) argv.push_back(const_cast<char*>(word == TITLE ? title : word));
  argv.push_back(nullptr);

  std::FILE* out = std::tmpfile();
  if (!out) {
    tell_failure(chooser.name, std::string("no file for its answer: ") + std::strerror(errno));
    return FAILED;
  }
  int out_fd = fileno(out);
  fcntl(out_fd, F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  // The program ignores SIGXFSZ for its own writes; the chooser starts as any program does.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  int failed = posix_spawnp(&pid, chooser.name, &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    std::fclose(out);
    // Not installed is no failure to tell of: the next one is simply tried.
    if (failed != ENOENT) tell_failure(chooser.name, std::strerror(failed));
    return FAILED;
  }

  // A quit signal while the chooser is up closes it.
  int status = 0;
  bool told_to_end = false;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      status = -1;
      break;
    }
    if (host_break_requested() && !told_to_end) {
      kill(pid, SIGTERM);
      told_to_end = true;
    }
  }
  bool read = read_answer(out_fd, answer);
  std::fclose(out);
  if (host_break_requested()) return CANCELLED;
  if (status == -1 || WIFSIGNALED(status)) {
    tell_failure(chooser.name, status == -1 ? "lost" : std::string("ended by signal ") + std::to_string(WTERMSIG(status)));
    return FAILED;
  }
  int code = WEXITSTATUS(status);
  if (code == CANCELLED_STATUS) return CANCELLED;
  if (code != 0) {
    tell_failure(chooser.name, "status " + std::to_string(code));
    return FAILED;
  }
  if (!read) {
    tell_failure(chooser.name, "its answer could not be read or is too long");
    return FAILED;
  }
  // The chooser ends its one path with a line end; none is a choice not made.
  if (!answer->empty() && answer->back() == '\n') answer->pop_back();
  return answer->empty() ? CANCELLED : ANSWERED;
}

}  // namespace

HostChoice choose(const char* title, std::string* path) {
  if (!has_display()) return HOST_NO_CHOOSER;
  for (const Chooser& chooser : CHOOSERS) {
    path->clear();
    switch (run(chooser, title, path)) {
      case ANSWERED: return HOST_CHOSEN;
      case CANCELLED: path->clear(); return HOST_CHOICE_CANCELLED;
      case FAILED: break;
    }
  }
  path->clear();
  return HOST_NO_CHOOSER;
}

}  // namespace desktop_chooser
