// The write transaction: every write to the save goes through write_parts.
// The parts of the records it writes (a territory's two copies, or slot 0 and
// knight 1; of one record or of many) reach the file whole or not at all,
// only while the open file is still the save at its path and still holds what
// the records' reads found there, under the write lock our programs share,
// only once the save's backup (when one is wanted) has been made, and as a
// write-ahead log: the history's entry, with the bytes before and after of
// every part, is on the disk before the first byte is written, and is marked
// done once the save is. An undo or a redo is such a write too, of the bytes
// the history holds. A write that a stopped run left without its mark is put
// right when the save is next opened (resolve_interrupted_writes).
#include <algorithm>
#include <array>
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

bool read_range(int16_t file, uint32_t offset, uint8_t* bytes, uint16_t count) {
  return dos_seek(file, offset) == int32_t(offset) && dos_read(file, bytes, count) == count;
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
using Bytes = std::vector<uint8_t>;

// The save's write lock, held from a write's first check to its mark and
// let go on every way out. An undo or redo takes it before it reads the
// history, and its write then runs inside that hold: a lock already held on
// the file is neither taken again nor let go early.
class WriteLock {
 public:
  explicit WriteLock(int16_t file) : file_(file) {
    if (file == held_file) {
      held_ = true;
      return;
    }
    held_ = owner_ = dos_lock(file) == 0;
    if (owner_) held_file = file;
  }
  ~WriteLock() {
    if (!owner_) return;
    held_file = -1;
    dos_unlock(file_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool held() const { return held_; }

 private:
  static inline int16_t held_file = -1;
  int16_t file_;
  bool held_ = false;
  bool owner_ = false;
};

// Gives every part up to last, which was written or may have been in part,
// the bytes the file held before, last first, and flushes them. True when the
// records are as they were: every put-back went down whole and was flushed,
// or the file reads back as before where one did not.
bool put_back(int16_t file, const std::vector<RecordPart>& parts, const std::vector<Bytes>& before, size_t last) {
  bool whole = true;
  for (size_t k = last + 1; k-- > 0;) whole = write_at(file, parts[k].offset, before[k].data(), parts[k].count) && whole;
  whole = dos_commit(file) == 0 && whole;
  if (whole) return true;
  for (size_t k = 0; k <= last; ++k) {
    Bytes now(parts[k].count);
    if (!read_range(file, parts[k].offset, now.data(), parts[k].count) || now != before[k]) return false;
  }
  return true;
}

// The write entered in the history before any of its bytes reach the file:
// every part, with the bytes the file holds there and the bytes that go
// there. A write that changes nothing is no step anyone would undo, and is
// left out. *entered tells whether an entry was made (its SEQ in *entry).
int16_t enter_in_history(SaveFile& save, const std::vector<RecordPart>& parts, const std::vector<Bytes>& before,
                         JournalEntry* entry, bool* entered, JournalFile& journal) {
  *entered = false;
  if (!save.history_wanted()) return RECORD_SAVED;
  entry->program = save.program();
  entry->ranges.clear();
  bool changes = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    JournalRange range{.offset = parts[i].offset,
                       .before = before[i],
                       .after = Bytes(parts[i].bytes, parts[i].bytes + parts[i].count)};
    changes = changes || range.before != range.after;
    entry->ranges.push_back(std::move(range));
  }
  if (!changes) return RECORD_SAVED;
  if (save.journal().empty()) {
    save.keep_history(true, nullptr);   // notes again why the journal has no path
    return RECORD_HISTORY_FAILED;
  }
  int16_t code = journal.path() == save.journal() ? JOURNAL_OK : journal.open(save.journal(), true, JOURNAL_NEWEST);
  if (code == JOURNAL_OK) code = journal.append(entry);
  if (code != JOURNAL_OK) {
    save.note_history_failure(code, journal_errno());
    return RECORD_HISTORY_FAILED;
  }
  *entered = true;
  return RECORD_SAVED;
}

// Writes the parts in order, holding the save's write lock, in these steps
// (the record writes of every program take the same ones):
//   1. the lock, so that another of our programs never writes in between;
//   2. the records fit the file, and the file is still the save at its path:
//      another program may have replaced or deleted it, and a write would
//      land in a file nobody will read;
//   3. every part still holds what the records' reads found there, or
//      another program changed a record since (*changed names the first such
//      part) and nothing is written;
//   4. the backup before the run's first write;
//   5. the history's entry, every part's bytes before and after, appended
//      and flushed to the disk: from here on a stop at any point is put right
//      at the next open;
//   6. the parts, in order;
//   7. the save flushed to the disk;
//   8. the entry marked done (written, not flushed: a mark lost with the
//      power is found again from the bytes), then the lock is let go.
// When a part's write or the flush fails, the parts get back the bytes the
// file held, flushed, and the entry is marked cancelled: the change is
// reported as lost. When that fails too, the records may be half written,
// and the write says so; the entry stays unmarked, for the next open to put
// right.
// An undo or redo hands in the history it chose its step from, open with its
// lock held, so that the entry goes into the very journal that was read.
int16_t write_parts(SaveFile& save, const std::vector<RecordPart>& parts, JournalEntry* entry, size_t* changed,
                    JournalFile* chosen_from = nullptr) {
  JournalFile own;
  JournalFile& journal = chosen_from ? *chosen_from : own;
  int16_t file = save.handle();
  WriteLock lock(file);
  if (!lock.held()) return RECORD_WRITE_FAILED;

  uint32_t end = 0;
  for (const RecordPart& part : parts) end = std::max(end, part.offset + part.count);
  int16_t code = check_fits(file, end);
  if (code != RECORD_SAVED) return code;
  if (!dos_still_at_path(file)) return RECORD_FILE_REPLACED;

  std::vector<Bytes> before(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    before[i].resize(parts[i].count);
    if (!read_range(file, parts[i].offset, before[i].data(), parts[i].count)) return RECORD_WRITE_FAILED;
  }
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i].must_hold && std::memcmp(before[i].data(), parts[i].must_hold, parts[i].count) != 0) {
      *changed = i;
      return RECORD_CHANGED_ON_DISK;
    }

  code = save.back_up_once();
  if (code != RECORD_SAVED) return code;

  bool entered = false;
  code = enter_in_history(save, parts, before, entry, &entered, journal);
  if (code != RECORD_SAVED) return code;

  auto undo_written = [&](size_t last) {
    bool as_it_was = put_back(file, parts, before, last);
    if (as_it_was && entered) journal.mark(entry->seq, JOURNAL_CANCELLED);
    return as_it_was ? RECORD_WRITE_FAILED : RECORD_MAY_BE_DAMAGED;
  };
  for (size_t i = 0; i < parts.size(); ++i)
    if (!write_at(file, parts[i].offset, parts[i].bytes, parts[i].count)) return undo_written(i);
  // An accepted change must survive a crash once the dialog has closed.
  if (dos_commit(file) != 0) return undo_written(parts.size() - 1);
  if (entered) journal.mark(entry->seq, JOURNAL_DONE);
  return RECORD_SAVED;
}

