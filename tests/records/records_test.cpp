// The save file's records, byte for byte, on files whose every byte differs
// from its neighbours: which ranges each save touches, in which order, how
// knight 1 and slot 0 pair up, and what a short or unwritable file does.
// The territory and knight dialogs' init and OK handlers are driven here too,
// without a screen, through their widget records.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "platform/dos/dosfile.h"
#include "editor/session.h"
#include "tests/support/bytes.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

// ---- A log of every seek, write and flush the editor makes --------------------
// Taken by the file layer's observer, set for each test.

namespace {
struct FileCall {
  char what;          // 's' seek, 'w' write, 'c' commit
  uint32_t position;  // seek target, or where a write began
  uint16_t count;     // bytes asked to write
};
// Shared by the whole test program, not reset by SetUp. open_save empties it as its last step, so
// a test's log starts with the first call made after the save was opened.
std::vector<FileCall> file_calls;

// The call number indexes the letters, so the table's order has to follow the numbering of
// event.call: 0 seek, 1 write, 2 commit.
void log_call(const DosCallEvent& event, void*) {
  const char what[] = {'s', 'w', 'c'};
  file_calls.push_back({what[event.call], event.position, event.count});
}
}  // namespace

namespace {

using Bytes = std::vector<uint8_t>;

constexpr auto distinct_bytes = plimtest::distinct_bytes<Bytes>;
using plimtest::differences;
using plimtest::put_word;
using plimtest::word_at;

// Records are 16 bytes. By the lengths in the short-file cases below, the first copies start at
// 240 and the second at 640, so territory 2 lies at 272 and again at 672, 400 bytes apart.
size_t territory_place(int t) { return TERRITORY_OFFSET + TERRITORY_SIZE * size_t(t); }
size_t territory_copy_place(int t) { return TERRITORY_COPY_OFFSET + TERRITORY_SIZE * size_t(t); }
// Counts 28-byte records from slot 0 at 44, so 0 would name slot 0 itself, knight 1 starts at 72
// and knight 5 ends at 212.
size_t knight_place(int n) { return SLOT0_OFFSET + KNIGHT_SIZE * size_t(n); }

// One write as the editor asked for it. The default equality lets a test compare a whole sequence
// with a braced list, so a wrong order fails just as a wrong range does.
struct Write {
  uint32_t position;
  uint16_t count;
  bool operator==(const Write&) const = default;
};

// Drops seeks and commits but keeps the order of the writes. The counts are those asked for, so a
// write that was cut short still shows its full size.
std::vector<Write> writes() {
  std::vector<Write> out;
  for (const auto& call : file_calls)
    if (call.what == 'w') out.push_back({call.position, call.count});
  return out;
}

// True when a flush follows the last write.
bool flushed_after_last_write() {
  // Each write takes the flag back, so a commit counts only if no write comes after it: write,
  // commit, write gives false, and so does an empty log.
  bool flushed = false;
  for (const auto& call : file_calls) {
    if (call.what == 'w') flushed = false;
    if (call.what == 'c') flushed = true;
  }
  return flushed;
}

// Holds a save in a temporary folder and drives the editor's global session and records with it.
// As that state outlives a test, TearDown has to undo the observer, the fault and the open save
// even when an ASSERT ended the test early.
class SaveRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "GAME.SAV";
    dos_set_observer(log_call, nullptr);
  }
  void TearDown() override {
    // The observer goes first, so closing the save below is not logged, and a fault left by an
    // aborted test is cleared before the next test can meet it.
    dos_set_observer(nullptr, nullptr);
    dos_set_fault({});
    close_save_file();
  }

  // Writes the bytes as the save file and opens it as the shell does.
  void open_save(const Bytes& bytes, uint8_t access = DOS_READWRITE) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the session opens it. An existing file at the path is truncated and refilled, which
    // lets one test call this many times.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    close_save_file();
    // An ASSERT in a helper leaves the helper, not the test; the test runs on with the failure
    // recorded.
    ASSERT_TRUE(session_save().open(path.c_str(), access));
    // Forgets what closing and opening did, so writes() reports just what the test itself causes.
    file_calls.clear();
  }

  // Reads by path through a stream of its own, not through the session's handle. After a rename it
  // therefore sees the new file at the path, and its reads never enter the log.
  Bytes file_bytes() const {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  plimtest::TempDir dir;
  fs::path path;
};

// ---- Territories ----------------------------------------------------------------

TEST_F(SaveRecords, TerritoryReadTakesEveryWordOfItsFirstCopy) {
  // 1024 bytes reach past the last record, which ends at 928, so no read here meets the end of the
  // file.
  Bytes original = distinct_bytes(1024);
  open_save(original);
  for (int16_t t : {0, 9, 17}) {
    read_territory(t);
    size_t at = territory_place(t);
    EXPECT_EQ(territory_record.word0, word_at(original, at + TERRITORY_WORD0)) << t;
    EXPECT_EQ(territory_record.owner, word_at(original, at + TERRITORY_OWNER)) << t;
    EXPECT_EQ(territory_record.peasants, word_at(original, at + TERRITORY_PEASANTS)) << t;
    EXPECT_EQ(territory_record.castle_strength, word_at(original, at + TERRITORY_CASTLE_STRENGTH)) << t;
    EXPECT_EQ(territory_record.knights, word_at(original, at + TERRITORY_KNIGHTS)) << t;
    EXPECT_EQ(territory_record.footmen, word_at(original, at + TERRITORY_FOOTMEN)) << t;
    EXPECT_EQ(territory_record.bowmen, word_at(original, at + TERRITORY_BOWMEN)) << t;
    EXPECT_EQ(territory_record.catapults, word_at(original, at + TERRITORY_CATAPULTS)) << t;
  }
  EXPECT_TRUE(writes().empty());
}

// Compares the whole file, not just the two records, so a stray byte written elsewhere fails too.
// Territories 0 and 17 are the two ends of the table, where a wrong offset would run into
// neighbouring data.
TEST_F(SaveRecords, TerritorySaveTouchesExactlyItsTwoCopies) {
  for (int16_t t : {0, 17}) {
    SCOPED_TRACE(t);
    Bytes original = distinct_bytes(1024);
    open_save(original);
    read_territory(t);
    territory_record.owner = 4;
    territory_record.peasants = -12;
    territory_record.castle_strength = 300;
    territory_record.knights = 1;
    territory_record.footmen = 2;
    territory_record.bowmen = 3;
    // The lowest 16-bit value, with just the sign bit set, must survive the trip as bytes 00 80.
    territory_record.catapults = int16_t(0x8000);
    ASSERT_EQ(write_territory(t), RECORD_SAVED);

    uint32_t first = territory_place(t), second = territory_copy_place(t);
    EXPECT_EQ(writes(), (std::vector<Write>{{first, TERRITORY_SIZE}, {second, TERRITORY_SIZE}}));
    EXPECT_TRUE(flushed_after_last_write());

    Bytes expected = original;
    // Both copies are expected to be equal after a save, although they differ in the fixture: a
    // step of 73 per byte over 400 bytes is 29200, which is 16 modulo 256. A second copy left as
    // it was would show up here.
    for (uint32_t at : {first, second}) {
      // The word the editor does not interpret goes back as the first copy held it.
      put_word(expected, at + TERRITORY_WORD0, word_at(original, first));
      put_word(expected, at + TERRITORY_OWNER, 4);
      put_word(expected, at + TERRITORY_PEASANTS, -12);
      put_word(expected, at + TERRITORY_CASTLE_STRENGTH, 300);
      put_word(expected, at + TERRITORY_KNIGHTS, 1);
      put_word(expected, at + TERRITORY_FOOTMEN, 2);
      put_word(expected, at + TERRITORY_BOWMEN, 3);
      put_word(expected, at + TERRITORY_CATAPULTS, int16_t(0x8000));
    }
    EXPECT_EQ(differences(file_bytes(), expected), "");
  }
}

