// The save file's records: one territory (stored twice in the file), one
// knight, and slot 0, the record just before knight 1 that the game keeps in
// step with knight 1. Each is read into memory when its dialog opens and
// written back whole on OK, so bytes that no dialog edits return as read.
//
// Every write to the save goes through write_record: a record's parts (a
// territory's two copies, or slot 0 and knight 1) reach the file whole or not
// at all, only while the open file is still the save at its path and still
// holds what the record's read found there, under the write lock our
// programs share, only once the save's backup (when one is wanted) has been
// made and the write is safe in the save's history (when one is kept). An
// undo or a redo is such a write too, of the bytes the history holds.
//
// Words are little-endian in the file whatever the host's byte order, so the
// records are packed and unpacked by hand rather than copied.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "records/records.h"

#include "platform/dos/dosfile.h"

TerritoryRecord territory_record;
KnightRecord knight_record;
uint8_t slot0_record[KNIGHT_SIZE];
RecordRead territory_read;
RecordRead knight_read;

namespace {

int16_t get_word(const uint8_t* bytes, int offset) {
  return int16_t(uint16_t(bytes[offset] | bytes[offset + 1] << 8));
}

void put_word(uint8_t* bytes, int offset, int16_t value) {
  bytes[offset] = uint8_t(uint16_t(value) & 0xFF);
  bytes[offset + 1] = uint8_t(uint16_t(value) >> 8);
}

// One word of a record: where it lies in the bytes, and the member it fills.
template <class Record>
struct WordField {
  uint16_t offset;
  int16_t Record::*member;
};

template <class Record>
using Fields = std::span<const WordField<Record>>;

constexpr WordField<TerritoryRecord> territory_words[] = {
    {TERRITORY_WORD0, &TerritoryRecord::word0},
    {TERRITORY_OWNER, &TerritoryRecord::owner},
    {TERRITORY_PEASANTS, &TerritoryRecord::peasants},
    {TERRITORY_CASTLE_STRENGTH, &TerritoryRecord::castle_strength},
    {TERRITORY_KNIGHTS, &TerritoryRecord::knights},
    {TERRITORY_FOOTMEN, &TerritoryRecord::footmen},
    {TERRITORY_BOWMEN, &TerritoryRecord::bowmen},
    {TERRITORY_CATAPULTS, &TerritoryRecord::catapults},
};

constexpr WordField<KnightRecord> knight_words[] = {
    {KNIGHT_KNIGHTS, &KnightRecord::knights},
    {KNIGHT_FOOTMEN, &KnightRecord::footmen},
    {KNIGHT_BOWMEN, &KnightRecord::bowmen},
    {KNIGHT_CATAPULTS, &KnightRecord::catapults},
    {KNIGHT_WORD8, &KnightRecord::word8},
    {KNIGHT_HOME_CASTLE, &KnightRecord::home_castle},
    {KNIGHT_STRENGTH, &KnightRecord::strength},
    {KNIGHT_CHARISMA, &KnightRecord::charisma},
    {KNIGHT_HONOR, &KnightRecord::honor},
    {KNIGHT_LUCK, &KnightRecord::luck},
    {KNIGHT_GOLD, &KnightRecord::gold},
    {KNIGHT_ARMY_LOCATION, &KnightRecord::army_location},
};

static_assert(std::size(territory_words) * 2 == TERRITORY_SIZE, "every word of a territory");
static_assert(std::size(knight_words) * 2 + sizeof(KnightRecord::tail) == KNIGHT_SIZE,
              "every word of a knight, then its tail");

// Slot 0 holds knight 1's words from the strength on where a knight record
// does: a read takes the four attributes from it, and a save writes them
// back with the gold and the army's location after them.
constexpr Fields<KnightRecord> slot0_saved = Fields<KnightRecord>(knight_words).subspan(6);
constexpr Fields<KnightRecord> slot0_attributes = slot0_saved.first(4);
static_assert(slot0_saved.front().offset == KNIGHT_STRENGTH && slot0_attributes.back().offset == KNIGHT_LUCK &&
              slot0_saved.back().offset == KNIGHT_ARMY_LOCATION);

// Every field of the table is the word at its offset, as the reads and writes
// take it.
template <class Record, size_t N>
constexpr bool table_matches_words(const RecordField<Record> (&table)[N], Fields<Record> words) {
  for (const auto& field : table) {
    bool found = false;
    for (const auto& word : words) found = found || (word.offset == field.offset && word.member == field.member);
    if (!found) return false;
  }
  return true;
}
static_assert(table_matches_words(territory_fields, Fields<TerritoryRecord>(territory_words)));
static_assert(table_matches_words(knight_fields, Fields<KnightRecord>(knight_words)));

constexpr bool in(Fields<KnightRecord> words, uint16_t offset) {
  for (const auto& word : words)
    if (word.offset == offset) return true;
  return false;
}

constexpr ByteRange word_at(uint32_t offset) { return ByteRange{offset, FIELD_SIZE}; }

template <class Record>
void unpack(const uint8_t* bytes, Record& r, Fields<Record> fields) {
  for (const auto& f : fields) r.*f.member = get_word(bytes, f.offset);
}

template <class Record>
void pack(const Record& r, uint8_t* bytes, Fields<Record> fields) {
  for (const auto& f : fields) put_word(bytes, f.offset, r.*f.member);
}

// Whatever the file does not hold reads as zero, never as what an earlier
// read left in the buffer.
void read_at(int16_t file, uint32_t offset, uint8_t* bytes, uint16_t count) {
  std::memset(bytes, 0, count);
  if (dos_seek(file, offset) != int32_t(offset)) return;
  uint16_t got = dos_read(file, bytes, count);
  if (got < count) std::memset(bytes + got, 0, count - got);
}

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

// Names as plimtool takes them: lower case, without the spaces.
std::string record_key(const char* name) {
  std::string key;
  for (const char* c = name; *c; ++c)
    if (*c != ' ') key += char(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  return key;
}

// The parts a write of the record has, as write_territory and write_knight
// make them: the only ranges an undo or redo may write.
int record_places(JournalKind kind, int16_t index, ByteRange* places) {
  if (kind == JOURNAL_TERRITORY && index >= 0 && index < TERRITORY_COUNT) {
    places[0] = {territory_offset(index), TERRITORY_SIZE};
    places[1] = {territory_copy_offset(index), TERRITORY_SIZE};
    return 2;
  }
  if (kind == JOURNAL_KNIGHT && index == 1) {
    places[0] = {SLOT0_OFFSET, KNIGHT_SIZE};
    places[1] = {knight_offset(1), KNIGHT_SIZE};
    return 2;
  }
  if (kind == JOURNAL_KNIGHT && index > 1 && index <= LAST_KNIGHT) {
    places[0] = {knight_offset(index), KNIGHT_SIZE};
    return 1;
  }
  return 0;
}

}  // namespace

void read_territory(SaveFile& save, int16_t t) {
  uint8_t bytes[TERRITORY_SIZE];
  read_at(save.handle(), territory_offset(t), bytes, TERRITORY_SIZE);
  unpack<TerritoryRecord>(bytes, territory_record, territory_words);
  // The second copy is never shown, but a save writes over it too.
  territory_read.index = t;
  std::memcpy(territory_read.parts[TERRITORY_FIRST_COPY], bytes, TERRITORY_SIZE);
  read_at(save.handle(), territory_copy_offset(t), territory_read.parts[TERRITORY_SECOND_COPY], TERRITORY_SIZE);
}

int16_t write_territory(SaveFile& save, int16_t t) {
  if (territory_read.index != t) return RECORD_CHANGED_ON_DISK;
  uint8_t bytes[TERRITORY_SIZE];
  pack<TerritoryRecord>(territory_record, bytes, territory_words);
  const RecordPart parts[] = {
      {territory_offset(t), bytes, TERRITORY_SIZE, territory_read.parts[TERRITORY_FIRST_COPY]},
      {territory_copy_offset(t), bytes, TERRITORY_SIZE, territory_read.parts[TERRITORY_SECOND_COPY]}};
  JournalEntry entry{.kind = JOURNAL_TERRITORY, .index = t, .label = record_label(JOURNAL_TERRITORY, t), .ranges = {}};
  int16_t code = write_record(save, parts, 2, &entry);
  if (code == RECORD_SAVED) {
    std::memcpy(territory_read.parts[TERRITORY_FIRST_COPY], bytes, TERRITORY_SIZE);
    std::memcpy(territory_read.parts[TERRITORY_SECOND_COPY], bytes, TERRITORY_SIZE);
  }
  if (code == RECORD_CHANGED_ON_DISK) read_territory(save, t);
  return code;
}

void read_knight(SaveFile& save, int16_t n) {
  uint8_t bytes[KNIGHT_SIZE];
  read_at(save.handle(), knight_offset(n), bytes, KNIGHT_SIZE);
  unpack<KnightRecord>(bytes, knight_record, knight_words);
  std::memcpy(knight_record.tail, bytes + KNIGHT_TAIL, sizeof knight_record.tail);
  knight_read.index = n;
  std::memcpy(knight_read.parts[KNIGHT_OWN_PART], bytes, KNIGHT_SIZE);
  if (n != 1) return;
  // Knight 1's home castle and attributes are the ones slot 0 holds.
  read_at(save.handle(), SLOT0_OFFSET, slot0_record, KNIGHT_SIZE);
  std::memcpy(knight_read.parts[KNIGHT_SLOT0_PART], slot0_record, KNIGHT_SIZE);
  knight_record.home_castle = get_word(slot0_record, SLOT0_HOME_CASTLE);
  unpack<KnightRecord>(slot0_record, knight_record, slot0_attributes);
}

int16_t write_knight(SaveFile& save, int16_t n) {
  if (knight_read.index != n) return RECORD_CHANGED_ON_DISK;
  // The records in memory change only once the file has taken them.
  KnightRecord record = knight_record;
  uint8_t slot0[KNIGHT_SIZE];
  std::memcpy(slot0, slot0_record, KNIGHT_SIZE);
  if (n == 1) {
    pack<KnightRecord>(record, slot0, slot0_saved);
    put_word(slot0, SLOT0_HOME_CASTLE, record.home_castle);
    // Knight 1's own home-castle word takes the one slot 0 holds there.
    record.home_castle = get_word(slot0, KNIGHT_HOME_CASTLE);
  }
  uint8_t bytes[KNIGHT_SIZE];
  pack<KnightRecord>(record, bytes, knight_words);
  std::memcpy(bytes + KNIGHT_TAIL, record.tail, sizeof record.tail);
  // For knight 1 slot 0 comes first, as the game keeps them.
  const RecordPart parts[] = {{SLOT0_OFFSET, slot0, KNIGHT_SIZE, knight_read.parts[KNIGHT_SLOT0_PART]},
                              {knight_offset(n), bytes, KNIGHT_SIZE, knight_read.parts[KNIGHT_OWN_PART]}};
  JournalEntry entry{.kind = JOURNAL_KNIGHT, .index = n, .label = record_label(JOURNAL_KNIGHT, n), .ranges = {}};
  int16_t code = n == 1 ? write_record(save, parts, 2, &entry) : write_record(save, parts + 1, 1, &entry);
  if (code == RECORD_SAVED) {
    std::memcpy(slot0_record, slot0, KNIGHT_SIZE);
    knight_record = record;
    if (n == 1) std::memcpy(knight_read.parts[KNIGHT_SLOT0_PART], slot0, KNIGHT_SIZE);
    std::memcpy(knight_read.parts[KNIGHT_OWN_PART], bytes, KNIGHT_SIZE);
  }
  if (code == RECORD_CHANGED_ON_DISK) read_knight(save, n);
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
  int count = record_places(step.kind, step.index, places);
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

std::string record_label(JournalKind kind, int16_t index) {
  if (kind == JOURNAL_TERRITORY)
    return "territory " + std::string(index >= 0 && index < TERRITORY_COUNT ? territory_names[index] : "?");
  return "knight " + std::string(index >= FIRST_KNIGHT && index <= LAST_KNIGHT ? owner_names[index] : "?");
}

std::string record_short_name(const JournalEntry& entry) {
  if (entry.kind == JOURNAL_TERRITORY && entry.index >= 0 && entry.index < TERRITORY_COUNT)
    return territory_names[entry.index];
  if (entry.kind == JOURNAL_KNIGHT && entry.index >= FIRST_KNIGHT && entry.index <= LAST_KNIGHT)
    return owner_names[entry.index];
  return entry.label;
}

FieldPlaces territory_field_places(int16_t t, const TerritoryField& field) {
  return FieldPlaces{.read_from = word_at(territory_offset(t) + field.offset),
                     .written_to = {word_at(territory_offset(t) + field.offset),
                                    word_at(territory_copy_offset(t) + field.offset)},
                     .written_count = 2};
}

// As read_knight and write_knight place them.
FieldPlaces knight_field_places(int16_t n, const KnightField& field) {
  ByteRange own = word_at(knight_offset(n) + field.offset);
  if (n != 1) return FieldPlaces{.read_from = own, .written_to = {own}, .written_count = 1};
  // Knight 1's own home-castle word takes slot 0's, not the field.
  if (field.offset == KNIGHT_HOME_CASTLE) {
    ByteRange slot0 = word_at(SLOT0_OFFSET + SLOT0_HOME_CASTLE);
    return FieldPlaces{.read_from = slot0, .written_to = {slot0}, .written_count = 1};
  }
  if (!in(slot0_saved, field.offset)) return FieldPlaces{.read_from = own, .written_to = {own}, .written_count = 1};
  ByteRange slot0 = word_at(SLOT0_OFFSET + field.offset);
  return FieldPlaces{.read_from = in(slot0_attributes, field.offset) ? slot0 : own,
                     .written_to = {slot0, own},
                     .written_count = 2};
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

std::string record_damage_reason(bool knight, int16_t index, const std::string& save_path) {
  bool known = knight ? index >= FIRST_KNIGHT && index <= LAST_KNIGHT : index >= 0 && index < TERRITORY_COUNT;
  std::string name = known ? record_key(knight ? owner_names[index] : territory_names[index]) : std::to_string(index);
  return std::string(knight ? "knight " : "territory ") + name +
         " may be damaged: a write failed part of the way and putting the record back failed too; restore the "
         "save from its backup " + save_path + SAVE_BACKUP_SUFFIX;
}
