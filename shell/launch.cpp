// The ways in from a desktop: the file chooser that --choose runs, the save's
// folder as the working folder, and the game folder beside the save.
//
// The chooser is a child process started with a fixed argument list (no
// shell is involved), its standard input /dev/null and its standard output a
// pipe: whatever it prints is the chosen path, which only ever reaches the
// file layer as a name.
#include "shell/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "records/picture_archive.h"
#include "records/sound_archive.h"
#include "platform/dos/dosfile.h"
#include "platform/host/host.h"
#include "platform/pc/console.h"
#include "shell/exit_status.h"

extern char** environ;

namespace {

constexpr const char* CHOOSER_TITLE = "Open a PLIM save game";
constexpr const char* MESSAGE_TITLE = "PLIM Save Game Editor";
// A path longer than this is no path the file layer could open; the rest of
// such an answer is read and dropped, so that the chooser never blocks.
constexpr size_t ANSWER_LIMIT = 64 * 1024;

// The desktop's file choosers, in the order they are tried. Each shows the
// saves first (the game writes them in upper case, copies may be lower) and
// everything else on request.
const char* const ZENITY[] = {"zenity", "--file-selection", "--title", CHOOSER_TITLE,
                              "--file-filter=PLIM saves | *.sav *.SAV", "--file-filter=All files | *",
                              nullptr};
const char* const KDIALOG[] = {"kdialog", "--title", CHOOSER_TITLE, "--getopenfilename", ".",
                               "*.sav *.SAV|PLIM saves", nullptr};
const char* const* const CHOOSERS[] = {ZENITY, KDIALOG};

// Where the chooser's ending leaves us: not started at all, or its answer.
enum RunResult : uint8_t { NOT_STARTED, ANSWERED, NO_ANSWER };

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

RunResult run_chooser(const char* const* argv, std::string* answer) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return NOT_STARTED;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // The program ignores SIGXFSZ for its own writes; the chooser starts as any program does.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (failed) {
    close(out[0]);
    return NOT_STARTED;
  }

  // A quit signal while the chooser is up closes it, so that the read ends.
  bool told_to_end = false;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      if (answer->size() < ANSWER_LIMIT) answer->append(buffer, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (host_break_requested() && !told_to_end) {
        kill(pid, SIGTERM);
        told_to_end = true;
      }
      continue;
    }
    break;
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  // The chooser ends its one path with a line end.
  if (!answer->empty() && answer->back() == '\n') answer->pop_back();
  bool chosen = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !answer->empty() &&
                answer->size() < ANSWER_LIMIT && !host_break_requested();
  return chosen ? ANSWERED : NO_ANSWER;
}

std::string usage_message() {
  return std::string("PLIM Save Game Editor opens a PLIM save game, and no file chooser "
                     "(zenity or kdialog) could be started to ask for one.\n\n"
                     "Open a save file with this program from the file manager, or name it "
                     "on the command line:\n\n") +
         usage_text();
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The folder and a name in it as the file layer takes a DOS path.
std::string join(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  return is_separator(folder.back()) ? folder + name : folder + "\\" + name;
}

}  // namespace

ChooseResult choose_save(std::string* path) {
  if (!has_display()) return NO_CHOOSER;
  for (const char* const* chooser : CHOOSERS) {
    path->clear();
    RunResult result = run_chooser(chooser, path);
    if (result == ANSWERED) return SAVE_CHOSEN;
    if (result == NO_ANSWER) return CHOICE_CANCELLED;
  }
  return NO_CHOOSER;
}

int use_desktop_way_in(CommandLine* line) {
  static std::string save, game;
  if (!line->save) {
    switch (choose_save(&save)) {
      case SAVE_CHOSEN:
        line->save = save.c_str();
        break;
      case CHOICE_CANCELLED:
        return STATUS_DONE;
      case NO_CHOOSER: {
        std::string message = usage_message();
        if (!host_show_message(MESSAGE_TITLE, message.c_str())) print_text(message.c_str());
        return STATUS_NOT_STARTED;
      }
    }
  }

  std::string folder, name;
  split_save_path(line->save, &folder, &name);
  if (folder.empty()) return COMMAND_LINE_GO_ON;
  char here[4096];
  bool relative_game = line->game_dir && !is_separator(line->game_dir[0]);
  if (relative_game && !getcwd(here, sizeof here)) return COMMAND_LINE_GO_ON;
  std::string host_folder = folder;
  for (char& c : host_folder)
    if (c == '\\') c = '/';
  // A folder that can't be entered leaves the save's path as it was; opening
  // it then fails, or succeeds, as it would have without --choose.
  if (chdir(host_folder.c_str()) != 0) return COMMAND_LINE_GO_ON;
  save = name;
  line->save = save.c_str();
  if (relative_game) {
    game = std::string(here) + "/" + line->game_dir;
    line->game_dir = game.c_str();
  }
  return COMMAND_LINE_GO_ON;
}

void split_save_path(const std::string& save, std::string* folder, std::string* name) {
  size_t last = save.find_last_of("/\\");
  if (last == std::string::npos) {
    folder->clear();
    *name = save;
    return;
  }
  // The root keeps its separator: "/SAVE1.SAV" lies in "/".
  *folder = save.substr(0, last == 0 ? 1 : last);
  *name = save.substr(last + 1);
}

bool holds_game(const std::string& folder) {
  for (const char* pattern : {SOUND_ARCHIVE_NAME, PICTURE_PATTERN}) {
    DosFind find;
    bool found = dos_find_first(join(folder, pattern).c_str(), &find) == 0;
    dos_find_end(&find);
    if (found) return true;
  }
  return false;
}

const char* game_folder_beside(const char* save) {
  static std::string folder, name;
  split_save_path(save, &folder, &name);
  if (folder.empty() || holds_game("") || !holds_game(folder)) return ".";
  return folder.c_str();
}