// ---- Knights ----------------------------------------------------------------------

// What edit_knight enters, word by word: the army, then the attributes, gold
// and location that a save of knight 1 writes into slot 0 too.
struct WordEdit {
  // Ties a word's place in the file to its member in the record, so one table both fills
  // knight_record and builds the expected bytes. The offset counts from the start of a knight's
  // record.
  uint16_t offset;
  int16_t KnightRecord::*member;
  int16_t value;
};
// The values are all different, here and in the next table, so two fields swapped by the save
// cannot cancel out.
const WordEdit army_edits[] = {{KNIGHT_KNIGHTS, &KnightRecord::knights, 11},
                               {KNIGHT_FOOTMEN, &KnightRecord::footmen, 22},
                               {KNIGHT_BOWMEN, &KnightRecord::bowmen, 33},
                               {KNIGHT_CATAPULTS, &KnightRecord::catapults, 44}};
const WordEdit attribute_edits[] = {{KNIGHT_STRENGTH, &KnightRecord::strength, 55},
                                    {KNIGHT_CHARISMA, &KnightRecord::charisma, 66},
                                    {KNIGHT_HONOR, &KnightRecord::honor, 77},
                                    {KNIGHT_LUCK, &KnightRecord::luck, -88},
                                    {KNIGHT_GOLD, &KnightRecord::gold, 9999},
                                    {KNIGHT_ARMY_LOCATION, &KnightRecord::army_location, 17}};

// Changes the record in memory and nothing else. A read_knight of the same knight has to come
// first: the read supplies the bytes that are not edited, and a write without it is refused as
// changed on disk.
void edit_knight() {
  for (const auto& edit : army_edits) knight_record.*edit.member = edit.value;
  for (const auto& edit : attribute_edits) knight_record.*edit.member = edit.value;
}

// Leaves knight 1 out, since his save has two parts and is tested on its own below. For the others
// a save is a single 28-byte write.
TEST_F(SaveRecords, KnightSaveTouchesExactlyItsRecordAndKeepsUninterpretedBytes) {
  for (int16_t n : {2, 3, 5}) {
    SCOPED_TRACE(n);
    Bytes original = distinct_bytes(1024);
    open_save(original);
    uint32_t at = knight_place(n);
    read_knight(n);
    EXPECT_EQ(knight_record.home_castle, word_at(original, at + KNIGHT_HOME_CASTLE));
    EXPECT_EQ(knight_record.strength, word_at(original, at + KNIGHT_STRENGTH));
    EXPECT_EQ(knight_record.army_location, word_at(original, at + KNIGHT_ARMY_LOCATION));
    edit_knight();
    ASSERT_EQ(write_knight(n), RECORD_SAVED);

    EXPECT_EQ(writes(), (std::vector<Write>{{at, KNIGHT_SIZE}}));
    EXPECT_TRUE(flushed_after_last_write());
    // Starts from the original file and changes just the ten edited words, so any other byte of
    // the record that the save altered is reported as a difference.
    Bytes expected = original;
    for (const auto& edit : army_edits) put_word(expected, at + edit.offset, edit.value);
    for (const auto& edit : attribute_edits) put_word(expected, at + edit.offset, edit.value);
    // The word at +8, the home castle and the tail among the unchanged.
    EXPECT_EQ(differences(file_bytes(), expected), "");
  }
}

// Knight 1 is put together from two records: army, gold and location from his own at 72, home
// castle and the four attributes from slot 0 at 44. The home castle even has another offset there,
// SLOT0_HOME_CASTLE in place of KNIGHT_HOME_CASTLE.
TEST_F(SaveRecords, KnightOneReadsHomeCastleAndAttributesFromSlotZero) {
  Bytes original = distinct_bytes(1024);
  open_save(original);
  read_knight(1);
  const size_t own = knight_place(1);
  EXPECT_EQ(knight_record.knights, word_at(original, own + KNIGHT_KNIGHTS));
  EXPECT_EQ(knight_record.catapults, word_at(original, own + KNIGHT_CATAPULTS));
  EXPECT_EQ(knight_record.gold, word_at(original, own + KNIGHT_GOLD));
  EXPECT_EQ(knight_record.army_location, word_at(original, own + KNIGHT_ARMY_LOCATION));
  EXPECT_EQ(knight_record.home_castle, word_at(original, SLOT0_OFFSET + SLOT0_HOME_CASTLE));
  EXPECT_EQ(knight_record.strength, word_at(original, SLOT0_OFFSET + KNIGHT_STRENGTH));
  EXPECT_EQ(knight_record.charisma, word_at(original, SLOT0_OFFSET + KNIGHT_CHARISMA));
  EXPECT_EQ(knight_record.honor, word_at(original, SLOT0_OFFSET + KNIGHT_HONOR));
  EXPECT_EQ(knight_record.luck, word_at(original, SLOT0_OFFSET + KNIGHT_LUCK));
  // The fixture tells them apart.
  EXPECT_NE(word_at(original, SLOT0_OFFSET + KNIGHT_STRENGTH), word_at(original, own + KNIGHT_STRENGTH));
}

// The order of the two writes is part of what is checked: 28 bytes at slot 0, then 28 at knight
// 1's own record. The fault tests further down rely on it when they pick the first or second
// write.
TEST_F(SaveRecords, KnightOneSaveWritesSlotZeroFirstAndPairsEveryWord) {
  Bytes original = distinct_bytes(1024);
  open_save(original);
  read_knight(1);
  edit_knight();
  ASSERT_EQ(write_knight(1), RECORD_SAVED);

  const size_t own = knight_place(1);
  EXPECT_EQ(writes(), (std::vector<Write>{{SLOT0_OFFSET, KNIGHT_SIZE}, {uint32_t(own), KNIGHT_SIZE}}));
  EXPECT_TRUE(flushed_after_last_write());

  Bytes expected = original;
  // Slot 0: the army, the word at +8 (knight 1's home castle), +10 and the
  // tail as read; from the strength on, the six saved values.
  // Knight 1: the army; +8 and the tail as read; its home castle is slot 0's
  // +10; from the strength on, the same six values.
  for (const auto& edit : attribute_edits) {
    put_word(expected, SLOT0_OFFSET + edit.offset, edit.value);
    put_word(expected, own + edit.offset, edit.value);
  }
  for (const auto& edit : army_edits) put_word(expected, own + edit.offset, edit.value);
  // Easily mistaken: this word does not get knight_record.home_castle. That value belongs to slot
  // 0's +8, unchanged here, while the knight's own +10 takes over whatever slot 0 holds at +10.
  put_word(expected, own + KNIGHT_HOME_CASTLE, word_at(original, SLOT0_OFFSET + KNIGHT_HOME_CASTLE));
  EXPECT_EQ(differences(file_bytes(), expected), "");
}

// ---- The open save ----------------------------------------------------------------

