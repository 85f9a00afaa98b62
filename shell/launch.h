// The ways in from a desktop, beside the plain command line: --choose, which
// asks the backend's file chooser for a save when none is named and works in
// the save's folder; and the game folder found beside the save when the
// current folder holds no game.
#pragma once
#include <cstdint>
#include <string>

#include "shell/command_line.h"

// What the file chooser gave.
enum ChooseResult : uint8_t {
  SAVE_CHOSEN,         // a path
  CHOICE_CANCELLED,    // the chooser ran and gave none (closed, cancelled, a quit signal)
  NO_CHOOSER,          // the backend has none, no display, or every chooser failed
};

// Asks for a save with the backend's file chooser (the desktop's, on the
// window backend), in the current folder; its answer is taken as a path,
// never as a command.
ChooseResult choose_save(std::string* path);

// For --choose: with no save named, asks the chooser; a cancelled one ends the
// program quietly (STATUS_DONE); with no chooser the usage goes into the
// backend's message box (or standard output, where it has none) and the
// status is STATUS_NOT_STARTED. Then the save's folder becomes the current
// one and line->save its name there; a relative line->game_dir is kept
// pointing where it did. Returns COMMAND_LINE_GO_ON to run the editor.
int use_desktop_way_in(CommandLine* line);

// The folder and the name of a save path, split at its last separator (/ or
// \, as the file layer reads paths); the folder is "" for a bare name.
void split_save_path(const std::string& save, std::string* folder, std::string* name);

// True when folder ("" the current one) holds PLIM.SND or any PLIM_DAT.*,
// matched as the archive tools match them.
bool holds_game(const std::string& folder);

// The game folder when none is named: the current one ("."), unless it
// holds no game and the save's own folder does; then that folder.
const char* game_folder_beside(const char* save);