// What a record write packs, kept until the file has taken it.
struct Packed {
  std::array<uint8_t, TERRITORY_SIZE> territory;
  PackedKnight knight;
};

std::string labels_of(const RecordWrite* records, size_t count) {
  std::string label;
  for (size_t i = 0; i < count; ++i) label += (i ? ", " : "") + record_label(records[i].kind, records[i].index);
  return label;
}

}  // namespace

int16_t write_records(SaveFile& save, const RecordWrite* records, size_t count, size_t* failed) {
  *failed = 0;
  if (count == 0) return RECORD_SAVED;
  std::vector<Packed> packed(count);
  std::vector<RecordPart> parts;
  std::vector<size_t> owner;   // the record of each part
  for (size_t r = 0; r < count; ++r) {
    const RecordWrite& w = records[r];
    RecordRead& read = *w.read;
    if (read.index != w.index || !record_exists(w.kind, w.index)) {
      *failed = r;
      return RECORD_CHANGED_ON_DISK;
    }
    if (w.kind == RecordKind::TERRITORY) {
      pack_territory(*w.territory, packed[r].territory.data());
      const uint8_t* bytes = packed[r].territory.data();
      parts.push_back({territory_offset(w.index), bytes, TERRITORY_SIZE, read.parts[TERRITORY_FIRST_COPY]});
      parts.push_back({territory_copy_offset(w.index), bytes, TERRITORY_SIZE, read.parts[TERRITORY_SECOND_COPY]});
      owner.insert(owner.end(), 2, r);
    } else {
      // The record in memory changes only once the file has taken it.
      packed[r].knight = pack_knight(w.index, *w.knight, read);
      // For knight 1 slot 0 comes first, as the game keeps them.
      if (w.index == 1) {
        parts.push_back({SLOT0_OFFSET, packed[r].knight.slot0, KNIGHT_SIZE, read.parts[KNIGHT_SLOT0_PART]});
        owner.push_back(r);
      }
      parts.push_back({knight_offset(w.index), packed[r].knight.own, KNIGHT_SIZE, read.parts[KNIGHT_OWN_PART]});
      owner.push_back(r);
    }
  }
  JournalEntry entry{.kind = records[0].kind, .index = records[0].index, .label = labels_of(records, count),
                     .ranges = {}};
  size_t changed = 0;
  int16_t code = write_parts(save, parts, &entry, &changed);
  if (code == RECORD_CHANGED_ON_DISK) *failed = owner[changed];
  for (size_t r = 0; r < count; ++r) {
    const RecordWrite& w = records[r];
    RecordRead& read = *w.read;
    if (code == RECORD_SAVED && w.kind == RecordKind::TERRITORY) {
      std::memcpy(read.parts[TERRITORY_FIRST_COPY], packed[r].territory.data(), TERRITORY_SIZE);
      std::memcpy(read.parts[TERRITORY_SECOND_COPY], packed[r].territory.data(), TERRITORY_SIZE);
    } else if (code == RECORD_SAVED) {
      *w.knight = packed[r].knight.record;
      if (w.index == 1) std::memcpy(read.parts[KNIGHT_SLOT0_PART], packed[r].knight.slot0, KNIGHT_SIZE);
      std::memcpy(read.parts[KNIGHT_OWN_PART], packed[r].knight.own, KNIGHT_SIZE);
    } else if (code == RECORD_CHANGED_ON_DISK) {
      // Memory holds what the file does, for every record of the write.
      if (w.kind == RecordKind::TERRITORY) read_territory(save, w.index, *w.territory, read);
      else read_knight(save, w.index, *w.knight, read);
    }
  }
  return code;
}

