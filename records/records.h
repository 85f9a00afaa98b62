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
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// Several records in one write, as the writes above make one: one history
// entry holding every part of every record, one flush of the history, the
// writes, one flush of the save; so all of them reach the file or none does.
// Each names its record and, by its kind, the record in memory, with what
// its read found. When a record is not as read, *failed is its place in the
// list (RECORD_CHANGED_ON_DISK) and every record is read again.
struct RecordWrite {
  RecordKind kind = RecordKind::TERRITORY;
  int16_t index = 0;
  TerritoryRecord* territory = nullptr;   // for a territory
  KnightRecord* knight = nullptr;         // for a knight
  RecordRead* read = nullptr;
};
int16_t write_records(SaveFile& save, const RecordWrite* records, size_t count, size_t* failed);
// The records whose parts an entry's ranges are, in order, as a write of
// them lays them down; empty when the ranges are not whole records' parts
// (a journal edited by hand, or of another layout).
std::vector<RecordId> entry_records(const JournalEntry& entry);
// Undo (JOURNAL_UNDO) or redo (JOURNAL_REDO) the history's next edit of that
// way: its before (undo) or after (redo) bytes go into the file through the
// same write as a dialog's OK, entered in the history as that step, and only
// while the file holds the bytes the edit left (undo) or found (redo) in
// every one of its own ranges; what else in the file changed does not count.
// The save's lock is taken before the history is read, so that the step
// chosen is the one written. The edit taken is copied to *edit (also when it
// is refused); when it is refused as RECORD_CHANGED_SINCE, *changed_record
// (when given) names the record that changed. RECORD_NOTHING_TO_STEP when
// there is none; RECORD_HISTORY_OFF without a history to take it from.
int16_t step_history(SaveFile& save, JournalAction action, JournalEntry* edit, RecordId* changed_record = nullptr);
// Sets aside the next undo (or redo) without writing the save, when it is
// still the edit numbered seq (the one a refusal named): entered in the
// history as skipped, so that the step past it comes next. The edit is
// copied to *edit. RECORD_NOTHING_TO_STEP when the next step is another.
int16_t skip_history_step(SaveFile& save, JournalAction action, uint64_t seq, JournalEntry* edit);
// Whether an undo (or redo) of the edit could be taken now: the save's bytes
// (file, read whole) hold its after-bytes (before-bytes) in every one of its
// ranges.
bool step_possible(std::string_view file, const JournalEntry& edit, JournalAction action);
// The record's own name ("York", "Lancelot"), "York and 2 more" for an entry
// of several records, or the label for ranges that are no records' parts.
std::string record_short_name(const JournalEntry& entry);

// A write that a stopped run left unfinished (a history entry that no mark
// follows), as the next open of the save found it. Before anything else
// reads or writes the save, every such entry is resolved, newest first:
// every range holding its after-bytes is a write that was whole (marked
// done); every range its before-bytes, one that never began (marked
// cancelled); a mix of the two is put back to the before-bytes, flushed, and
// marked cancelled (put_back); a range holding bytes of neither was changed
// since by another program (the game saved in between), and is left as it
// is, the entry cancelled (left_alone). The last two are told.
// Before them, the temporary files of ours that a stopped run left beside
// the save are taken away, and a restore stopped on its second route is
// finished: the backup gets the save as it was from the copy kept beside it
// (restore_keep_path), told as a restore.
struct InterruptedWrite {
  std::vector<RecordId> records;   // empty for ranges that are no records' parts
  std::string label;               // the entry's
  bool put_back = false;           // else left as it was found
  bool restore = false;            // a restore finished, not an entry
};
// Opens the save at path for writing on its own, under the save's lock, and
// resolves; RECORD_SAVED when nothing was left to resolve or all of it was,
// else the failure (the entries stay for the next open). A save without a
// history, or one that cannot be opened for writing, is left as it is.
int16_t resolve_interrupted_writes(const char* path, std::vector<InterruptedWrite>* told);
// "york was being written when a run stopped; put back as it was", for the
// line after a program's name and the save's path.
// The history entry of a restore: the parts of every record whose bytes the
// backup holds otherwise than the save (both given whole), so that undo puts
// the records back as they were; appended and flushed to the disk before the
// restore changes a file, marked by the caller (journal_mark) once it has.
// *entered unset when nothing would change or no history is kept.
int16_t enter_restore(SaveFile& save, const std::string& save_bytes, const std::string& backup_bytes,
                      JournalEntry* entry, bool* entered);
std::string interrupted_write_text(const InterruptedWrite& write);
// What every program says beside RECORD_MAY_BE_DAMAGED's message, after its
// own name and the save's path: the record by its key ("territory bennevis",
// "knight lancelot") and that the save must come back from its backup.
std::string record_damage_reason(RecordKind kind, int16_t index, const std::string& save_path);
