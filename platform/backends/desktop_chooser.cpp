// The desktop's file choosers, run as children. The answer goes into a
// temporary file of our own rather than a pipe: a chooser may leave a child
// of its own holding its output, and the editor waits only for the chooser
// itself, then reads what it wrote (a whole-file read with a limit). Whatever
// it wrote is a path, which only ever reaches the file layer as a name.
#include "platform/backends/desktop_chooser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/host_file.h"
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

enum Outcome : uint8_t { ANSWERED, CANCELLED, FAILED };

void tell_failure(const char* name, const std::string& why) {
  print_error((std::string("plimedit: the file chooser ") + name + " failed: " + why).c_str());
}

// The file the chooser writes its answer into: a new one of ours, in the
// folder for temporary files; "" when none could be made.
std::string answer_file(int* fd) {
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = std::string(folder && folder[0] == '/' ? folder : "/tmp") + "/plimedit-chooser-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  *fd = mkostemp(name.data(), O_CLOEXEC);
  return *fd < 0 ? "" : std::string(name.data());
}

Outcome run(const Chooser& chooser, const char* title, std::string* answer) {
  std::vector<char*> argv{const_cast<char*>(chooser.name)};
  for (const char* word : chooser.words)
    if (word) argv.push_back(const_cast<char*>(word == TITLE ? title : word));
  argv.push_back(nullptr);

  int out_fd = -1;
  const std::string out_path = answer_file(&out_fd);
  if (out_path.empty()) {
    tell_failure(chooser.name, std::string("no file for its answer: ") + std::strerror(errno));
    return FAILED;
  }
  // Taken away on every way out.
  struct Remove {
    const std::string& path;
    ~Remove() { unlink(path.c_str()); }
  } remove{out_path};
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
  close(out_fd);
  if (failed) {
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
  HostFileResult read = host_read_file(out_path.c_str(), ANSWER_LIMIT, answer);
  if (!read.ok()) {
    tell_failure(chooser.name, read.code == HOST_FILE_TOO_BIG ? "its answer " + host_file_reason(read)
                                                              : "its answer could not be read: " + host_file_reason(read));
    return FAILED;
  }
  // The chooser ends its one path with a line end; none is a choice not made.
  if (!answer->empty() && answer->back() == '\n') answer->pop_back();
  return answer->empty() ? CANCELLED : ANSWERED;
}

}  // namespace

bool display_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

HostChoice choose(const char* title, std::string* path) {
  path->clear();
  if (!display_named()) return HOST_NO_CHOOSER;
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
