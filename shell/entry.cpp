// The program entry: command line (and, with --choose, the desktop's way in),
// save file, game folder, library start-up, the main dialog, shutdown, and
// the exit status of each stage.
#include <cerrno>
#include <cstring>
#include <string>

#include "editor/editor.h"
#include "editor/session.h"
#include "fenwy/fenwy.h"
#include "platform/pc/console.h"
#include "platform/dos/data_folder.h"
#include "platform/dos/dosfile.h"
#include "platform/host/host.h"
#include "shell/command_line.h"
#include "shell/entry.h"
#include "shell/exit_status.h"
#include "shell/launch.h"

// A player with two saves open tells the windows apart by their titles.
static void name_window(const char* save_path) {
  const char* name = save_path;
  for (const char* p = save_path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  host_set_title((std::string(name) + " - PLIM Save Game Editor").c_str());
}

int plimedit_main(int argc, char** argv) {
  CommandLine line;
  int status = parse_command_line(argc, argv, &line);
  if (status != COMMAND_LINE_GO_ON) return status;
  use_data_folder();
  if (line.choose) {
    status = use_desktop_way_in(&line);
    if (status != COMMAND_LINE_GO_ON) return status;
  }
  print_line("\nPLIM Save game editor loading...");
  if (!line.save) {
    print_line("Put a file name on the cmd line, please...\r\n"
               "Any file will do, but the best results are on PLIM save games =)");
    return STATUS_NOT_STARTED;
  }
  SaveFile& save = session_save();
  if (!save.open(line.save, DOS_READWRITE)) {
    int reason = errno;
    print_text("Can't open file: ");
    print_line(line.save);
    print_error(("plimedit: " + std::string(line.save) + ": " + std::strerror(reason)).c_str());
    return STATUS_NOT_STARTED;
  }
  game_dir = line.game_dir ? line.game_dir : game_folder_beside(line.save);
  save.keep_backup(line.backup);
  save.keep_history(line.history, "plimedit");
  name_window(line.save);

  ErrorCode code = fenwy_init(close_save_file);
  if (code != 0) {
    print_line(error_messages[code]);
    return STATUS_INIT_FAILED;
  }
  code = run_dialog(&main_dialog);
  if (code != 0) {
    fenwy_shutdown();
    print_line(error_messages[code]);
    return STATUS_DIALOG_FAILED;
  }
  code = fenwy_shutdown();
  if (code != 0) {
    print_line(error_messages[code]);
    return STATUS_SHUTDOWN_FAILED;
  }
  return STATUS_DONE;
}
