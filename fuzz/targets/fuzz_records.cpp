// Save-record reads and writes over files from outside. The input's first
// 22 bytes choose a territory, a knight, whether the file is open read-only,
// and the ten values a user enters; the rest is the save file. Each record is
// read, checked against the file's bytes, edited and saved, and the file is
// then compared with an independent model: the record ranges hold what was
// saved, every other byte is as it was, and the file never grows. A file too
// short for a record, or open read-only, must keep every byte.
#include <cstring>
#include <iterator>
#include <string>

#include "editor/editor.h"
#include "fuzz/targets/fuzz_support.h"
#include "platform/dos/dosfile.h"
#include "editor/session.h"
#include "tests/support/bytes.h"

namespace {

constexpr size_t CONTROL = 22;
std::string save_path;

using plimtest::put_word;

// The file's word at offset; bytes past its end read as zero, as the
// dialogs read them from a file too short for the record.
int16_t word_at(const std::string& file, size_t offset) {
  std::string padded = file;
  if (padded.size() < offset + 2) padded.resize(offset + 2, 0);
  return plimtest::word_at(padded, offset);
}

std::string current_file() {
  std::string bytes;
  if (!fuzzsupport::read_file(save_path, &bytes)) fuzzsupport::fail("the save file went away");
  return bytes;
}

// A save that fits a writable file leaves the expected bytes and says so;
// any other leaves every byte as it was and reports a failure.
void require_save(int16_t code, bool fits, const std::string& before, const std::string& expected,
                  const char* what) {
  using fuzzsupport::require;
  if (fits) require(code == RECORD_SAVED, "a save over a full file reported a failure", what);
  else require(code != RECORD_SAVED, "a save that could not happen reported success", what);
  require(current_file() == (fits ? expected : before), "the save changed the wrong bytes", what);
}

// A word a user edits: where it lies in its record, and the member that holds it.
template <class Record>
struct Edited {
  uint16_t offset;
  int16_t Record::*member;
};

// In the order the input gives their values.
constexpr Edited<TerritoryRecord> territory_edited[] = {
    {TERRITORY_OWNER, &TerritoryRecord::owner},     {TERRITORY_PEASANTS, &TerritoryRecord::peasants},
    {TERRITORY_CASTLE_STRENGTH, &TerritoryRecord::castle_strength},
    {TERRITORY_KNIGHTS, &TerritoryRecord::knights}, {TERRITORY_FOOTMEN, &TerritoryRecord::footmen},
    {TERRITORY_BOWMEN, &TerritoryRecord::bowmen},   {TERRITORY_CATAPULTS, &TerritoryRecord::catapults},
};
// The army first; the other six a save of knight 1 writes into slot 0 as well.
constexpr size_t KNIGHT_ARMY_WORDS = 4;
constexpr Edited<KnightRecord> knight_edited[] = {
    {KNIGHT_KNIGHTS, &KnightRecord::knights},   {KNIGHT_FOOTMEN, &KnightRecord::footmen},
    {KNIGHT_BOWMEN, &KnightRecord::bowmen},     {KNIGHT_CATAPULTS, &KnightRecord::catapults},
    {KNIGHT_STRENGTH, &KnightRecord::strength}, {KNIGHT_CHARISMA, &KnightRecord::charisma},
    {KNIGHT_HONOR, &KnightRecord::honor},       {KNIGHT_LUCK, &KnightRecord::luck},
    {KNIGHT_GOLD, &KnightRecord::gold},         {KNIGHT_ARMY_LOCATION, &KnightRecord::army_location},
};

void check_territory(int16_t t, const int16_t* values, bool read_only) {
  using fuzzsupport::require;
  std::string before = current_file();
  size_t at = TERRITORY_OFFSET + TERRITORY_SIZE * size_t(t);
  size_t copy = TERRITORY_COPY_OFFSET + TERRITORY_SIZE * size_t(t);
  read_territory(t);
  const TerritoryRecord& r = territory_record;
  const int16_t shown[] = {r.word0, r.owner, r.peasants, r.castle_strength,
                           r.knights, r.footmen, r.bowmen, r.catapults};
  for (size_t i = 0; i < std::size(shown); ++i)
    require(shown[i] == word_at(before, at + 2 * i), "a territory field is not the file's word");

  for (size_t i = 0; i < std::size(territory_edited); ++i) territory_record.*territory_edited[i].member = values[i];
  int16_t code = write_territory(t);

  bool fits = !read_only && before.size() >= copy + TERRITORY_SIZE;
  std::string expected = before;
  if (fits) {
    for (size_t i = 0; i < TERRITORY_SIZE; ++i) expected[copy + i] = before[at + i];
    for (size_t i = 0; i < std::size(territory_edited); ++i) {
      put_word(expected, at + territory_edited[i].offset, values[i]);
      put_word(expected, copy + territory_edited[i].offset, values[i]);
    }
  }
  require_save(code, fits, before, expected, "territory");
}

void check_knight(int16_t n, const int16_t* values, bool read_only) {
  using fuzzsupport::require;
  std::string before = current_file();
  size_t at = SLOT0_OFFSET + KNIGHT_SIZE * size_t(n);
  read_knight(n);
  const KnightRecord& k = knight_record;
  // Knight 1 shows slot 0's home castle and attributes.
  size_t attributes = n == 1 ? SLOT0_OFFSET : at;
  require(k.knights == word_at(before, at + KNIGHT_KNIGHTS) &&
              k.footmen == word_at(before, at + KNIGHT_FOOTMEN) &&
              k.bowmen == word_at(before, at + KNIGHT_BOWMEN) &&
              k.catapults == word_at(before, at + KNIGHT_CATAPULTS) &&
              k.gold == word_at(before, at + KNIGHT_GOLD) &&
              k.army_location == word_at(before, at + KNIGHT_ARMY_LOCATION),
          "a knight's army, gold or location is not the file's word");
  size_t home_castle = n == 1 ? SLOT0_OFFSET + SLOT0_HOME_CASTLE : at + KNIGHT_HOME_CASTLE;
  require(k.home_castle == word_at(before, home_castle) &&
              k.strength == word_at(before, attributes + KNIGHT_STRENGTH) &&
              k.charisma == word_at(before, attributes + KNIGHT_CHARISMA) &&
              k.honor == word_at(before, attributes + KNIGHT_HONOR) &&
              k.luck == word_at(before, attributes + KNIGHT_LUCK),
          "a knight's home castle or attributes are not the file's words");

  for (size_t i = 0; i < std::size(knight_edited); ++i) knight_record.*knight_edited[i].member = values[i];
  int16_t code = write_knight(n);

  bool fits = !read_only && before.size() >= at + KNIGHT_SIZE;
  std::string expected = before;
  if (fits) {
    for (size_t i = 0; i < std::size(knight_edited); ++i) {
      put_word(expected, at + knight_edited[i].offset, values[i]);
      if (n == 1 && i >= KNIGHT_ARMY_WORDS) put_word(expected, SLOT0_OFFSET + knight_edited[i].offset, values[i]);
    }
    if (n == 1) put_word(expected, at + KNIGHT_HOME_CASTLE, word_at(before, SLOT0_OFFSET + KNIGHT_HOME_CASTLE));
  }
  require_save(code, fits, before, expected, "knight");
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
  for (size_t i = 0; i < std::size(values); ++i) values[i] = plimtest::word_at(data, 2 + 2 * i);
  fuzzsupport::write_file(save_path, data + CONTROL, size - CONTROL);

  fuzzsupport::require(session_save().open(save_path.c_str(), read_only ? DOS_READ : DOS_READWRITE),
                       "the save file cannot be opened");
  check_territory(t, values, read_only);
  check_knight(n, values, read_only);
  // Dialogs read afresh: a second opening shows what was just saved.
  check_territory(t, values + 3, read_only);
  session_save().close();
  return 0;
}
