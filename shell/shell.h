// The program shell's shared pieces: the message table, the save file's
// handle, the game directory, the two shared dialog handlers and the console
// and keyboard calls that the library uses before, during and after the
// graphics screen.
#pragma once
#include <cstdint>

extern const char* const error_messages[7];

extern int16_t save_handle;        // -1 once closed
extern const char* game_dir;       // "." unless argument 2 names it

int close_save_file();             // the quit callback; a second call is a harmless failure
int16_t dialog_close();            // EV_CLOSE
int16_t dialog_on_key_esc(uint16_t key);  // EV_CLOSE for Esc, else 0

void print_line(const char* text); // text, then CR LF
void print_text(const char* text); // text alone
void print_error(const char* text); // text and a line end on standard error
void set_video_mode(uint8_t mode);
uint16_t poll_key();               // never waits; 0 when no key

// The program entry, kept apart from main() so that every executable that
// carries the program (the real one and the headless runner) shares it.
int plimedit_main(int argc, char** argv);