int16_t write_territory(SaveFile& save, int16_t t, TerritoryRecord& record, RecordRead& read) {
  RecordWrite write{.kind = RecordKind::TERRITORY, .index = t, .territory = &record, .read = &read};
  size_t failed;
  return write_records(save, &write, 1, &failed);
}

int16_t write_knight(SaveFile& save, int16_t n, KnightRecord& record, RecordRead& read) {
  RecordWrite write{.kind = RecordKind::KNIGHT, .index = n, .knight = &record, .read = &read};
  size_t failed;
  return write_records(save, &write, 1, &failed);
}

int16_t enter_restore(SaveFile& save, const std::string& save_bytes, const std::string& backup_bytes,
                      JournalEntry* entry, bool* entered) {
  *entered = false;
  std::vector<RecordPart> parts;
  std::vector<Bytes> before;
  for (RecordKind kind : RECORD_KINDS)
    for (int16_t i = first_record(kind); i <= last_record(kind); ++i) {
      ByteRange places[RECORD_PARTS];
      int count = record_parts(kind, i, places);
      bool differs = false, held = true;
      for (int p = 0; p < count; ++p) {
        uint32_t end = places[p].first + places[p].count;
        held = held && end <= save_bytes.size() && end <= backup_bytes.size();
        differs = differs || (held && save_bytes.compare(places[p].first, places[p].count, backup_bytes,
                                                         places[p].first, places[p].count) != 0);
      }
      if (!held || !differs) continue;
      if (parts.empty()) entry->kind = kind, entry->index = i;
      for (int p = 0; p < count; ++p) {
        const auto* at = reinterpret_cast<const uint8_t*>(save_bytes.data()) + places[p].first;
        parts.push_back({places[p].first, reinterpret_cast<const uint8_t*>(backup_bytes.data()) + places[p].first,
                         places[p].count});
        before.emplace_back(at, at + places[p].count);
      }
    }
  if (parts.empty()) return RECORD_SAVED;
  entry->label = "restore from the backup";
  JournalFile journal;
  return enter_in_history(save, parts, before, entry, entered, journal);
}

std::vector<RecordId> entry_records(const JournalEntry& entry) {
  std::vector<RecordId> found;
  size_t at = 0;
  while (at < entry.ranges.size()) {
    bool matched = false;
    for (RecordKind kind : RECORD_KINDS) {
      for (int16_t i = first_record(kind); i <= last_record(kind) && !matched; ++i) {
        ByteRange places[RECORD_PARTS];
        int count = record_parts(kind, i, places);
        if (at + size_t(count) > entry.ranges.size()) continue;
        bool whole = true;
        for (int p = 0; p < count && whole; ++p) {
          const JournalRange& range = entry.ranges[at + size_t(p)];
          whole = range.offset == places[p].first && range.before.size() == places[p].count &&
                  range.after.size() == places[p].count;
        }
        if (!whole) continue;
        found.push_back({kind, i});
        at += size_t(count);
        matched = true;
      }
      if (matched) break;
    }
    if (!matched) return {};
  }
  return found;
}

