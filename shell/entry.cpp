// The program entry: command line, save file, library start-up, the main
// dialog, shutdown, and the exit status of each stage.
#include <cerrno>
#include <cstring>
#include <string>

#include "editor/editor.h"
#include "fenwy/fenwy.h"
#include "platform/dosfile.h"
#include "shell/console.h"
#include "shell/entry.h"
#include "shell/session.h"

int plimedit_main(int argc, char** argv) {
  print_line("\nPLIM Save game editor loading...");
  if (argc < 2) {
    print_line("Put a file name on the cmd line, please...\r\n"
               "Any file will do, but the best results are on PLIM save games =)");
    return 1;
  }
  save_handle = dos_open(argv[1], DOS_READWRITE);
  if (save_handle < 0) {
    int reason = errno;
    print_text("Can't open file: ");
    print_line(argv[1]);
    print_error(("plimedit: " + std::string(argv[1]) + ": " + std::strerror(reason)).c_str());
    return 1;
  }
  if (argc > 2) game_dir = argv[2];

  ErrorCode code = fenwy_init(close_save_file);
  if (code != 0) {
    print_line(error_messages[code]);
    return 2;
  }
  code = run_dialog(&main_dialog);
  if (code != 0) {
    fenwy_shutdown();
    print_line(error_messages[code]);
    return 3;
  }
  code = fenwy_shutdown();
  if (code != 0) {
    print_line(error_messages[code]);
    return 4;
  }
  return 0;
}