TEST_F(SaveRecords, ASaveFileBacksUpOnceBeforeItsFirstWriteAndClosesWhenItGoes) {
  Bytes original = distinct_bytes(1024);
  open_save(original);
  // The session lets go of the file so that the SaveFile below is its only holder; the file itself
  // stays at the path.
  close_save_file();
  fs::path backup = path.string() + SAVE_BACKUP_SUFFIX;
  // Declared outside the block because it is compared after the SaveFile has been destroyed.
  int16_t number;
  {
    SaveFile save;
    ASSERT_TRUE(save.open(path.c_str(), DOS_READWRITE));
    number = save.handle();
    // This form of the calls works on a record and a RecordRead owned by the caller, not on the
    // editor's globals. The one read serves three writes in a row, because each successful write
    // brings the remembered bytes up to date.
    TerritoryRecord record;
    RecordRead read;
    read_territory(save, 2, record, read);
    record.peasants = 1;
    ASSERT_EQ(write_territory(save, 2, record, read), RECORD_SAVED);
    EXPECT_FALSE(fs::exists(backup)) << "no backup unless one is asked for";
    // Not the original bytes: the file already holds peasants 1 from the write made without a
    // backup. This is the state the backup must capture.
    Bytes as_found = file_bytes();

    save.keep_backup(true);
    record.peasants = 2;
    ASSERT_EQ(write_territory(save, 2, record, read), RECORD_SAVED);
    Bytes before_second = file_bytes();
    record.peasants = 3;
    ASSERT_EQ(write_territory(save, 2, record, read), RECORD_SAVED);
    std::ifstream in(backup, std::ios::binary);
    Bytes held(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(differences(held, as_found), "") << "the backup is the file as the first wanted write found it";
    // The file held peasants 2 when the third write began. A backup with that content would mean
    // it had been taken again, over the older one.
    EXPECT_NE(held, before_second);
  }
  // Gone, it left its number free: DOS hands out the lowest one again.
  int16_t other = dos_open(path.c_str(), DOS_READ);
  // Getting the same number back shows that the destructor closed the handle; were it still open,
  // the lowest free number would be a higher one.
  EXPECT_EQ(other, number);
  EXPECT_EQ(dos_close(other), 0);
}

// ---- The field table's places -----------------------------------------------------
// A save of each field, alone, on a file of distinct_bytes, where a byte is
// followed by itself plus 73: the bytes 00 01 of MARK then stand exactly where
// the save wrote the field, and nowhere else. A word put at the place the
// table reads from comes back in the field.
constexpr int16_t MARK = 0x0100;

// Lists in rising order each place where a byte 00 is followed by 01. The fixture has none of its
// own, since there 00 is followed by 73. Testing i + 1 against the size keeps an empty file from
// wrapping below zero.
std::vector<uint32_t> marked_words(const Bytes& bytes) {
  std::vector<uint32_t> at;
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0x00 && bytes[i + 1] == 0x01) at.push_back(uint32_t(i));
  return at;
}

// Gives the table's write places in the form marked_words returns. The sort is needed because the
// table may name them in another order than that of the file, and the comparison is by position.
std::vector<uint32_t> starts(const FieldPlaces& places) {
  std::vector<uint32_t> at;
  for (int i = 0; i < places.written_count; ++i) {
    EXPECT_EQ(places.written_to[i].count, FIELD_SIZE);
    at.push_back(places.written_to[i].first);
  }
  std::sort(at.begin(), at.end());
  return at;
}

// Two equal bytes, which the fixture never has side by side, so the value cannot come from an
// unpatched place. A read one byte off would pick up a neighbour and give another value.
constexpr int16_t PUT_WORD = 0x0707;

// Tests the field table against the real reads and writes, in two halves for each field. The first
// marks one member, saves and looks for the marks; the second plants a word at read_from and looks
// for it in the member.
TEST_F(SaveRecords, EachFieldIsWrittenAndReadWhereTheFieldTableSays) {
  for (int16_t t : {0, 9, 17})
    for (const TerritoryField& field : territory_fields) {
      SCOPED_TRACE(std::string("territory ") + std::to_string(t) + " " + field.name);
      FieldPlaces places = territory_field_places(t, field);
      // A new file for each field: marks left by the previous one would be found again and counted
      // against this field.
      open_save(distinct_bytes(1024));
      read_territory(t);
      territory_record.*field.member = MARK;
      ASSERT_EQ(write_territory(t), RECORD_SAVED);
      EXPECT_EQ(marked_words(file_bytes()), starts(places));

      Bytes put = distinct_bytes(1024);
      put_word(put, places.read_from.first, PUT_WORD);
      open_save(put);
      read_territory(t);
      EXPECT_EQ(territory_record.*field.member, PUT_WORD);
    }
  // Knight 1 is the hard case here, as some of his fields are read from slot 0 and some are
  // written to two places.
  for (int16_t n = FIRST_KNIGHT; n <= LAST_KNIGHT; ++n)
    for (const KnightField& field : knight_fields) {
      SCOPED_TRACE(std::string("knight ") + std::to_string(n) + " " + field.name);
      FieldPlaces places = knight_field_places(n, field);
      open_save(distinct_bytes(1024));
      read_knight(n);
      knight_record.*field.member = MARK;
      ASSERT_EQ(write_knight(n), RECORD_SAVED);
      EXPECT_EQ(marked_words(file_bytes()), starts(places));

      Bytes put = distinct_bytes(1024);
      put_word(put, places.read_from.first, PUT_WORD);
      open_save(put);
      read_knight(n);
      EXPECT_EQ(knight_record.*field.member, PUT_WORD);
    }
}

// ---- Files too short, and files that can't be written ------------------------------

struct ShortCase {
  const char* name;
  bool knight;          // else a territory
  int16_t index;
  size_t length;
  int16_t expect;
};

// Found by gtest through argument-dependent lookup, so a failure shows the case's name and not the
// raw bytes of the struct.
void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class ShortFile : public SaveRecords, public ::testing::WithParamInterface<ShortCase> {};

// Reading and writing treat a short file differently: a read fills the missing bytes with zeros
// and goes on, while a write is refused before its first byte unless both parts, or the single
// one, fit in the file.
TEST_P(ShortFile, ReadsZerosPastTheEndAndWritesAllOrNothing) {
  const ShortCase& c = GetParam();
  Bytes original = distinct_bytes(c.length);
  open_save(original);

  // Whatever an earlier read left must not show through.
  std::memset(&territory_record, 0xA5, sizeof territory_record);
  std::memset(&knight_record, 0xA5, sizeof knight_record);
  std::memset(knight_read.parts, 0xA5, sizeof knight_read.parts);
  Bytes record;
  // Builds the record a short file should appear to hold. With 250 bytes and territory 0 at 240,
  // the first ten bytes come from the file and the other six are zero; a record wholly past the
  // end is all zeros.
  auto padded = [&](size_t at, size_t count) {
    Bytes b(count, 0);
    for (size_t i = 0; i < count && at + i < original.size(); ++i) b[i] = original[at + i];
    return b;
  };
  if (c.knight) {
    read_knight(c.index);
    Bytes own = padded(knight_place(c.index), KNIGHT_SIZE);
    EXPECT_EQ(knight_record.knights, word_at(own, KNIGHT_KNIGHTS));
    EXPECT_EQ(knight_record.gold, word_at(own, KNIGHT_GOLD));
    EXPECT_EQ(knight_record.army_location, word_at(own, KNIGHT_ARMY_LOCATION));
    EXPECT_EQ(0, std::memcmp(knight_record.tail, own.data() + KNIGHT_TAIL, 4));
    if (c.index == 1) {
      Bytes slot = padded(SLOT0_OFFSET, KNIGHT_SIZE);
      // Slot 0's bytes are kept raw beside the record, as they are what a later save of knight 1
      // starts from. They must be padded with zeros in the same way.
      const uint8_t* slot0 = knight_read.parts[KNIGHT_SLOT0_PART];
      EXPECT_EQ(Bytes(slot0, slot0 + KNIGHT_SIZE), slot);
      EXPECT_EQ(knight_record.luck, word_at(slot, KNIGHT_LUCK));
    }
    edit_knight();
    EXPECT_EQ(write_knight(c.index), c.expect);
  } else {
    read_territory(c.index);
    Bytes own = padded(territory_place(c.index), TERRITORY_SIZE);
    EXPECT_EQ(territory_record.word0, word_at(own, TERRITORY_WORD0));
    EXPECT_EQ(territory_record.knights, word_at(own, TERRITORY_KNIGHTS));
    EXPECT_EQ(territory_record.catapults, word_at(own, TERRITORY_CATAPULTS));
    // The new value makes a successful save visible, so that the check that the file differs from
    // the original can hold.
    territory_record.peasants = 1;
    EXPECT_EQ(write_territory(c.index), c.expect);
  }
  if (c.expect == RECORD_FILE_TOO_SHORT) {
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(differences(file_bytes(), original), "");  // neither grown nor half written
  } else {
    // A record ending exactly at the end of the file is written in place and must not lengthen it.
    EXPECT_EQ(file_bytes().size(), original.size());
    EXPECT_NE(file_bytes(), original);
  }
}