namespace {

// The history of an open save, read under the save's lock, and the edit its
// next undo or redo would take.
struct ChosenStep {
  JournalFile journal;
  const JournalEntry* next = nullptr;
};

int16_t choose_step(SaveFile& save, JournalAction action, ChosenStep* chosen) {
  if (!save.history_wanted()) return RECORD_HISTORY_OFF;
  if (save.journal().empty()) {
    save.keep_history(true, nullptr);
    return RECORD_HISTORY_FAILED;
  }
  int16_t code = chosen->journal.open(save.journal(), false);
  if (code != JOURNAL_OK) {
    save.note_history_failure(code, journal_errno());
    return RECORD_HISTORY_FAILED;
  }
  const std::vector<JournalEntry>& entries = chosen->journal.entries();
  JournalState state = journal_replay(entries);
  chosen->next = action == JOURNAL_UNDO ? journal_next_undo(entries, state) : journal_next_redo(entries, state);
  return chosen->next ? RECORD_SAVED : RECORD_NOTHING_TO_STEP;
}

// The record that the part numbered part of the entry's ranges belongs to.
RecordId record_of_part(const std::vector<RecordId>& records, size_t part) {
  for (const RecordId& r : records) {
    ByteRange places[RECORD_PARTS];
    size_t count = size_t(record_parts(r.kind, r.index, places));
    if (part < count) return r;
    part -= count;
  }
  return records.empty() ? RecordId{} : records.back();
}

}  // namespace

int16_t step_history(SaveFile& save, JournalAction action, JournalEntry* edit, RecordId* changed_record) {
  // The lock before the history is read: no other of our programs can write
  // the save, or enter a step, between the choice and the write.
  WriteLock lock(save.handle());
  if (!lock.held()) return RECORD_WRITE_FAILED;
  ChosenStep chosen;
  int16_t code = choose_step(save, action, &chosen);
  if (code != RECORD_SAVED) return code;
  *edit = *chosen.next;
  JournalEntry step = journal_step_of(*edit, action, save.program().c_str());
  // An entry whose ranges are not whole records' parts (a journal edited by
  // hand, or of another layout) is never written anywhere.
  std::vector<RecordId> records = entry_records(step);
  if (records.empty()) return RECORD_CHANGED_SINCE;
  if (changed_record) *changed_record = records.front();
  // The write fills the step's ranges afresh from the file, so the parts
  // point into a copy of them.
  const std::vector<JournalRange> ranges = step.ranges;
  std::vector<RecordPart> parts;
  for (const JournalRange& range : ranges)
    parts.push_back({range.offset, range.after.data(), uint16_t(range.after.size()), range.before.data()});
  // Here a part that does not hold what it must is the history's refusal:
  // only the step's own ranges count, whatever else in the file changed.
  size_t changed = 0;
  code = write_parts(save, parts, &step, &changed, &chosen.journal);
  if (code != RECORD_CHANGED_ON_DISK) return code;
  if (changed_record) *changed_record = record_of_part(records, changed);
  return RECORD_CHANGED_SINCE;
}

int16_t skip_history_step(SaveFile& save, JournalAction action, uint64_t seq, JournalEntry* edit) {
  WriteLock lock(save.handle());
  if (!lock.held()) return RECORD_WRITE_FAILED;
  ChosenStep chosen;
  int16_t code = choose_step(save, action, &chosen);
  if (code != RECORD_SAVED) return code;
  if (chosen.next->seq != seq) return RECORD_NOTHING_TO_STEP;
  *edit = *chosen.next;
  JournalEntry skip = journal_step_of(*edit, JOURNAL_SKIP, save.program().c_str());
  code = chosen.journal.append(&skip);
  // Nothing of the save is written, so the skip is done once it is entered.
  if (code == JOURNAL_OK) code = chosen.journal.mark(skip.seq, JOURNAL_DONE);
  if (code != JOURNAL_OK) {
    save.note_history_failure(code, journal_errno());
    return RECORD_HISTORY_FAILED;
  }
  return RECORD_SAVED;
}

bool step_possible(std::string_view file, const JournalEntry& edit, JournalAction action) {
  for (const JournalRange& range : edit.ranges) {
    const Bytes& must_hold = action == JOURNAL_UNDO ? range.after : range.before;
    if (range.offset > file.size() || must_hold.size() > file.size() - range.offset ||
        std::memcmp(file.data() + range.offset, must_hold.data(), must_hold.size()) != 0)
      return false;
  }
  return !edit.ranges.empty();
}

std::string record_short_name(const JournalEntry& entry) {
  std::vector<RecordId> records = entry_records(entry);
  if (records.size() > 1)
    return std::string(record_name(records[0].kind, records[0].index)) + " and " + std::to_string(records.size() - 1) +
           " more";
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
