// Save-record reads and writes over files from outside. The input's first
// 22 bytes choose a territory, a knight, whether the file is open read-only,
// and the ten values a user enters; the rest is the save file. Each record is
// read, checked against the file's bytes, edited and saved, and the file is
// then compared with an independent model: the record ranges hold what was
// saved, every other byte is as it was, and the file never grows. A file too
// short for a record, or open read-only, must keep every byte.
#include <cstring>
#include <string>

#include "editor/editor.h"
#include "fuzz/targets/fuzz_support.h"
#include "platform/dosfile.h"
#include "shell/session.h"

namespace {

constexpr size_t CONTROL = 22;
std::string save_path;

int16_t word_at(const std::string& file, size_t offset) {
  auto byte = [&](size_t i) { return i < file.size() ? uint8_t(file[i]) : uint8_t(0); };
  return int16_t(uint16_t(byte(offset) | byte(offset + 1) << 8));
}

void put(std::string& file, size_t offset, int16_t value) {
  file[offset] = char(uint16_t(value) & 0xFF);
  file[offset + 1] = char(uint16_t(value) >> 8);
}

std::string current_file() {
  std::string bytes;
  if (!fuzzsupport::read_file(save_path, &bytes)) fuzzsupport::fail("the save file went away");
  return bytes;
}

void check_territory(int16_t t, const int16_t* values, bool read_only) {
  using fuzzsupport::require;
  std::string before = current_file();
  size_t at = 240 + 16 * size_t(t), copy = 640 + 16 * size_t(t);
  read_territory(t);
  const TerritoryRecord& r = territory_record;
  const int16_t shown[8] = {r.word0, r.owner, r.peasants, r.castle_strength,
                            r.knights, r.footmen, r.bowmen, r.catapults};
  for (int i = 0; i < 8; ++i)
    require(shown[i] == word_at(before, at + 2 * i), "a territory field is not the file's word");

  territory_record.owner = values[0];
  territory_record.peasants = values[1];
  territory_record.castle_strength = values[2];
  territory_record.knights = values[3];
  territory_record.footmen = values[4];
  territory_record.bowmen = values[5];
  territory_record.catapults = values[6];
  int16_t code = write_territory(t);

  std::string expected = before;
  if (!read_only && before.size() >= copy + 16) {
    for (size_t i = 0; i < 16; ++i) expected[copy + i] = before[at + i];
    for (int i = 0; i < 7; ++i) {
      put(expected, at + 2 + 2 * i, values[i]);
      put(expected, copy + 2 + 2 * i, values[i]);
    }
    require(code == RECORD_SAVED, "a territory save over a full file reported a failure");
  } else {
    require(code != RECORD_SAVED, "a territory save that could not happen reported success");
  }
  require(current_file() == expected, "the territory save changed the wrong bytes");
}

void check_knight(int16_t n, const int16_t* values, bool read_only) {
  using fuzzsupport::require;
  std::string before = current_file();
  size_t at = 44 + 28 * size_t(n);
  read_knight(n);
  const KnightRecord& k = knight_record;
  // Knight 1 shows slot 0's home castle and attributes.
  size_t attributes = n == 1 ? 44 : at;
  require(k.knights == word_at(before, at) && k.footmen == word_at(before, at + 2) &&
              k.bowmen == word_at(before, at + 4) && k.catapults == word_at(before, at + 6) &&
              k.gold == word_at(before, at + 20) && k.army_location == word_at(before, at + 22),
          "a knight's army, gold or location is not the file's word");
  require(k.home_castle == word_at(before, n == 1 ? 44 + 8 : at + 10) &&
              k.strength == word_at(before, attributes + 12) &&
              k.charisma == word_at(before, attributes + 14) &&
              k.honor == word_at(before, attributes + 16) && k.luck == word_at(before, attributes + 18),
          "a knight's home castle or attributes are not the file's words");

  knight_record.knights = values[0];
  knight_record.footmen = values[1];
  knight_record.bowmen = values[2];
  knight_record.catapults = values[3];
  knight_record.strength = values[4];
  knight_record.charisma = values[5];
  knight_record.honor = values[6];
  knight_record.luck = values[7];
  knight_record.gold = values[8];
  knight_record.army_location = values[9];
  int16_t code = write_knight(n);

  std::string expected = before;
  if (!read_only && before.size() >= at + 28) {
    for (int i = 0; i < 4; ++i) put(expected, at + 2 * i, values[i]);
    for (int i = 4; i < 10; ++i) put(expected, at + 12 + 2 * (i - 4), values[i]);
    if (n == 1) {
      for (int i = 4; i < 10; ++i) put(expected, 44 + 12 + 2 * (i - 4), values[i]);
      put(expected, at + 10, word_at(before, 44 + 10));
    }
    require(code == RECORD_SAVED, "a knight save over a full file reported a failure");
  } else {
    require(code != RECORD_SAVED, "a knight save that could not happen reported success");
  }
  require(current_file() == expected, "the knight save changed the wrong bytes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  save_path = fuzzsupport::scratch() + "/GAME.SAV";
  fuzzsupport::power_on();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < CONTROL) return 0;
  int16_t t = int16_t(data[0] % 18);
  int16_t n = int16_t((data[1] & 0x7F) % 5 + 1);
  bool read_only = data[1] & 0x80;
  int16_t values[10];
  for (int i = 0; i < 10; ++i) values[i] = int16_t(uint16_t(data[2 + 2 * i] | data[3 + 2 * i] << 8));
  fuzzsupport::write_file(save_path, data + CONTROL, size - CONTROL);

  save_handle = dos_open(save_path.c_str(), read_only ? DOS_READ : DOS_READWRITE);
  fuzzsupport::require(save_handle >= 0, "the save file cannot be opened");
  check_territory(t, values, read_only);
  check_knight(n, values, read_only);
  // Dialogs read afresh: a second opening shows what was just saved.
  check_territory(t, values + 3, read_only);
  dos_close(save_handle);
  save_handle = -1;
  return 0;
}