// The lengths sit on the record ends. Territory 0's copies end at 240 + 16 = 256 and 640 + 16 =
// 656, and territory 17's second at 640 + 18 * 16 = 928. Slot 0 takes 44 to 71, knight 1 ends at
// 100 and knight 5 at 44 + 6 * 28 = 212. So 655, 927 and 211 are each one byte short, while 60
// cuts slot 0 and 90 cuts knight 1.
INSTANTIATE_TEST_SUITE_P(
    Records, ShortFile,
    ::testing::Values(
        ShortCase{"TerritoryCutInsideFirstCopy", false, 0, 250, RECORD_FILE_TOO_SHORT},
        ShortCase{"TerritorySecondCopyOneByteShort", false, 0, 655, RECORD_FILE_TOO_SHORT},
        ShortCase{"TerritoryExactlyLongEnough", false, 0, 656, RECORD_SAVED},
        ShortCase{"LastTerritoryOneByteShort", false, 17, 927, RECORD_FILE_TOO_SHORT},
        ShortCase{"LastTerritoryExactlyLongEnough", false, 17, 928, RECORD_SAVED},
        ShortCase{"EmptyFile", false, 5, 0, RECORD_FILE_TOO_SHORT},
        ShortCase{"SlotZeroCut", true, 1, 60, RECORD_FILE_TOO_SHORT},
        ShortCase{"KnightOneCutWithSlotZeroWhole", true, 1, 90, RECORD_FILE_TOO_SHORT},
        ShortCase{"KnightOneExactlyLongEnough", true, 1, 100, RECORD_SAVED},
        ShortCase{"LastKnightOneByteShort", true, 5, 211, RECORD_FILE_TOO_SHORT},
        ShortCase{"LastKnightExactlyLongEnough", true, 5, 212, RECORD_SAVED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveRecords, FailedWritesAreReportedAndChangeNothing) {
  Bytes original = distinct_bytes(1024);
  // Opened for reading, the save can be read as usual and fails at the write, unlike a short file,
  // which is refused beforehand. The two results must also have different messages.
  open_save(original, DOS_READ);
  read_territory(3);
  territory_record.peasants = 7;
  EXPECT_EQ(write_territory(3), RECORD_WRITE_FAILED);
  read_knight(1);
  knight_record.gold = 7;
  EXPECT_EQ(write_knight(1), RECORD_WRITE_FAILED);
  EXPECT_EQ(differences(file_bytes(), original), "");
  EXPECT_STRNE(record_write_message(RECORD_WRITE_FAILED), "");
  EXPECT_STRNE(record_write_message(RECORD_FILE_TOO_SHORT), "");
  EXPECT_STRNE(record_write_message(RECORD_WRITE_FAILED),
               record_write_message(RECORD_FILE_TOO_SHORT));
}

// A record of two parts whose second write fails, or the save no longer at its
// path: the file keeps every byte it had, and the save is reported lost.
TEST_F(SaveRecords, ARecordIsWrittenWholeOrPutBack) {
  // nth_write counts from 1, so 2 hits the second part once the first is already in the file.
  // Those are the cases that need a put-back; a fault on write 1 tests a failure at the very
  // start.
  struct Case {
    const char* name;
    bool knight;
    DosFaultKind kind;
    uint32_t nth_write;
    uint32_t after_bytes;
  } cases[] = {
      {"territory, second copy no space", false, DOS_FAULT_NO_SPACE, 2, 0},
      {"territory, second copy I/O error", false, DOS_FAULT_IO, 2, 0},
      {"territory, second copy short", false, DOS_FAULT_SHORT, 2, 0},
      {"territory, first copy short", false, DOS_FAULT_SHORT, 1, 0},
      {"knight 1, knight after slot 0 fails", true, DOS_FAULT_IO, 2, 0},
      {"knight 1, knight after slot 0 short", true, DOS_FAULT_SHORT, 2, 0},
      {"knight 1, slot 0 fails", true, DOS_FAULT_NO_SPACE, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes original = distinct_bytes(1024);
    open_save(original);
    int16_t code;
    if (c.knight) {
      read_knight(1);
      edit_knight();
      // Armed after the read and directly before the save, so that the fault falls on the part the
      // case names.
      dos_set_fault({c.kind, c.nth_write, c.after_bytes});
      code = write_knight(1);
    } else {
      read_territory(4);
      territory_record.peasants = 1234;
      dos_set_fault({c.kind, c.nth_write, c.after_bytes});
      code = write_territory(4);
    }
    // Exactly one fault shows both that the failure really happened and that the writes putting
    // the record back were let through. The case where they fail as well has a test of its own
    // below.
    EXPECT_EQ(dos_faults_injected(), 1u);
    dos_set_fault({});
    EXPECT_EQ(code, RECORD_WRITE_FAILED);
    EXPECT_STREQ(record_write_message(code), "Error writing save file - changes may be lost...");
    EXPECT_EQ(differences(file_bytes(), original), "");
  }
}

TEST_F(SaveRecords, NothingIsWrittenOnceTheSaveIsNoLongerAtItsPath) {
  const Bytes original = distinct_bytes(1024);
  struct Case {
    const char* name;
    bool replaced;   // else deleted
  } cases[] = {{"replaced by another file", true}, {"deleted", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs this, as the one before left the path with another file or with none, and
    // the session holding an unlinked one.
    open_save(original);
    read_territory(2);
    read_knight(1);
    fs::path other = dir / "NEW.SAV";
    if (c.replaced) {
      // The new file has the very same bytes as the old, so comparing contents could not tell them
      // apart. The save has to notice that the path now leads to a different file.
      std::ofstream(other, std::ios::binary).write(reinterpret_cast<const char*>(original.data()),
                                                   std::streamsize(original.size()));
      // Renaming over the path leaves the session's handle on the old file, which no longer has a
      // name. A write through it would seem to succeed and be lost at the close.
      fs::rename(other, path);
    } else {
      fs::remove(path);
    }
    territory_record.peasants = 99;
    EXPECT_EQ(write_territory(2), RECORD_FILE_REPLACED);
    edit_knight();
    EXPECT_EQ(write_knight(1), RECORD_FILE_REPLACED);
    EXPECT_TRUE(writes().empty());
    EXPECT_STREQ(record_write_message(RECORD_FILE_REPLACED),
                 "Error writing save file - changes may be lost...");
    // What the open (unlinked) file holds is as read, too.
    uint8_t held[16];
    // 240 + 32 is the first copy of territory 2, the record just edited. Reading through the
    // session's own handle reaches the unlinked file, which file_bytes cannot.
    ASSERT_EQ(dos_seek(session_save().handle(), 240 + 32), 272);
    ASSERT_EQ(dos_read(session_save().handle(), held, 16), 16);
    EXPECT_EQ(Bytes(held, held + 16), Bytes(original.begin() + 272, original.begin() + 288));
    if (c.replaced) {
      EXPECT_EQ(differences(file_bytes(), original), "");
    }
  }
}

// ---- Only over what was read, under the lock ---------------------------------------

// Another program changes one word of the record's parts between the read
// and the write: nothing is written, and the record in memory is read again.
TEST_F(SaveRecords, ARecordChangedSinceItsReadIsNotWrittenAndIsReadAgain) {
  // changed_at always falls within bytes that a save of the record would overwrite, even where the
  // editor never shows them, such as slot 0's tail or the first word of a territory's second copy.
  // The comparison must cover whole parts, not just the fields.
  struct Case {
    const char* name;
    bool knight;
    int16_t index;
    size_t changed_at;
  } cases[] = {
      {"territory, first copy", false, 5, territory_place(5) + TERRITORY_KNIGHTS},
      {"territory, second copy", false, 5, territory_copy_place(5) + TERRITORY_WORD0},
      {"knight 1, slot 0", true, 1, SLOT0_OFFSET + KNIGHT_TAIL},
      {"knight 1, its own record", true, 1, knight_place(1) + KNIGHT_GOLD},
      {"knight 4", true, 4, knight_place(4) + KNIGHT_KNIGHTS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_save(distinct_bytes(1024));
    if (c.knight) read_knight(c.index); else read_territory(c.index);
    Bytes outside = file_bytes();
    // Puts 4D 00 in the file. In the fixture 4D is followed by 96, so this is a real change at any
    // place. The array doubles as the expected file, since the refused save must leave the other
    // program's word alone.
    put_word(outside, c.changed_at, 0x4D);
    // Opening for both reading and writing keeps the rest of the file; an output stream alone
    // would truncate it.
    std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)
        .seekp(std::streamoff(c.changed_at))
        .write(reinterpret_cast<const char*>(outside.data() + c.changed_at), 2);
    int16_t code;
    if (c.knight) {
      edit_knight();
      code = write_knight(c.index);
    } else {
      territory_record.peasants = 1234;
      code = write_territory(c.index);
    }
    EXPECT_EQ(code, RECORD_CHANGED_ON_DISK);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(differences(file_bytes(), outside), "");
    if (c.knight) {
      // The entered 9999 is gone: a refused save replaces the edits in memory with what the file
      // holds now, so the user has to enter them again.
      EXPECT_EQ(knight_record.gold, word_at(outside, knight_place(c.index) + KNIGHT_GOLD));
      EXPECT_EQ(knight_record.knights, word_at(outside, knight_place(c.index) + KNIGHT_KNIGHTS));
    } else {
      EXPECT_EQ(territory_record.knights, word_at(outside, territory_place(c.index) + TERRITORY_KNIGHTS));
      EXPECT_EQ(territory_record.peasants, word_at(outside, territory_place(c.index) + TERRITORY_PEASANTS));
    }
    // Read again, the record is written over what is there now.
    if (c.knight) {
      // Saves without another read here. That it succeeds shows the refused write also refreshed
      // the bytes it compares with.
      knight_record.gold = 1;
      EXPECT_EQ(write_knight(c.index), RECORD_SAVED);
    } else {
      territory_record.peasants = 1;
      EXPECT_EQ(write_territory(c.index), RECORD_SAVED);
    }
  }
  EXPECT_STREQ(record_write_message(RECORD_CHANGED_ON_DISK), "Save changed on disk - not written...");
}

// A write of a record other than the one last read has nothing to tell a
// change by, and writes nothing; repeated writes after one read go over the
// bytes the last of them wrote.
TEST_F(SaveRecords, OnlyTheRecordLastReadIsWritten) {
  const Bytes original = distinct_bytes(1024);
  open_save(original);
  read_territory(2);
  // Territory 2 was the one read, so there are no remembered bytes for territory 3, and the result
  // is the same as for a record changed by someone else.
  EXPECT_EQ(write_territory(3), RECORD_CHANGED_ON_DISK);
  read_knight(2);
  EXPECT_EQ(write_knight(1), RECORD_CHANGED_ON_DISK);
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(differences(file_bytes(), original), "");
  for (int16_t peasants : {1, 2, 3}) {
    territory_record.peasants = peasants;
    // The read overwrites the value set just above, so it has to be entered again on the next
    // line.
    read_territory(2);
    territory_record.peasants = peasants;
    ASSERT_EQ(write_territory(2), RECORD_SAVED);
    territory_record.peasants = int16_t(peasants + 10);
    // Second save after the one read. It passes because the first save's bytes became the ones to
    // compare with; compared with those of the read, it would look like a foreign change.
    ASSERT_EQ(write_territory(2), RECORD_SAVED);
  }
  // The last round writes 3 and then 13, and the second copy must have followed.
  EXPECT_EQ(word_at(file_bytes(), territory_copy_place(2) + TERRITORY_PEASANTS), 13);
}

// The write lock is held while the parts are written and let go after, on
// success and on each way out: another open file description of the save
// (as another program has) is shown it at every write, and finds it free
// afterwards.
int lock_probe_fd = -1;
// Global, as is the descriptor above, because the observer below is a plain function pointer and
// its lambda can capture nothing.
std::vector<short> lock_seen;

// Asks whether a write lock on the whole file could be taken, without taking it; the zeroed length
// means up to the end. The kernel answers F_UNLCK when nothing stands in the way, or else the type
// of the lock that does. A failed query gives -1, which matches neither expected answer.
short lock_type_now() {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(lock_probe_fd, F_OFD_GETLK, &lock) != 0) return -1;
  return lock.l_type;
}

TEST_F(SaveRecords, TheWriteLockIsHeldForEachWriteAndLetGoAfter) {
  struct Case {
    const char* name;
    DosFault fault;
    bool changed;   // another program changes the record first
    int16_t expect;
  } cases[] = {
      {"saved", {}, false, RECORD_SAVED},
      {"a failed write", {DOS_FAULT_IO, 2, 0}, false, RECORD_WRITE_FAILED},
      {"changed on disk", {}, true, RECORD_CHANGED_ON_DISK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_save(distinct_bytes(1024));
    // Opened separately on purpose: a lock never conflicts with its own open file description, so
    // a duplicate of the session's handle would not see it.
    lock_probe_fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(lock_probe_fd, 0);
    read_territory(7);
    if (c.changed) {
      const char word[2] = {0x4D, 0x00};
      // Alters the second copy's first word after the read, so the save must find the difference
      // while it holds the lock, and still release it when it gives up.
      ASSERT_EQ(pwrite(lock_probe_fd, word, 2, off_t(territory_copy_place(7))), 2);
    }
    lock_seen.clear();
    // Takes the place of log_call for this save, so the lock is queried at the moment of each
    // write. log_call is set again afterwards.
    dos_set_observer(
        [](const DosCallEvent& event, void*) {
          if (event.call == DOS_CALL_WRITE) lock_seen.push_back(lock_type_now());
        },
        nullptr);
    territory_record.peasants = 1;
    dos_set_fault(c.fault);
    EXPECT_EQ(write_territory(7), c.expect);
    dos_set_fault({});
    dos_set_observer(log_call, nullptr);
    for (short seen : lock_seen) EXPECT_EQ(seen, F_WRLCK);
    // Writes are seen exactly in the cases where nothing had changed. It also keeps the loop above
    // from passing on an empty list when a write was expected.
    EXPECT_EQ(lock_seen.empty(), c.changed);
    EXPECT_EQ(lock_type_now(), F_UNLCK);
    close(lock_probe_fd);
  }
}

// Every write past byte 6 fails: the first copy takes six bytes and its
// put-back fails. When the six hold a change, the record is left mixed and
// the write says it may be damaged; when they do not, it reads back as it
// was and the change is only lost.
TEST_F(SaveRecords, APutBackThatFailsTooIsDamageWhenTheFileIsNotAsItWas) {
  struct Case {
    const char* name;
    bool knight;
    // One of the two member pointers is null, depending on the flag, and only the other is used.
    int16_t TerritoryRecord::*territory_field;
    int16_t KnightRecord::*knight_field;
    size_t at;   // the word changed, in the first part
    int16_t expect;
  } cases[] = {
      {"territory owner, inside the six", false, &TerritoryRecord::owner, nullptr,
       territory_place(4) + TERRITORY_OWNER, RECORD_MAY_BE_DAMAGED},
      {"territory knights, past the six", false, &TerritoryRecord::knights, nullptr,
       territory_place(4) + TERRITORY_KNIGHTS, RECORD_WRITE_FAILED},
      {"knight 3 footmen, inside the six", true, nullptr, &KnightRecord::footmen, knight_place(3) + KNIGHT_FOOTMEN,
       RECORD_MAY_BE_DAMAGED},
      {"knight 1 strength, past slot 0's six", true, nullptr, &KnightRecord::strength,
       SLOT0_OFFSET + KNIGHT_STRENGTH, RECORD_WRITE_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes original = distinct_bytes(1024);
    open_save(original);
    int16_t code;
    // The case names no knight, so he is found from the changed place: knight 3 starts at 44 + 3 *
    // 28 = 128, and the knight 1 case changes a word in slot 0, well below that. For territories
    // the value has no use.
    int16_t n = c.at >= knight_place(3) ? 3 : 1;
    if (c.knight) {
      read_knight(n);
      knight_record.*c.knight_field = 0x4D;
      // Write number 0 ties the fault to no single write. Six bytes get through and the put-back
      // gets none, so whatever those six changed remains in the file.
      dos_set_fault({DOS_FAULT_IO, 0, 6});
      code = write_knight(n);
    } else {
      read_territory(4);
      territory_record.*c.territory_field = 0x4D;
      dos_set_fault({DOS_FAULT_IO, 0, 6});
      code = write_territory(4);
    }
    dos_set_fault({});
    EXPECT_EQ(code, c.expect);
    EXPECT_STREQ(record_write_message(code), "Error writing save file - changes may be lost...");
    Bytes expected = original;
    // With a change inside the six bytes, the new word stays in the first part and the file no
    // longer matches what was read. Past them, the six bytes written equal the old ones, so the
    // file is intact although the put-back failed too.
    if (c.expect == RECORD_MAY_BE_DAMAGED) put_word(expected, c.at, 0x4D);
    EXPECT_EQ(differences(file_bytes(), expected), "");
  }
  EXPECT_EQ(record_damage_reason(RecordKind::TERRITORY, 0, "saves/GAME.SAV"),
            "territory bennevis may be damaged: a write failed part of the way and putting the record back "
            "failed too; restore the save from its backup saves/GAME.SAV.bak");
  // The first 28 characters are exactly the kind, the name and the words that follow; the path and
  // the advice after them are left out.
  EXPECT_EQ(record_damage_reason(RecordKind::KNIGHT, 5, "G.SAV").substr(0, 28), "knight gawain may be damaged");
}

// ---- The dialogs' init and OK handlers, without a screen ---------------------------

Selector* selector(Dialog& dialog, int slot) {
  // Nothing checks the cast, so the slot must be one whose data is a Selector: the owner in the
  // territory dialog, the two location lists in the knight dialog.
  return static_cast<Selector*>(dialog.widgets[slot].data);
}
// Returns the edit box's own buffer, not a copy. Text put there is what the OK handler converts,
// just as if it had been typed.
char* box_text(Dialog& dialog, int slot) {
  return static_cast<EditBox*>(dialog.widgets[slot].data)->text;
}

TEST_F(SaveRecords, TerritoryDialogTitlesAndFieldsComeFromTheRecord) {
  struct {
    int16_t t;
    const char* title;
  } cases[] = {
      {0, "TERRITORY INFORMATION: BEN NEVIS"},
      {10, "TERRITORY INFORMATION: NOTTINGHAM"},
      {1, "TERRITORY INFORMATION: TAIN"},   // a short name after a long one
      {17, "TERRITORY INFORMATION: DARTHMOUTH"},
  };
  Bytes original = distinct_bytes(1024);
  for (const auto& c : cases) {
    // Every territory gets its own values, -310 and 10 for number 10, so a dialog still showing
    // the previous territory's fields fails.
    put_word(original, territory_place(c.t) + TERRITORY_PEASANTS, int16_t(-300 - c.t));
    put_word(original, territory_place(c.t) + TERRITORY_CATAPULTS, int16_t(c.t));
  }
  open_save(original);
  for (const auto& c : cases) {
    // The init handler takes no argument: it reads the record this global names and fills title
    // and widgets from it. It must be set before each init.
    selected_territory = c.t;
    ASSERT_EQ(territory_init(), 0);
    EXPECT_STREQ(territory_dialog.title, c.title);
    EXPECT_EQ(std::to_string(-300 - c.t), box_text(territory_dialog, 3));
    EXPECT_EQ(std::to_string(c.t), box_text(territory_dialog, 8));
  }
}

TEST_F(SaveRecords, TerritoryOwnerShowsAsItsItemAndComesBackAsRead) {
  struct {
    int16_t owner;
    // The item number is the owner plus 2, kept in 16 unsigned bits: -1 gives 1, 4 gives 6, -32768
    // gives 32770. An owner without an item thus gets a number outside 1 to 6, from which OK can
    // still work out the old value.
    uint16_t current;   // 0 or above 6: no item shown
  } cases[] = {{-1, 1}, {0, 2}, {4, 6}, {-2, 0}, {5, 7}, {32767, 32769}, {-32768, 32770}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owner);
    Bytes original = distinct_bytes(1024);
    put_word(original, territory_place(6) + TERRITORY_OWNER, c.owner);
    open_save(original);
    selected_territory = 6;
    territory_init();
    Selector* owner = selector(territory_dialog, 2);
    EXPECT_EQ(owner->count, 6);
    EXPECT_EQ(owner->current, c.current);
    if (c.current >= 1 && c.current <= 6) {
      // Items count from 1 and owners from -1, so both indexes come to the same name: owner 4 is
      // item 6, index 5 in either list.
      EXPECT_STREQ(owner->items[c.current - 1], owner_names[c.owner + 1]);
    }
    // OK without an edit must not force an unknown owner into the list; the odd value goes back
    // into both copies.
    ASSERT_EQ(territory_ok(), EV_CLOSE);
    Bytes after = file_bytes();
    EXPECT_EQ(word_at(after, territory_place(6) + TERRITORY_OWNER), c.owner);
    EXPECT_EQ(word_at(after, territory_copy_place(6) + TERRITORY_OWNER), c.owner);
  }
}

TEST_F(SaveRecords, TerritoryOkConvertsTextsModulo65536IntoBothCopies) {
  open_save(distinct_bytes(1024));
  selected_territory = 12;
  territory_init();
  // Item 6 is saved as owner 6 - 2 = 4.
  selector(territory_dialog, 2)->current = 6;   // "Gawain"
  // Conversion stops at the first character that cannot belong to the number, so 12-3 gives 12.
  // Empty text gives 0, and larger numbers wrap in 16 bits: 32768 is stored as 8000 hex and 65535
  // reads back as -1.
  std::strcpy(box_text(territory_dialog, 3), "12-3");
  std::strcpy(box_text(territory_dialog, 4), "32768");
  std::strcpy(box_text(territory_dialog, 5), "-1");
  std::strcpy(box_text(territory_dialog, 6), "");
  std::strcpy(box_text(territory_dialog, 7), "65535");
  std::strcpy(box_text(territory_dialog, 8), "007");
  ASSERT_EQ(territory_ok(), EV_CLOSE);
  Bytes after = file_bytes();
  for (size_t at : {territory_place(12), territory_copy_place(12)}) {
    EXPECT_EQ(word_at(after, at + TERRITORY_OWNER), 4);
    EXPECT_EQ(word_at(after, at + TERRITORY_PEASANTS), 12);
    EXPECT_EQ(uint16_t(word_at(after, at + TERRITORY_CASTLE_STRENGTH)), 0x8000);
    EXPECT_EQ(word_at(after, at + TERRITORY_KNIGHTS), -1);
    EXPECT_EQ(word_at(after, at + TERRITORY_FOOTMEN), 0);
    EXPECT_EQ(word_at(after, at + TERRITORY_BOWMEN), -1);
    EXPECT_EQ(word_at(after, at + TERRITORY_CATAPULTS), 7);
  }
}

TEST_F(SaveRecords, KnightDialogTitleFieldsAndShortenedLocations) {
  Bytes original = distinct_bytes(1024);
  put_word(original, SLOT0_OFFSET + KNIGHT_STRENGTH, 1234);   // knight 1's strength lives in slot 0
  put_word(original, knight_place(1) + KNIGHT_GOLD, -5);      // knight 1's gold
  open_save(original);
  selected_knight = 1;
  // Slot 5 shows the strength and slot 3 the gold, so these two planted words check that the
  // dialog joins slot 0 with the knight's own record.
  ASSERT_EQ(knight_init(), 0);
  EXPECT_STREQ(knight_dialog.title, "KNIGHT STATUS: LANCELOT");
  EXPECT_STREQ(box_text(knight_dialog, 5), "1234");
  EXPECT_STREQ(box_text(knight_dialog, 3), "-5");
  selected_knight = 5;
  knight_init();
  EXPECT_STREQ(knight_dialog.title, "KNIGHT STATUS: GAWAIN");

  Selector* location = selector(knight_dialog, 2);
  ASSERT_EQ(location->count, 18);
  // Long names keep their first five characters and gain a full stop, the space in Ben Nevis
  // counting as one; Tain and York fit as they are.
  const char* expected[18] = {"Ben N.", "Tain",   "Green.", "Norha.", "Roxbu.", "Dumfr.",
                              "Durha.", "Kenda.", "York",   "Chest.", "Notti.", "Cambr.",
                              "Harwi.", "Milfo.", "Brist.", "Weymo.", "Londo.", "Darth."};
  for (int i = 0; i < 18; ++i) EXPECT_STREQ(location->items[i], expected[i]) << i;
  // The hidden home-castle selector is filled all the same, and stays inert.
  EXPECT_EQ(knight_dialog.widgets[4].kind, WIDGET_INERT);
  EXPECT_EQ(knight_dialog.widgets[23].kind, WIDGET_INERT);
  EXPECT_EQ(selector(knight_dialog, 4)->count, 18);
  // The home-castle list uses the full names, so the shortening must not alter the names the two
  // lists share.
  EXPECT_STREQ(selector(knight_dialog, 4)->items[17], "Darthmouth");
}

TEST_F(SaveRecords, KnightArmyLocationShowsAsItsItemAndComesBackAsRead) {
  struct {
    int16_t location;
    // Here the item is the location plus 1, not plus 2 as for an owner, because the lowest valid
    // location is 0. Location -1 gives 0 and 18 gives 19, both outside the 18 items, and -32768
    // wraps to 32769.
    uint16_t current;
  } cases[] = {{0, 1}, {17, 18}, {-1, 0}, {18, 19}, {-32768, 32769}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    Bytes original = distinct_bytes(1024);
    put_word(original, knight_place(4) + KNIGHT_ARMY_LOCATION, c.location);
    open_save(original);
    selected_knight = 4;
    knight_init();
    EXPECT_EQ(selector(knight_dialog, 2)->current, c.current);
    ASSERT_EQ(knight_ok(), EV_CLOSE);
    EXPECT_EQ(word_at(file_bytes(), knight_place(4) + KNIGHT_ARMY_LOCATION), c.location);
  }
}

TEST_F(SaveRecords, KnightOkWithoutEditsGivesTheRecordBackAsRead) {
  Bytes original = distinct_bytes(1024);
  open_save(original);
  selected_knight = 3;
  knight_init();
  ASSERT_EQ(knight_ok(), EV_CLOSE);
  EXPECT_EQ(differences(file_bytes(), original), "");
  // An unchanged record is still written, once and in full; the save does not skip it because the
  // bytes are the same.
  EXPECT_EQ(writes(), (std::vector<Write>{{uint32_t(knight_place(3)), KNIGHT_SIZE}}));
}

}  // namespace

// ---- The history -------------------------------------------------------------------
// Journals go into the test's own folder, never the home.

class RecordHistory : public SaveRecords {
 protected:
  void SetUp() override {
    SaveRecords::SetUp();
    const char* was = std::getenv("XDG_STATE_HOME");
    had_state_ = was != nullptr;
    // Copied into a string at once, because the setenv below may invalidate the pointer getenv
    // returned.
    if (was) state_was_ = was;
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  }
  void TearDown() override {
    // History is switched off while the variable still points into the test's folder; the base
    // class then closes the save.
    session_save().keep_history(false, nullptr);
    if (had_state_) setenv("XDG_STATE_HOME", state_was_.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
    SaveRecords::TearDown();
  }
  // Reads the journal from disk each time, so the entries are those actually stored. A journal
  // that cannot be read fails the test and gives an empty list.
  std::vector<JournalEntry> entries() {
    std::vector<JournalEntry> read;
    EXPECT_EQ(journal_read(session_save().journal(), &read), JOURNAL_OK);
    return read;
  }
  // Tells a variable that was unset from one set to an empty string, so each is restored as it
  // was.
  bool had_state_ = false;
  std::string state_was_;
};

TEST_F(RecordHistory, EveryChangingWriteIsEnteredWithItsBeforeAndAfterFirst) {
  const Bytes original = distinct_bytes(1024);
  open_save(original);
  session_save().keep_history(true, "plimtool");
  read_territory(4);
  // Saved without an edit, yet a change: the second copy takes over the first's bytes, and the two
  // differ in the fixture. The next save finds both alike and adds no entry.
  ASSERT_EQ(write_territory(4), RECORD_SAVED);   // copies differ: a change
  read_territory(4);
  ASSERT_EQ(write_territory(4), RECORD_SAVED);   // the same bytes again: none
  read_knight(1);
  knight_record.gold = 77;
  ASSERT_EQ(write_knight(1), RECORD_SAVED);
  std::vector<JournalEntry> read = entries();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].label, "territory Roxburg");
  EXPECT_EQ(read[1].label, "knight Lancelot");
  EXPECT_EQ(read[1].program, "plimtool");
  ASSERT_EQ(read[1].ranges.size(), 2u);
  // Ranges stand in the order of the writes, slot 0 and then the knight, each a whole part with
  // its bytes from before and after.
  EXPECT_EQ(read[1].ranges[0].offset, SLOT0_OFFSET);
  EXPECT_EQ(read[1].ranges[1].offset, knight_offset(1));
  EXPECT_EQ(read[1].ranges[1].before, Bytes(original.begin() + knight_offset(1), original.begin() + knight_offset(2)));
  const Bytes after = file_bytes();
  EXPECT_EQ(read[1].ranges[1].after, Bytes(after.begin() + knight_offset(1), after.begin() + knight_offset(2)));
}

TEST_F(RecordHistory, UndoWritesOnlyTheRecordsPartsAndAFailedWriteIsTakenBack) {
  const Bytes original = distinct_bytes(1024);
  {
    SCOPED_TRACE("a write that fails is undone in the history too");
    open_save(original);
    session_save().keep_history(true, "plimedit");
    read_territory(4);
    territory_record.peasants = 1234;
    dos_set_fault({DOS_FAULT_IO, 2, 0});
    EXPECT_EQ(write_territory(4), RECORD_WRITE_FAILED);
    dos_set_fault({});
    JournalEntry edit;
    // The entry was made before the write, so a failed write must also cancel it. Otherwise undo
    // would offer a change the file never kept.
    EXPECT_EQ(step_history(session_save(), JOURNAL_UNDO, &edit), RECORD_NOTHING_TO_STEP);
    EXPECT_EQ(differences(file_bytes(), original), "");
    // Empties the journal between the blocks, which use the same save path, so that none steps
    // into an entry of the one before.
    ASSERT_EQ(journal_clear(session_save().journal()), JOURNAL_OK);
  }
  {
    SCOPED_TRACE("an entry whose ranges are not its record's is never written");
    open_save(original);
    session_save().keep_history(true, "plimedit");
    JournalEntry forged{.kind = RecordKind::TERRITORY, .index = 4, .label = "territory Roxburg", .ranges = {}};
    // The after bytes are what the file holds at 0, so a comparison of contents alone would let
    // this undo write sixteen zeros there. It is refused because territory 4's parts lie at 304
    // and 704, not at 0.
    forged.ranges.push_back({.offset = 0, .before = Bytes(16, 0), .after = Bytes(original.begin(), original.begin() + 16)});
    ASSERT_EQ(journal_append(session_save().journal(), &forged), JOURNAL_OK);
    JournalEntry edit;
    EXPECT_EQ(step_history(session_save(), JOURNAL_UNDO, &edit), RECORD_CHANGED_SINCE);
    EXPECT_EQ(differences(file_bytes(), original), "");
    ASSERT_EQ(journal_clear(session_save().journal()), JOURNAL_OK);
  }
  {
    SCOPED_TRACE("a journal of another version stops the write");
    open_save(original);
    session_save().keep_history(true, "plimedit");
    fs::create_directories(fs::path(session_save().journal()).parent_path());
    // Replaces the journal with a header line of a version the program does not accept. As the
    // entry cannot be made, the save is refused before the file is touched.
    std::ofstream(session_save().journal()) << "plimedit-journal 9\n";
    read_territory(4);
    territory_record.peasants = 1234;
    EXPECT_EQ(write_territory(4), RECORD_HISTORY_FAILED);
    EXPECT_STREQ(record_write_message(RECORD_HISTORY_FAILED), "Can't keep history - nothing written...");
    EXPECT_NE(session_save().history_failure().find("version"), std::string::npos) << session_save().history_failure();
    EXPECT_EQ(differences(file_bytes(), original), "");
  }
}

// A write a stopped run left without its mark, resolved at the next open from
// what the file holds in its ranges (York's two copies): whole after is
// done, whole before cancelled, a mix put back, bytes of neither (the game
// saved since) left alone; the last two told, every one marked.
TEST_F(RecordHistory, AnUnmarkedWriteIsResolvedFromTheBytesTheFileHolds) {
  const Bytes original = distinct_bytes(1024);
  // York is territory 8, so its copies lie at 240 + 128 = 368 and 640 + 128 = 768.
  const uint32_t first = territory_place(8), second = territory_copy_place(8);
  const Bytes before_first(original.begin() + first, original.begin() + first + 16);
  const Bytes before_second(original.begin() + second, original.begin() + second + 16);
  // Sixteen equal bytes never occur in the fixture, so before, after and foreign can't be mistaken
  // for one another in either copy.
  const Bytes after(16, 0x42), foreign(16, 0x99);
  // Each row gives what the two copies hold at the next open, then the mark the entry must get,
  // how many writes are reported, whether they were put back, and what the copies hold in the end.
  struct Case {
    const char* name;
    Bytes first_holds, second_holds;
    JournalMark mark;
    size_t told;
    bool put_back;
    Bytes first_left, second_left;
  } cases[] = {
      {"every range written", after, after, JOURNAL_DONE, 0, false, after, after},
      {"none written", before_first, before_second, JOURNAL_CANCELLED, 0, false, before_first, before_second},
      {"the first copy written", after, before_second, JOURNAL_CANCELLED, 1, true, before_first, before_second},
      {"the game saved since", foreign, after, JOURNAL_CANCELLED, 1, false, foreign, after},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = original;
    std::copy(c.first_holds.begin(), c.first_holds.end(), file.begin() + first);
    std::copy(c.second_holds.begin(), c.second_holds.end(), file.begin() + second);
    open_save(file);
    session_save().keep_history(true, "plimtool");
    ASSERT_EQ(journal_clear(session_save().journal()), JOURNAL_OK);
    JournalEntry stopped{.kind = RecordKind::TERRITORY, .index = 8, .label = "territory York", .ranges = {}};
    stopped.ranges.push_back({.offset = first, .before = before_first, .after = after});
    stopped.ranges.push_back({.offset = second, .before = before_second, .after = after});
    // Appended without a mark, the entry looks just like that of a run which stopped before it
    // could say how its write went.
    ASSERT_EQ(journal_append(session_save().journal(), &stopped), JOURNAL_OK);
    // The resolving below works from the path, as at the start of a program, so the session must
    // not still hold the save.
    close_save_file();

    std::vector<InterruptedWrite> told;
    EXPECT_EQ(resolve_interrupted_writes(path.c_str(), &told), RECORD_SAVED);
    ASSERT_EQ(told.size(), c.told);
    if (c.told) {
      EXPECT_EQ(told[0].put_back, c.put_back);
      EXPECT_EQ(told[0].records, (std::vector<RecordId>{{RecordKind::TERRITORY, 8}}));
      EXPECT_EQ(interrupted_write_text(told[0]),
                c.put_back ? "york was being written when a run stopped; put back as it was"
                           : "york was being written when a run stopped; changed since, so left as it is");
    }
    Bytes left = file_bytes();
    EXPECT_EQ(Bytes(left.begin() + first, left.begin() + first + 16), c.first_left);
    EXPECT_EQ(Bytes(left.begin() + second, left.begin() + second + 16), c.second_left);
    std::vector<JournalEntry> marked;
    ASSERT_EQ(journal_read(session_save().journal(), &marked), JOURNAL_OK);
    ASSERT_EQ(marked.size(), 1u);
    // Even a write left alone because of foreign bytes is marked, or it would come up again at
    // each open.
    EXPECT_EQ(marked[0].mark, c.mark);
    // Said once: the next open finds nothing left.
    EXPECT_EQ(resolve_interrupted_writes(path.c_str(), &told), RECORD_SAVED);
    // The same vector is passed again, so this also shows that the call empties it first and does
    // not add to the old reports.
    EXPECT_TRUE(told.empty());
  }
}
