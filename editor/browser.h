// The save browser: a screen of our own, in the dialogs' look, that lists a
// folder's subfolders and the files in it that can be saves, then the saves
// opened last, with a preview of the selected one (the owners map, each
// knight's gold and army) and a second save marked to compare it with.
// The shell runs it first when started from a desktop without a save, and
// the main screen by F3 or Ctrl+O to open another save.
#pragma once
#include <cstdint>
#include <string>

#include "fenwy/fenwy.h"

extern Dialog browser_dialog;

// Runs the browser on folder ("" the current one). *chosen is the save the
// player opened, or "" when they went back. The result is run_dialog's. Run
// as the first dialog of the program, it leaves the next one run to be the
// root.
ErrorCode run_save_browser(const std::string& folder, std::string* chosen);

// What opening another save takes beyond the file (the working folder, the
// game folder, the window's title, the recent list): the shell's, given once
// at start. True when the save is open, the old one closed; false with the
// old one still open, the reason on the status line.
using SaveOpener = bool (*)(const char* path);
void set_save_opener(SaveOpener opener);

// F3 and Ctrl+O on the main screen: the browser on the open save's folder,
// and the save chosen there opened in place of this one.
bool browser_key(uint16_t key, EventCode* result);
