// The save file's records: one territory (stored twice in the file), one
// knight, and slot 0, the record just before knight 1 that the game keeps in
// step with knight 1. Each is read into memory when its dialog opens and
// written back whole on OK, so bytes that no dialog edits return as read.
//
// Every write to the save goes through write_record: a record's parts (a
// territory's two copies, or slot 0 and knight 1) reach the file whole or not
// at all, only while the open file is still the save at its path, and only
// once the save's backup (when one is wanted) has been made.
//
// Words are little-endian in the file whatever the host's byte order, so the
// records are packed and unpacked by hand rather than copied.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>

#include "records/records.h"

#include "platform/dosfile.h"

TerritoryRecord territory_record;
KnightRecord knight_record;
uint8_t slot0_record[KNIGHT_SIZE];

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

// One place of a record in the file, and the bytes that go there.
struct RecordPart {
  uint32_t offset;
  const uint8_t* bytes;
  uint16_t count;
};
constexpr int MAX_PARTS = 2;
constexpr uint16_t MAX_PART_SIZE = KNIGHT_SIZE;

// Writes a record's parts in order. The file must still be the save at its
// path, or nothing is written: another program replaced or deleted it, and a
// write would land in a file nobody will read. When a part fails, the parts
// before it and the failed one get back the bytes the file held, so the
// record stays as it was; the change is then reported as lost.
int16_t write_record(SaveFile& save, const RecordPart* parts, int count) {
  int16_t file = save.handle();
  uint32_t end = 0;
  for (int i = 0; i < count; ++i) end = std::max(end, parts[i].offset + parts[i].count);
  int16_t code = check_fits(file, end);
  if (code != RECORD_SAVED) return code;
  if (!dos_still_at_path(file)) return RECORD_FILE_REPLACED;
  code = save.back_up_once();
  if (code != RECORD_SAVED) return code;

  uint8_t before[MAX_PARTS][MAX_PART_SIZE];
  for (int i = 0; i < count; ++i) {
    if (dos_seek(file, parts[i].offset) != int32_t(parts[i].offset) ||
        dos_read(file, before[i], parts[i].count) != parts[i].count)
      return RECORD_WRITE_FAILED;
  }
  for (int i = 0; i < count; ++i) {
    if (write_at(file, parts[i].offset, parts[i].bytes, parts[i].count)) continue;
    for (int k = i; k >= 0; --k) write_at(file, parts[k].offset, before[k], parts[k].count);
    dos_commit(file);
    return RECORD_WRITE_FAILED;
  }
  // An accepted change must survive a crash once the dialog has closed.
  return dos_commit(file) == 0 ? RECORD_SAVED : RECORD_WRITE_FAILED;
}

}  // namespace

void read_territory(SaveFile& save, int16_t t) {
  uint8_t bytes[TERRITORY_SIZE];
  read_at(save.handle(), territory_offset(t), bytes, TERRITORY_SIZE);
  unpack<TerritoryRecord>(bytes, territory_record, territory_words);
}

int16_t write_territory(SaveFile& save, int16_t t) {
  uint8_t bytes[TERRITORY_SIZE];
  pack<TerritoryRecord>(territory_record, bytes, territory_words);
  const RecordPart parts[] = {{territory_offset(t), bytes, TERRITORY_SIZE},
                              {territory_copy_offset(t), bytes, TERRITORY_SIZE}};
  return write_record(save, parts, 2);
}

void read_knight(SaveFile& save, int16_t n) {
  uint8_t bytes[KNIGHT_SIZE];
  read_at(save.handle(), knight_offset(n), bytes, KNIGHT_SIZE);
  unpack<KnightRecord>(bytes, knight_record, knight_words);
  std::memcpy(knight_record.tail, bytes + KNIGHT_TAIL, sizeof knight_record.tail);
  if (n != 1) return;
  // Knight 1's home castle and attributes are the ones slot 0 holds.
  read_at(save.handle(), SLOT0_OFFSET, slot0_record, KNIGHT_SIZE);
  knight_record.home_castle = get_word(slot0_record, SLOT0_HOME_CASTLE);
  unpack<KnightRecord>(slot0_record, knight_record, slot0_attributes);
}

int16_t write_knight(SaveFile& save, int16_t n) {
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
  const RecordPart parts[] = {{SLOT0_OFFSET, slot0, KNIGHT_SIZE}, {knight_offset(n), bytes, KNIGHT_SIZE}};
  int16_t code = n == 1 ? write_record(save, parts, 2) : write_record(save, parts + 1, 1);
  if (code == RECORD_SAVED) {
    std::memcpy(slot0_record, slot0, KNIGHT_SIZE);
    knight_record = record;
  }
  return code;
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
    default: return "Error writing save file - changes may be lost...";
  }
}
