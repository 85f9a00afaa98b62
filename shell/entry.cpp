// The program entry: command line (and, with --choose, the desktop's way in),
// save file, game folder, library start-up, the main dialog, shutdown, and
// the exit status of each stage.
#include <cerrno>
#include <cstring>
#include <string>

#include "editor/editor.h"
#include "editor/session.h"
#include "editor/title.h"
#include "fenwy/fenwy.h"
#include "platform/pc/console.h"
#include "platform/dos/data_folder.h"
#include "platform/dos/dosfile.h"
#include "platform/host/host.h"
#include "shell/command_line.h"
#include "shell/entry.h"
#include "shell/exit_status.h"
#include "shell/launch.h"

namespace {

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

}  // namespace

int plimedit_main(int argc, char** argv) {
  CommandLine line;
  int status = parse_command_line(argc, argv, &line);
  if (status != COMMAND_LINE_GO_ON) return status;
  from_desktop = line.choose || !host_has_terminal();
  ending.clear();
  use_data_folder();
  if (line.choose) {
    status = use_desktop_way_in(&line);
    if (status != COMMAND_LINE_GO_ON) return status;
  }
  print_line("\nPLIM Save game editor loading...");
  if (!line.save) {
    end_line("Put a file name on the cmd line, please...\r\n"
             "Any file will do, but the best results are on PLIM save games =)");
    return ended(STATUS_NOT_STARTED);
  }
  resolve_interrupted_at_start(line.save);
  SaveFile& save = session_save();
  if (!save.open(line.save, DOS_READWRITE)) {
    int reason = errno;
    // A name from the desktop (a chooser's answer) may hold anything; one
    // typed on a command line is shown as it was given.
    const std::string shown = line.choose ? printable_text(line.save) : std::string(line.save);
    print_text("Can't open file: ");
    print_line(shown.c_str());
    ending += "Can't open file: " + shown + "\n";
    end_error(printable_text("plimedit: " + std::string(line.save) + ": " + std::strerror(reason)));
    return ended(STATUS_NOT_STARTED);
  }
  game_dir = line.game_dir ? line.game_dir : game_folder_beside(line.save);
  save.keep_backup(line.backup);
  save.keep_history(line.history, "plimedit");
  // A player with two saves open tells the windows apart by their titles.
  title_open_save(line.save);

  ErrorCode code = fenwy_init(close_save_file);
  if (code != 0) {
    end_line(error_messages[code]);
    told_data_failure(code);
    // The system's line stays as it is; ours names the cause.
    if (code == ERR_SCREEN && *host_screen_failure()) end_error(printable_text(std::string("plimedit: ") + host_screen_failure()));
    return ended(STATUS_INIT_FAILED);
  }
  show_start_status();
  code = run_dialog(&main_dialog);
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
