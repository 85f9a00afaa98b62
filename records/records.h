// The save file's records as the dialogs and the command-line tool write
// them, through the very same functions, so that the two can never write
// different bytes for the same edit: a record's write, and undo and redo of
// the history's edits. Where the records lie and how they are read is the
// layout's (layout.h); the results are record_result.h's.
//
// Every function takes the save, the record and what its read found from its
// caller: the editor keeps the system's one territory and one knight
// (editor/session.h), the tool a record of each kind and number.
#pragma once
#include <cstdint>
#include <string>

#include "records/journal.h"
#include "records/layout.h"
#include "records/record_result.h"
#include "records/save_file.h"

// Writes return 0 when every byte reached the file, else a non-zero code. A
// record is written whole or not at all: not when it would reach past the end
// of the file, the file at the save's path is no longer the open one, or the
// file no longer holds what the read of the record found (then the record
// is read again, so that memory holds what the file does), and put back as
// it was when a write fails part of the way. A record other than the one
// read is not written either: there is nothing to tell a change by. Each
// write holds the save's write lock (dos_lock) from its checks to its flush.
// The save's backup (SaveFile::keep_backup) is made before the first byte is
// written, and the write is entered in the save's history
// (SaveFile::keep_history) before its bytes reach the file; a write that
// changes no byte is no entry. On success record and read hold what the file
// does.
int16_t write_territory(SaveFile& save, int16_t t, TerritoryRecord& record, RecordRead& read);
int16_t write_knight(SaveFile& save, int16_t n, KnightRecord& record, RecordRead& read);
// Undo (JOURNAL_UNDO) or redo (JOURNAL_REDO) the history's next edit of that
// way: its before (undo) or after (redo) bytes go into the file through the
// same write as a dialog's OK, entered in the history as that step, and only
// while the file holds the bytes the edit left (undo) or found (redo) in
// every range. The edit taken is copied to *edit (also when it is refused).
// RECORD_NOTHING_TO_STEP when there is none; RECORD_HISTORY_OFF without a
// history to take it from.
int16_t step_history(SaveFile& save, JournalAction action, JournalEntry* edit);
// The record's own name ("York", "Lancelot"), or the label for an index out
// of range.
std::string record_short_name(const JournalEntry& entry);
// What every program says beside RECORD_MAY_BE_DAMAGED's message, after its
// own name and the save's path: the record by its key ("territory bennevis",
// "knight lancelot") and that the save must come back from its backup.
std::string record_damage_reason(RecordKind kind, int16_t index, const std::string& save_path);
