// The save-game editor: its dialogs, the selection globals, and the handlers
// of the main screen, the record dialogs, undo and redo, and the archive
// tools. The save's records, their names and the archives' readers are the
// records layer's (records/), which this header brings in for the dialogs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "fenwy/fenwy.h"
#include "records/game_folder.h"
#include "records/picture_archive.h"
#include "records/records.h"

// ---- Main screen and about box ---------------------------------------------
extern Dialog main_dialog;
extern Dialog about_dialog;
extern int16_t selected_territory;
extern int16_t selected_knight;

int16_t territory_at(int16_t x, int16_t y);
int16_t knight_at(int16_t x, int16_t y);
EventCode main_on_key(uint16_t key);
EventCode main_on_move(int16_t x, int16_t y, int16_t buttons);
EventCode on_exit();
EventCode on_about();
EventCode on_get_sounds();
EventCode on_pictures();
EventCode map_on_move(int16_t x, int16_t y, int16_t buttons);
EventCode map_on_click(int16_t x, int16_t y);
EventCode knight_on_move(int16_t x, int16_t y, int16_t buttons);
EventCode knight_on_click(int16_t x, int16_t y);
// Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z on the main screen (editor/history.cpp):
// true, with the handler's result, for those keys; false for any other.
bool history_key(uint16_t key, EventCode* result);
EventCode undo_last_write();
EventCode redo_last_write();

// ---- Territory and knight dialogs ---------------------------------------------
extern Dialog territory_dialog;
extern Dialog knight_dialog;
ErrorCode territory_init();
EventCode territory_ok();
ErrorCode knight_init();
EventCode knight_ok();

// ---- Shared by the archive tools ------------------------------------------------
// Leaves a list with no items and none current.
void clear_list(Selector& list);

// ---- Sound archive ------------------------------------------------------------
extern Dialog sounds_dialog;
ErrorCode open_sound_archive();
EventCode extract_sound();
void close_sound_archive();

// ---- Picture archives -----------------------------------------------------------
extern Dialog pictures_dialog;
ErrorCode list_picture_archives();
void release_picture_list();
EventCode view_picture();
EventCode save_picture_tga();
// 0, or PICTURE_UNREADABLE when no picture is selected or it can't be opened.
constexpr int16_t PICTURE_UNREADABLE = -3;
int16_t decode_picture(RowSink sink);
void draw_picture_row(int16_t row, const uint8_t* pixels);
void write_tga_row(int16_t row, const uint8_t* pixels);
