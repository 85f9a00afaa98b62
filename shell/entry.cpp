// The program entry: command line (and, with --choose, the desktop's way in:
// the save browser when no save is named), save file, game folder, library
// start-up, the main dialog, shutdown, and the exit status of each stage; and
// the opening of another save that the browser picks from the main screen.
#include <cerrno>
#include <cstring>
#include <string>

#include "editor/browser.h"
#include "editor/editor.h"
#include "editor/session.h"
#include "editor/title.h"
#include "fenwy/fenwy.h"
#include "platform/pc/console.h"
#include "platform/dos/data_folder.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfile_list.h"
#include "platform/host/host.h"
#include "shell/command_line.h"
#include "shell/entry.h"
#include "shell/exit_status.h"
#include "shell/launch.h"
#include "records/save_kind.h"
#include "records/save_list.h"

namespace {

// The command line as given, for the saves opened later from the browser.
CommandLine session_line;

constexpr const char* MESSAGE_TITLE = "PLIM Save Game Editor";

// A run that ends before or after the graphics screen says why on the
// console; a player who started it from a desktop (--choose, or no terminal
// on standard error) sees the same lines in the backend's message box.
bool from_desktop = false;
std::string ending;

void end_line(const std::string& text) {
  print_line(text.c_str());
  ending += text + "\n";
}

void end_error(const std::string& text) {
  print_error(text.c_str());
  ending += text + "\n";
}

// Which data file was missing was said on standard error when it happened;
// the message box says it beside the system's line.
void told_data_failure(ErrorCode code) {
  if (code == ERR_FILE && !data_load_failure().empty()) ending += data_load_failure() + "\n";
}

int ended(int status) {
  if (from_desktop && !ending.empty()) {
    if (ending.back() == '\n') ending.pop_back();
    host_show_message(MESSAGE_TITLE, ending.c_str());
  }
  return status;
}

// The save just opened: its settings from the command line, the game folder
// beside it, the window's title, the warning for a file that is not a save
// (before anything is written to it), and its place in the recent list.
void take_open_save(const char* path) {
  SaveFile& save = session_save();
  game_dir = session_line.game_dir ? session_line.game_dir : game_folder_beside(path);
  save.keep_backup(session_line.backup);
  save.keep_history(session_line.history, "plimedit");
  int32_t length = dos_length(save.handle());
  SaveKind kind = classify_save_file(save.handle());
  if (kind != SAVE_KIND_SAVE)
    print_error(("plimedit: " + std::string(path) + ": " + save_kind_text(kind, uint64_t(length < 0 ? 0 : length)) +
                 " - " + NOT_A_SAVE_NOTE + " Opened all the same; every write is backed up and can be undone.")
                    .c_str());
  // A player with two saves open tells the windows apart by their titles; a
  // file that is plainly not a save says so in its title.
  title_open_save(path);
  if (kind != SAVE_KIND_SAVE) title_flag_save(NOT_A_SAVE_NOTE);
  note_recent_save(path);
}

// The browser's way to another save, from the main screen: the one open is
// closed as the new one opens, and opened again should the new one fail.
bool open_other_save(const char* chosen) {
  SaveFile& save = session_save();
  std::string wanted = dos_full_path(chosen), was = dos_full_path(save.path().c_str());
  if (!wanted.empty() && wanted == was) return true;
  static std::string status;
  if (!wanted.empty()) resolve_interrupted_at_start(wanted.c_str());
  if (wanted.empty() || !save.open(wanted.c_str(), DOS_READWRITE)) {
    status = std::string("Can't open file: ") + chosen;
    show_status(status.c_str());
    if (!save.is_open() && !was.empty() && save.open(was.c_str(), DOS_READWRITE)) {
      save.keep_backup(session_line.backup);
      save.keep_history(session_line.history, "plimedit");
    }
    return false;
  }
  if (session_line.choose) {
    // Into the new save's folder, as at start.
    CommandLine line = session_line;
    line.save = wanted.c_str();
    use_desktop_way_in(&line);
    session_line.game_dir = line.game_dir;
  }
  take_open_save(wanted.c_str());
  show_start_status();
  return true;
}

// Opens the save the line names, or says on the console why not.
bool open_first_save(const CommandLine& line) {
  resolve_interrupted_at_start(line.save);
  if (session_save().open(line.save, DOS_READWRITE)) {
    take_open_save(line.save);
    return true;
  }
  int reason = errno;
  // A name from the desktop may hold anything; one typed on a command line
  // is shown as it was given.
  const std::string shown = line.choose ? printable_text(line.save) : std::string(line.save);
  print_text("Can't open file: ");
  print_line(shown.c_str());
  ending += "Can't open file: " + shown + "\n";
  end_error(printable_text("plimedit: " + std::string(line.save) + ": " + std::strerror(reason)));
  return false;
}

int run_main_dialog() {
  show_start_status();
  ErrorCode code = run_dialog(&main_dialog);
  if (code != 0) {
    fenwy_shutdown();
    end_line(error_messages[code]);
    told_data_failure(code);
    return ended(STATUS_DIALOG_FAILED);
  }
  code = fenwy_shutdown();
  if (code != 0) {
    end_line(error_messages[code]);
    return ended(STATUS_SHUTDOWN_FAILED);
  }
  return STATUS_DONE;
}

// The library's start-up; a failure ends the run with its message, and for
// no screen the cause, on standard error.
bool start_library() {
  ErrorCode code = fenwy_init(close_save_file);
  if (code == 0) return true;
  end_line(error_messages[code]);
  told_data_failure(code);
  // The system's line stays as it is; ours names the cause.
  if (code == ERR_SCREEN && *host_screen_failure())
    end_error(printable_text(std::string("plimedit: ") + host_screen_failure()));
  return false;
}

// --choose without a save: the library first, then the browser; what it
// opens is worked on as if the command line had named it.
int browse_first(CommandLine* line) {
  print_line("\nPLIM Save game editor loading...");
  if (!start_library()) return ended(STATUS_INIT_FAILED);
  static std::string chosen;
  ErrorCode code = run_save_browser("", &chosen);
  if (code != 0 || chosen.empty() || host_break_requested()) {
    fenwy_shutdown();
    if (code != 0) {
      end_line(error_messages[code]);
      told_data_failure(code);
    }
    return ended(code != 0 ? STATUS_DIALOG_FAILED : STATUS_DONE);
  }
  line->save = chosen.c_str();
  int status = use_desktop_way_in(line);
  session_line = *line;
  if (status != COMMAND_LINE_GO_ON || !open_first_save(*line)) {
    fenwy_shutdown();
    return ended(status != COMMAND_LINE_GO_ON ? status : STATUS_NOT_STARTED);
  }
  return run_main_dialog();
}

}  // namespace

int plimedit_main(int argc, char** argv) {
  CommandLine line;
  int status = parse_command_line(argc, argv, &line);
  if (status != COMMAND_LINE_GO_ON) return status;
  from_desktop = line.choose || !host_has_terminal();
  ending.clear();
  use_data_folder();
  set_save_opener(open_other_save);
  if (line.choose && !line.save) return browse_first(&line);
  if (line.choose) {
    status = use_desktop_way_in(&line);
    if (status != COMMAND_LINE_GO_ON) return status;
  }
  session_line = line;
  print_line("\nPLIM Save game editor loading...");
  if (!line.save) {
    end_line("Put a file name on the cmd line, please...\r\n"
             "Any file will do, but the best results are on PLIM save games =)");
    return ended(STATUS_NOT_STARTED);
  }
  if (!open_first_save(line)) return ended(STATUS_NOT_STARTED);
  if (!start_library()) return ended(STATUS_INIT_FAILED);
  return run_main_dialog();
}
