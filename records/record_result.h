// The results of a record write, an undo or a redo, and the status-line text
// that tells the user of each. Apart from the records so that the open save
// (save_file.h) can give them without knowing the records.
#pragma once
#include <cstdint>

constexpr int16_t RECORD_SAVED = 0;
constexpr int16_t RECORD_FILE_TOO_SHORT = 1;
constexpr int16_t RECORD_WRITE_FAILED = 2;
constexpr int16_t RECORD_FILE_REPLACED = 3;   // renamed over or deleted behind our back
constexpr int16_t RECORD_BACKUP_FAILED = 4;   // no backup could be made, so nothing was written
constexpr int16_t RECORD_CHANGED_ON_DISK = 5; // not as read: another program changed it; nothing written
constexpr int16_t RECORD_MAY_BE_DAMAGED = 6;  // failed part of the way, and putting it back failed too
constexpr int16_t RECORD_HISTORY_FAILED = 7;  // the history could not be kept (or read), so nothing was written
constexpr int16_t RECORD_CHANGED_SINCE = 8;   // undo or redo refused: the record is not as the history left it
constexpr int16_t RECORD_NOTHING_TO_STEP = 9; // no edit to undo or redo
constexpr int16_t RECORD_HISTORY_OFF = 10;    // undo or redo asked for with --no-history

// The status-line text of a result ("" for success).
const char* record_write_message(int16_t code);
