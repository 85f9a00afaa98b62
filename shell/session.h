// What one editing session shares between the editor's dialogs and the
// program entry: the message table, the save file's handle, the game
// directory, and the two dialog handlers that every dialog uses.
#pragma once
#include <cstdint>

#include "fenwy/fenwy.h"

extern const char* const error_messages[ERR_COUNT];   // one line for each ERR_* code

extern int16_t save_handle;        // -1 once closed
extern const char* game_dir;       // "." unless argument 2 names it

int close_save_file();             // the quit callback; a second call is a harmless failure
EventCode dialog_close();          // EV_CLOSE
EventCode dialog_on_key_esc(uint16_t key);  // EV_CLOSE for Esc, else 0
