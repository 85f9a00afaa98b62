// The save file's records: one territory (stored twice in the file), one
// knight, and slot 0, the record just before knight 1 that the game keeps in
// step with knight 1. Each is read into memory when its dialog opens and
// written back whole on OK, so bytes that no dialog edits return as read.
//
// Words are little-endian in the file whatever the host's byte order, so the
// records are packed and unpacked by hand rather than copied.
#include <cstring>

#include "editor/records.h"
#include "platform/dosfile.h"
#include "shell/shell.h"

TerritoryRecord territory_record;
KnightRecord knight_record;
uint8_t slot0_record[28];

namespace {

constexpr uint32_t SLOT0_OFFSET = 44;
constexpr uint16_t KNIGHT_SIZE = 28;
constexpr uint32_t TERRITORY_OFFSET = 240;
constexpr uint32_t TERRITORY_COPY_OFFSET = 640;
constexpr uint16_t TERRITORY_SIZE = 16;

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

void unpack_territory(const uint8_t* bytes, TerritoryRecord& r) {
  r.word0 = get_word(bytes, 0);
  r.owner = get_word(bytes, 2);
  r.peasants = get_word(bytes, 4);
  r.castle_strength = get_word(bytes, 6);
  r.knights = get_word(bytes, 8);
  r.footmen = get_word(bytes, 10);
  r.bowmen = get_word(bytes, 12);
  r.catapults = get_word(bytes, 14);
}

void pack_territory(const TerritoryRecord& r, uint8_t* bytes) {
  put_word(bytes, 0, r.word0);
  put_word(bytes, 2, r.owner);
  put_word(bytes, 4, r.peasants);
  put_word(bytes, 6, r.castle_strength);
  put_word(bytes, 8, r.knights);
  put_word(bytes, 10, r.footmen);
  put_word(bytes, 12, r.bowmen);
  put_word(bytes, 14, r.catapults);
}

void unpack_knight(const uint8_t* bytes, KnightRecord& r) {
  r.knights = get_word(bytes, 0);
  r.footmen = get_word(bytes, 2);
  r.bowmen = get_word(bytes, 4);
  r.catapults = get_word(bytes, 6);
  r.word8 = get_word(bytes, 8);
  r.home_castle = get_word(bytes, 10);
  r.strength = get_word(bytes, 12);
  r.charisma = get_word(bytes, 14);
  r.honor = get_word(bytes, 16);
  r.luck = get_word(bytes, 18);
  r.gold = get_word(bytes, 20);
  r.army_location = get_word(bytes, 22);
  std::memcpy(r.tail, bytes + 24, 4);
}

void pack_knight(const KnightRecord& r, uint8_t* bytes) {
  put_word(bytes, 0, r.knights);
  put_word(bytes, 2, r.footmen);
  put_word(bytes, 4, r.bowmen);
  put_word(bytes, 6, r.catapults);
  put_word(bytes, 8, r.word8);
  put_word(bytes, 10, r.home_castle);
  put_word(bytes, 12, r.strength);
  put_word(bytes, 14, r.charisma);
  put_word(bytes, 16, r.honor);
  put_word(bytes, 18, r.luck);
  put_word(bytes, 20, r.gold);
  put_word(bytes, 22, r.army_location);
  std::memcpy(bytes + 24, r.tail, 4);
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
  unpack_territory(bytes, territory_record);
}

int16_t write_territory(int16_t t) {
  int16_t code = check_fits(territory_copy_offset(t) + TERRITORY_SIZE);
  if (code != RECORD_SAVED) return code;
  uint8_t bytes[TERRITORY_SIZE];
  pack_territory(territory_record, bytes);
  // A failing file gets no further writes once one has gone wrong.
  if (!write_at(territory_offset(t), bytes, TERRITORY_SIZE) ||
      !write_at(territory_copy_offset(t), bytes, TERRITORY_SIZE))
    return RECORD_WRITE_FAILED;
  return commit();
}

void read_knight(int16_t n) {
  uint8_t bytes[KNIGHT_SIZE];
  read_at(knight_offset(n), bytes, KNIGHT_SIZE);
  unpack_knight(bytes, knight_record);
  if (n != 1) return;
  // Knight 1's home castle and attributes are the ones slot 0 holds.
  read_at(SLOT0_OFFSET, slot0_record, KNIGHT_SIZE);
  knight_record.home_castle = get_word(slot0_record, 8);
  knight_record.strength = get_word(slot0_record, 12);
  knight_record.charisma = get_word(slot0_record, 14);
  knight_record.honor = get_word(slot0_record, 16);
  knight_record.luck = get_word(slot0_record, 18);
}

int16_t write_knight(int16_t n) {
  // For knight 1 slot 0 comes first in the file, so both records fit when
  // knight 1's does.
  int16_t code = check_fits(knight_offset(n) + KNIGHT_SIZE);
  if (code != RECORD_SAVED) return code;
  if (n == 1) {
    put_word(slot0_record, 12, knight_record.strength);
    put_word(slot0_record, 14, knight_record.charisma);
    put_word(slot0_record, 16, knight_record.honor);
    put_word(slot0_record, 18, knight_record.luck);
    put_word(slot0_record, 20, knight_record.gold);
    put_word(slot0_record, 22, knight_record.army_location);
    put_word(slot0_record, 8, knight_record.home_castle);
    knight_record.home_castle = get_word(slot0_record, 10);
    if (!write_at(SLOT0_OFFSET, slot0_record, KNIGHT_SIZE)) return RECORD_WRITE_FAILED;
  }
  uint8_t bytes[KNIGHT_SIZE];
  pack_knight(knight_record, bytes);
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
