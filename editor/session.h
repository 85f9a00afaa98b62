// What one editing session shares between the editor's dialogs and the
// program entry: the message table, the open save, the game directory, the
// records the dialogs show, the two dialog handlers that every dialog uses,
// and the report of a record write. The dialogs hand the save, the records
// and the folder to the records layer.
#pragma once
#include <cstdint>

#include "fenwy/fenwy.h"
#include "records/layout.h"
#include "records/save_file.h"

extern const char* const error_messages[ERR_COUNT];   // one line for each ERR_* code

// The save being edited, opened by the entry. Made on first use, so that it
// is gone before the file layer it closes through.
SaveFile& session_save();
extern const char* game_dir;       // "." unless argument 2 names it

int close_save_file();             // the quit callback; a second call is a harmless failure

// The editor holds one territory and one knight, each with what its read
// found (knight_read holds the one copy of slot 0 beside knight 1): each
// dialog reads its record afresh when it opens and writes it back on OK.
extern TerritoryRecord territory_record;
extern KnightRecord knight_record;
extern RecordRead territory_read;
extern RecordRead knight_read;
// The records layer's reads and writes of those records, on the session's
// save; the writes return its result codes (records/record_result.h).
void read_territory(int16_t t);
int16_t write_territory(int16_t t);
void read_knight(int16_t n);
int16_t write_knight(int16_t n);
// Puts right what a stopped run left half written in the save at path,
// before the entry opens it (records.h: resolve_interrupted_writes): each
// write put back or left alone is told on standard error as plimtool tells
// it, and the first of them on the status line once the screen is up
// (show_start_status).
void resolve_interrupted_at_start(const char* path);
void show_start_status();
// Tells of a record write's result in the status line (nothing for success);
// of a record left half written, also on standard error, as plimtool does;
// when the history could not be kept, its reason on standard error.
void report_record_write(int16_t code, RecordKind kind, int16_t index);
EventCode dialog_close();          // EV_CLOSE
EventCode dialog_on_key_esc(uint16_t key);  // EV_CLOSE for Esc, else 0
