// The save file's records: one territory (stored twice in the file), one
// knight, and slot 0, the record just before knight 1 that the game keeps in
// step with knight 1. Each is read into memory when its dialog opens and
// written back whole on OK, so bytes that no dialog edits return as read.
//
// Words are little-endian in the file whatever the host's byte order, so the
// records are packed and unpacked by hand rather than copied.
#include <cstring>
#include <iterator>
#include <span>

#include "editor/editor.h"
#include "platform/dosfile.h"
#include "shell/shell.h"

TerritoryRecord territory_record;
KnightRecord knight_record;
uint8_t slot0_record[KNIGHT_SIZE];

namespace {

uint32_t knight_offset(int16_t n) { return SLOT0_OFFSET + uint32_t(KNIGHT_SIZE) * uint32_t(n); }
uint32_t territory_offset(int16_t t) { return TERRITORY_OFFSET + uint32_t(TERRITORY_SIZE) * uint32_t(t); }
uint32_t territory_copy_offset(int16_t t) {
  return TERRITORY_COPY_OFFSET + uint32_t(TERRITORY_SIZE) * uint32_t(t);
}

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

// Knight 1's attributes, which slot 0 holds where a knight record does; a
// save writes them back with the gold and the army's location after them.
constexpr WordField<KnightRecord> slot0_attributes[] = {
    {KNIGHT_STRENGTH, &KnightRecord::strength},
    {KNIGHT_CHARISMA, &KnightRecord::charisma},
    {KNIGHT_HONOR, &KnightRecord::honor},
    {KNIGHT_LUCK, &KnightRecord::luck},
};
constexpr WordField<KnightRecord> slot0_saved[] = {
    {KNIGHT_STRENGTH, &KnightRecord::strength},
    {KNIGHT_CHARISMA, &KnightRecord::charisma},
    {KNIGHT_HONOR, &KnightRecord::honor},
    {KNIGHT_LUCK, &KnightRecord::luck},
    {KNIGHT_GOLD, &KnightRecord::gold},
    {KNIGHT_ARMY_LOCATION, &KnightRecord::army_location},
};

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
void read_at(uint32_t offset, uint8_t* bytes, uint16_t count) {
  std::memset(bytes, 0, count);
  if (dos_seek(save_handle, offset) != int32_t(offset)) return;
  uint16_t got = dos_read(save_handle, bytes, count);
  if (got < count) std::memset(bytes + got, 0, count - got);
}

// Saves never grow the file: a record that would reach past its end means the
// file is not the save game it was taken for, and nothing of it is written.
int16_t check_fits(uint32_t end) {
  int32_t length = dos_length(save_handle);
  if (length < 0) return RECORD_WRITE_FAILED;
  if (end > uint32_t(length)) return RECORD_FILE_TOO_SHORT;
  return RECORD_SAVED;
}

bool write_at(uint32_t offset, const uint8_t* bytes, uint16_t count) {
  if (dos_seek(save_handle, offset) != int32_t(offset)) return false;
  return dos_write(save_handle, bytes, count) == count;
}

// An accepted change must survive a crash once the dialog has closed.
int16_t commit() { return dos_commit(save_handle) == 0 ? RECORD_SAVED : RECORD_WRITE_FAILED; }

}  // namespace

void read_territory(int16_t t) {
  uint8_t bytes[TERRITORY_SIZE];
  read_at(territory_offset(t), bytes, TERRITORY_SIZE);
  unpack<TerritoryRecord>(bytes, territory_record, territory_words);
}

int16_t write_territory(int16_t t) {
  int16_t code = check_fits(territory_copy_offset(t) + TERRITORY_SIZE);
  if (code != RECORD_SAVED) return code;
  uint8_t bytes[TERRITORY_SIZE];
  pack<TerritoryRecord>(territory_record, bytes, territory_words);
  // A failing file gets no further writes once one has gone wrong.
  if (!write_at(territory_offset(t), bytes, TERRITORY_SIZE) ||
      !write_at(territory_copy_offset(t), bytes, TERRITORY_SIZE))
    return RECORD_WRITE_FAILED;
  return commit();
}

void read_knight(int16_t n) {
  uint8_t bytes[KNIGHT_SIZE];
  read_at(knight_offset(n), bytes, KNIGHT_SIZE);
  unpack<KnightRecord>(bytes, knight_record, knight_words);
  std::memcpy(knight_record.tail, bytes + KNIGHT_TAIL, sizeof knight_record.tail);
  if (n != 1) return;
  // Knight 1's home castle and attributes are the ones slot 0 holds.
  read_at(SLOT0_OFFSET, slot0_record, KNIGHT_SIZE);
  knight_record.home_castle = get_word(slot0_record, SLOT0_HOME_CASTLE);
  unpack<KnightRecord>(slot0_record, knight_record, slot0_attributes);
}

int16_t write_knight(int16_t n) {
  // For knight 1 slot 0 comes first in the file, so both records fit when
  // knight 1's does.
  int16_t code = check_fits(knight_offset(n) + KNIGHT_SIZE);
  if (code != RECORD_SAVED) return code;
  if (n == 1) {
    pack<KnightRecord>(knight_record, slot0_record, slot0_saved);
    put_word(slot0_record, SLOT0_HOME_CASTLE, knight_record.home_castle);
    // Knight 1's own home-castle word takes the one slot 0 holds there.
    knight_record.home_castle = get_word(slot0_record, KNIGHT_HOME_CASTLE);
    if (!write_at(SLOT0_OFFSET, slot0_record, KNIGHT_SIZE)) return RECORD_WRITE_FAILED;
  }
  uint8_t bytes[KNIGHT_SIZE];
  pack<KnightRecord>(knight_record, bytes, knight_words);
  std::memcpy(bytes + KNIGHT_TAIL, knight_record.tail, sizeof knight_record.tail);
  if (!write_at(knight_offset(n), bytes, KNIGHT_SIZE)) return RECORD_WRITE_FAILED;
  return commit();
}

const char* record_write_message(int16_t code) {
  switch (code) {
    case RECORD_SAVED: return "";
    case RECORD_FILE_TOO_SHORT: return "Save file too short - nothing written...";
    default: return "Error writing save file - changes may be lost...";
  }
}
