// Titles: the record dialogs' titles, a fixed heading in a writable buffer
// with the name of what the dialog shows written in after it; and the
// window's title, which is ours (the system's screen has none): the save's
// name, a flag set at start, and what the last write did, with the same line
// on standard error naming the full paths.
#pragma once
#include <string>

// Copies name, with its terminator, into title from position at, then turns
// the whole title to upper case (only a..z change).
void put_title_name(char* title, int at, const char* name);

// ---- The window's title ------------------------------------------------------
//   "SAVE1.SAV - PLIM Save Game Editor"            opened, nothing written yet
//   "SAVE.TGA - not a PLIM save?"                  a flag set at start
//   "SAVE1.SAV - saved 12:03"                      the save written
//   "SAVE1.SAV - FANFARE.WAV written to ~/Desktop" an output written
// A flag stays before the last write: "SAVE.TGA - not a PLIM save? - saved 12:03".
struct WindowTitle {
  std::string name;    // the save's file name, without its folder
  std::string flag;    // "" none
  std::string last;    // what the last write did; "" nothing written yet
};
std::string compose_window_title(const WindowTitle& title);

// The save opened: the window named after it; no flag, nothing written.
void title_open_save(const char* save_path);
// A flag for the save, set at start ("not a PLIM save?").
void title_flag_save(const char* flag);
// The save was written just now.
void title_tell_saved();
// An output (named as the file layer takes it) was written whole.
void title_tell_output(const char* output_path);
// The title as it stands.
const WindowTitle& window_title();
