// The records' words as the file holds them: each record's words in a table,
// packed and unpacked by hand, the reads of a record, and where each field
// of the field table is read from and written to. Slot 0, the record just
// before knight 1 that the game keeps in step with knight 1, is read and
// packed with knight 1.
#include "records/layout.h"

#include <cstring>
#include <iterator>
#include <span>

#include "platform/dos/dosfile.h"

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

}  // namespace

void read_territory(SaveFile& save, int16_t t, TerritoryRecord& record, RecordRead& read) {
  uint8_t bytes[TERRITORY_SIZE];
  read_at(save.handle(), territory_offset(t), bytes, TERRITORY_SIZE);
  unpack<TerritoryRecord>(bytes, record, territory_words);
  // The second copy is never shown, but a save writes over it too.
  read.index = t;
  std::memcpy(read.parts[TERRITORY_FIRST_COPY], bytes, TERRITORY_SIZE);
  read_at(save.handle(), territory_copy_offset(t), read.parts[TERRITORY_SECOND_COPY], TERRITORY_SIZE);
}

void read_knight(SaveFile& save, int16_t n, KnightRecord& record, RecordRead& read) {
  uint8_t bytes[KNIGHT_SIZE];
  read_at(save.handle(), knight_offset(n), bytes, KNIGHT_SIZE);
  unpack<KnightRecord>(bytes, record, knight_words);
  std::memcpy(record.tail, bytes + KNIGHT_TAIL, sizeof record.tail);
  read.index = n;
  std::memcpy(read.parts[KNIGHT_OWN_PART], bytes, KNIGHT_SIZE);
  if (n != 1) return;
  // Knight 1's home castle and attributes are the ones slot 0 holds.
  const uint8_t* slot0 = read.parts[KNIGHT_SLOT0_PART];
  read_at(save.handle(), SLOT0_OFFSET, read.parts[KNIGHT_SLOT0_PART], KNIGHT_SIZE);
  record.home_castle = get_word(slot0, SLOT0_HOME_CASTLE);
  unpack<KnightRecord>(slot0, record, slot0_attributes);
}

void pack_territory(const TerritoryRecord& record, uint8_t bytes[TERRITORY_SIZE]) {
  pack<TerritoryRecord>(record, bytes, territory_words);
}

PackedKnight pack_knight(int16_t n, const KnightRecord& record, const RecordRead& read) {
  PackedKnight packed{.record = record, .own = {}, .slot0 = {}};
  std::memcpy(packed.slot0, read.parts[KNIGHT_SLOT0_PART], KNIGHT_SIZE);
  if (n == 1) {
    pack<KnightRecord>(record, packed.slot0, slot0_saved);
    put_word(packed.slot0, SLOT0_HOME_CASTLE, record.home_castle);
    // Knight 1's own home-castle word takes the one slot 0 holds there.
    packed.record.home_castle = get_word(packed.slot0, KNIGHT_HOME_CASTLE);
  }
  pack<KnightRecord>(packed.record, packed.own, knight_words);
  std::memcpy(packed.own + KNIGHT_TAIL, packed.record.tail, sizeof packed.record.tail);
  return packed;
}

FieldPlaces territory_field_places(int16_t t, const TerritoryField& field) {
  return FieldPlaces{.read_from = word_at(territory_offset(t) + field.offset),
                     .written_to = {word_at(territory_offset(t) + field.offset),
                                    word_at(territory_copy_offset(t) + field.offset)},
                     .written_count = 2};
}

// As read_knight and pack_knight place them.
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

int record_parts(RecordKind kind, int16_t index, ByteRange places[RECORD_PARTS]) {
  if (!record_exists(kind, index)) return 0;
  if (kind == RecordKind::TERRITORY) {
    places[0] = {territory_offset(index), TERRITORY_SIZE};
    places[1] = {territory_copy_offset(index), TERRITORY_SIZE};
    return 2;
  }
  if (index == 1) {
    places[0] = {SLOT0_OFFSET, KNIGHT_SIZE};
    places[1] = {knight_offset(1), KNIGHT_SIZE};
    return 2;
  }
  places[0] = {knight_offset(index), KNIGHT_SIZE};
  return 1;
}
