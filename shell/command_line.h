// The editor's command line: its options (--help, --version, --no-backup,
// --no-history, --choose), and the save file and game folder it names. The folder of the
// program's own data is platform/dos/data_folder.h.
#pragma once

#include "shell/exit_status.h"

struct CommandLine {
  const char* save = nullptr;       // null when none is named
  const char* game_dir = nullptr;   // null: the current folder
  bool backup = true;               // --no-backup clears it
  bool history = true;              // --no-history clears it
  bool choose = false;              // --choose: the desktop's way in (shell/launch.h)
};

constexpr int COMMAND_LINE_GO_ON = -1;

// Fills line from argv. An argument that begins with "--" is an option
// wherever it stands; a save file of such a name is reached as ./--NAME.
// Returns COMMAND_LINE_GO_ON to run the editor, else the exit status:
// STATUS_DONE after --help or --version, STATUS_NOT_STARTED for an unknown
// option (told on standard error).
int parse_command_line(int argc, char** argv, CommandLine* line);

// The usage lines that open the --help text.
const char* usage_text();
