// The write transaction: every write to the save goes through write_record.
// A record's parts (a territory's two copies, or slot 0 and knight 1) reach
// the file whole or not at all, only while the open file is still the save
// at its path and still holds what the record's read found there, under the
// write lock our programs share, only once the save's backup (when one is
// wanted) has been made and the write is safe in the save's history (when
// one is kept). An undo or a redo is such a write too, of the bytes the
// history holds.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"

#include "platform/dos/dosfile.h"

namespace {

// Saves never grow the file: a record that would reach past its end means the
// file is not the save game it was taken for, and nothing of it is written.
int16_t check_fits(int16_t file, uint32_t end) {
  int32_t length = dos_length(file);
  if (length < 0) return RECORD_WRITE_FAILED;
  if (end > uint32_t(length)) return RECORD_FILE_TOO_SHORT;
  return RECORD_SAVED;
}

bool write_at(int16_t file, uint32_t offset, const uint8_t* bytes, uint16_t count) {
  if (dos_seek(file, offset) != int32_t(offset)) return false;
  return dos_write(file, bytes, count) == count;
}

// One place of a record in the file, the bytes that go there, and the bytes
// the file must still hold there for the write to go ahead: what the
// record's read found, or for an undo or a redo what the history left.
struct RecordPart {
  uint32_t offset;
  const uint8_t* bytes;
  uint16_t count;
  const uint8_t* must_hold = nullptr;
};
constexpr int MAX_PARTS = RECORD_PARTS;
constexpr uint16_t MAX_PART_SIZE = KNIGHT_SIZE;

// The save's write lock, held from a write's first check to its flush and
// let go on every way out.
class WriteLock {
 public:
  explicit WriteLock(int16_t file) : file_(file), held_(dos_lock(file) == 0) {}
  ~WriteLock() {
    if (held_) dos_unlock(file_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool held() const { return held_; }

 private:
  int16_t file_;
  bool held_;
};

// Gives every part that was written, or may have been in part, the bytes the
// file held before (the failed part and those before it, last first). True
// when the record is as it was: every put-back went down whole, or the file
// reads back as before where one did not.
bool put_back(int16_t file, const RecordPart* parts, const uint8_t (*before)[MAX_PART_SIZE], int failed) {
  bool whole = true;
  for (int k = failed; k >= 0; --k) whole = write_at(file, parts[k].offset, before[k], parts[k].count) && whole;
  dos_commit(file);
  if (whole) return true;
  for (int k = failed; k >= 0; --k) {
    uint8_t now[MAX_PART_SIZE];
    if (dos_seek(file, parts[k].offset) != int32_t(parts[k].offset) ||
        dos_read(file, now, parts[k].count) != parts[k].count ||
        std::memcmp(now, before[k], parts[k].count) != 0)
      return false;
  }
  return true;
}

// The write entered in the history before any of its bytes reach the file:
// every part, with the bytes the file holds there and the bytes that go
// there. A write that changes nothing is no step anyone would undo, and is
// left out. *entered tells whether an entry was made (its SEQ in *entry).
int16_t enter_in_history(SaveFile& save, const RecordPart* parts, const uint8_t (*before)[MAX_PART_SIZE],
                         int count, JournalEntry* entry, bool* entered) {
  *entered = false;
  if (!save.history_wanted()) return RECORD_SAVED;
  entry->program = save.program();
  entry->ranges.clear();
  bool changes = false;
  for (int i = 0; i < count; ++i) {
    JournalRange range{.offset = parts[i].offset,
                       .before = std::vector<uint8_t>(before[i], before[i] + parts[i].count),
                       .after = std::vector<uint8_t>(parts[i].bytes, parts[i].bytes + parts[i].count)};
    changes = changes || range.before != range.after;
    entry->ranges.push_back(std::move(range));
  }
  if (!changes) return RECORD_SAVED;
  if (save.journal().empty()) {
    save.keep_history(true, nullptr);   // notes again why the journal has no path
    return RECORD_HISTORY_FAILED;
  }
  int16_t code = journal_append(save.journal(), entry);
  if (code != JOURNAL_OK) {
    save.note_history_failure(code, journal_errno());
    return RECORD_HISTORY_FAILED;
  }
  *entered = true;
  return RECORD_SAVED;
}

// Writes a record's parts in order, holding the save's write lock, in these
// steps (the record writes of every program take the same ones):
//   1. the lock, so that another of our programs never writes in between;
//   2. the record fits the file, and the file is still the save at its path:
//      another program may have replaced or deleted it, and a write would
//      land in a file nobody will read;
//   3. every part still holds what the record's read found there, or another
//      program changed the record since and nothing is written;
//   4. the backup before the run's first write;
//   5. the history's entry, flushed, before any byte reaches the file;
//   6. the parts, in order: when one fails, it and the parts before it get
//      back the bytes the file held, so the record stays as it was and the
//      change is reported as lost; when that fails too, the record may be
//      half written, and the write says so; either way the history's entry
//      is undone in the history too, so that the next undo is not refused
//      on its account;
//   7. the flush, then the lock is let go.
int16_t write_record(SaveFile& save, const RecordPart* parts, int count, JournalEntry* entry) {
  int16_t file = save.handle();
  WriteLock lock(file);
  if (!lock.held()) return RECORD_WRITE_FAILED;

  uint32_t end = 0;
  for (int i = 0; i < count; ++i) end = std::max(end, parts[i].offset + parts[i].count);
  int16_t code = check_fits(file, end);
  if (code != RECORD_SAVED) return code;
  if (!dos_still_at_path(file)) return RECORD_FILE_REPLACED;

  uint8_t before[MAX_PARTS][MAX_PART_SIZE];
  for (int i = 0; i < count; ++i) {
    if (dos_seek(file, parts[i].offset) != int32_t(parts[i].offset) ||
        dos_read(file, before[i], parts[i].count) != parts[i].count)
      return RECORD_WRITE_FAILED;
  }
  for (int i = 0; i < count; ++i)
    if (parts[i].must_hold && std::memcmp(before[i], parts[i].must_hold, parts[i].count) != 0)
      return RECORD_CHANGED_ON_DISK;

  code = save.back_up_once();
  if (code != RECORD_SAVED) return code;

  bool entered = false;
  code = enter_in_history(save, parts, before, count, entry, &entered);
  if (code != RECORD_SAVED) return code;

  for (int i = 0; i < count; ++i) {
    if (write_at(file, parts[i].offset, parts[i].bytes, parts[i].count)) continue;
    bool as_it_was = put_back(file, parts, before, i);
    if (entered) {
      JournalEntry undone = journal_step_of(*entry, JOURNAL_UNDO, save.program().c_str());
      journal_append(save.journal(), &undone);
    }
    return as_it_was ? RECORD_WRITE_FAILED : RECORD_MAY_BE_DAMAGED;
  }
  // An accepted change must survive a crash once the dialog has closed.
  return dos_commit(file) == 0 ? RECORD_SAVED : RECORD_WRITE_FAILED;
}

}  // namespace

int16_t write_territory(SaveFile& save, int16_t t, TerritoryRecord& record, RecordRead& read) {
  if (read.index != t) return RECORD_CHANGED_ON_DISK;
  uint8_t bytes[TERRITORY_SIZE];
  pack_territory(record, bytes);
  const RecordPart parts[] = {
      {territory_offset(t), bytes, TERRITORY_SIZE, read.parts[TERRITORY_FIRST_COPY]},
      {territory_copy_offset(t), bytes, TERRITORY_SIZE, read.parts[TERRITORY_SECOND_COPY]}};
  JournalEntry entry{.kind = RecordKind::TERRITORY, .index = t, .label = record_label(RecordKind::TERRITORY, t),
                     .ranges = {}};
  int16_t code = write_record(save, parts, 2, &entry);
  if (code == RECORD_SAVED) {
    std::memcpy(read.parts[TERRITORY_FIRST_COPY], bytes, TERRITORY_SIZE);
    std::memcpy(read.parts[TERRITORY_SECOND_COPY], bytes, TERRITORY_SIZE);
  }
  if (code == RECORD_CHANGED_ON_DISK) read_territory(save, t, record, read);
  return code;
}

int16_t write_knight(SaveFile& save, int16_t n, KnightRecord& record, RecordRead& read) {
  if (read.index != n) return RECORD_CHANGED_ON_DISK;
  // The record in memory changes only once the file has taken it.
  PackedKnight packed = pack_knight(n, record, read);
  // For knight 1 slot 0 comes first, as the game keeps them.
  const RecordPart parts[] = {{SLOT0_OFFSET, packed.slot0, KNIGHT_SIZE, read.parts[KNIGHT_SLOT0_PART]},
                              {knight_offset(n), packed.own, KNIGHT_SIZE, read.parts[KNIGHT_OWN_PART]}};
  JournalEntry entry{.kind = RecordKind::KNIGHT, .index = n, .label = record_label(RecordKind::KNIGHT, n),
                     .ranges = {}};
  int16_t code = n == 1 ? write_record(save, parts, 2, &entry) : write_record(save, parts + 1, 1, &entry);
  if (code == RECORD_SAVED) {
    record = packed.record;
    if (n == 1) std::memcpy(read.parts[KNIGHT_SLOT0_PART], packed.slot0, KNIGHT_SIZE);
    std::memcpy(read.parts[KNIGHT_OWN_PART], packed.own, KNIGHT_SIZE);
  }
  if (code == RECORD_CHANGED_ON_DISK) read_knight(save, n, record, read);
  return code;
}

int16_t step_history(SaveFile& save, JournalAction action, JournalEntry* edit) {
  if (!save.history_wanted()) return RECORD_HISTORY_OFF;
  if (save.journal().empty()) {
    save.keep_history(true, nullptr);
    return RECORD_HISTORY_FAILED;
  }
  std::vector<JournalEntry> entries;
  int16_t code = journal_read(save.journal(), &entries);
  if (code != JOURNAL_OK) {
    save.note_history_failure(code, journal_errno());
    return RECORD_HISTORY_FAILED;
  }
  JournalState state = journal_replay(entries);
  const JournalEntry* next =
      action == JOURNAL_UNDO ? journal_next_undo(entries, state) : journal_next_redo(entries, state);
  if (!next) return RECORD_NOTHING_TO_STEP;
  *edit = *next;
  JournalEntry step = journal_step_of(*next, action, save.program().c_str());
  // An entry whose ranges are not the record's parts (a journal edited by
  // hand, or of another layout) is never written anywhere.
  ByteRange places[MAX_PARTS];
  int count = record_parts(step.kind, step.index, places);
  if (count == 0 || size_t(count) != step.ranges.size()) return RECORD_CHANGED_SINCE;
  // The write fills the step's ranges afresh from the file, so the parts
  // point into a copy of them.
  const std::vector<JournalRange> ranges = step.ranges;
  RecordPart parts[MAX_PARTS];
  for (int i = 0; i < count; ++i) {
    const JournalRange& range = ranges[size_t(i)];
    if (range.offset != places[i].first || range.after.size() != places[i].count ||
        range.before.size() != places[i].count)
      return RECORD_CHANGED_SINCE;
    parts[i] = {range.offset, range.after.data(), places[i].count, range.before.data()};
  }
  // Here a part that does not hold what it must is the history's refusal.
  code = write_record(save, parts, count, &step);
  return code == RECORD_CHANGED_ON_DISK ? RECORD_CHANGED_SINCE : code;
}

std::string record_short_name(const JournalEntry& entry) {
  return record_exists(entry.kind, entry.index) ? record_name(entry.kind, entry.index) : entry.label;
}

const char* record_write_message(int16_t code) {
  switch (code) {
    case RECORD_SAVED: return "";
    case RECORD_FILE_TOO_SHORT: return "Save file too short - nothing written...";
    case RECORD_BACKUP_FAILED: return "Can't back up save - nothing written...";
    case RECORD_CHANGED_ON_DISK: return "Save changed on disk - not written...";
    case RECORD_HISTORY_FAILED: return "Can't keep history - nothing written...";
    default: return "Error writing save file - changes may be lost...";
  }
}

std::string record_damage_reason(RecordKind kind, int16_t index, const std::string& save_path) {
  std::string name = record_exists(kind, index) ? record_key(record_name(kind, index)) : std::to_string(index);
  return std::string(record_kind_name(kind)) + " " + name +
         " may be damaged: a write failed part of the way and putting the record back failed too; restore the "
         "save from its backup " + save_path + SAVE_BACKUP_SUFFIX;
}
