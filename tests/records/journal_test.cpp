// The history journal: where it lives, that its entries come back as they
// went in, that torn and foreign lines are never trusted, the undo and redo
// stacks its entries replay into, the trim to the newest entries, and that a
// journal that cannot be written writes nothing and says why.
#include "records/journal.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>

#include "records/save_list.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// User and group the append is run as when the tests run as root. The one number serves as both
// uid and gid in append_without_root.
constexpr uid_t NOBODY = 65534;

// Builds an edit with a single range. seq, program, action and target keep their defaults:
// journal_append gives the seq, and a test that formats the line itself must set seq first. The
// time is fixed so that a test can spell out the expected line; a time of 0 would be replaced by
// the present one at the append.
JournalEntry edit(const std::string& label, uint32_t offset, std::vector<uint8_t> before,
                  std::vector<uint8_t> after) {
  JournalEntry e;
  e.time = 1700000000;
  e.kind = RecordKind::TERRITORY;
  e.index = 3;
  e.label = label;
  e.ranges = {{.offset = offset, .before = std::move(before), .after = std::move(after)}};
  return e;
}

// Formats the entry with the seq it carries, newline included, so the result can be compared with
// the file once journal_append has numbered the entry. The check is an EXPECT because gtest's
// ASSERT macros need a function that returns void.
std::string line_of(const JournalEntry& e) {
  std::string line;
  EXPECT_EQ(journal_format_line(e, &line), JOURNAL_OK);
  return line;
}

// Lists the names in a folder. They are sorted because a directory is read in no fixed order and
// callers compare whole lists. A folder that does not exist gives an empty list instead of an
// exception, since the iterator reports through the error code.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(folder, ec)) names.push_back(f.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// NAME-HHHHHHHHHHHHHHHH.journal, H lowercase hex.
bool journal_name_is(const std::string& file_name, const std::string& name) {
  const std::string suffix = ".journal";
  // The length is tested first, which keeps the later positions within the string. For GAME.SAV it
  // is 8 + 1 + 16 + 8 = 33 characters: the name, the dash, the digits and the suffix.
  if (file_name.size() != name.size() + 1 + 16 + suffix.size() || file_name.compare(0, name.size(), name) != 0 ||
      file_name[name.size()] != '-' || file_name.compare(file_name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  // Covers the 16 characters after the dash, at positions 9 to 24 for GAME.SAV. The cast to
  // uint8_t matters because isdigit is undefined for a negative char. Capital A to F are refused.
  for (size_t i = name.size() + 1; i < name.size() + 17; i++)
    if (!std::isdigit(uint8_t(file_name[i])) && !(file_name[i] >= 'a' && file_name[i] <= 'f')) return false;
  return true;
}

// Each test has a state folder of its own, and the environment back as it was after.
class Journal : public ::testing::Test {
 protected:
  // Saves the environment before changing it, then points the state folder into the temporary one.
  // The save has to exist before journal_path is asked, because the path is resolved on disk. A
  // fatal failure here keeps the test body from running, but TearDown still follows.
  void SetUp() override {
    for (const char* name : {"XDG_STATE_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      // An unset variable is kept as nullopt, apart from one set to an empty value, so that
      // TearDown can unset it again.
      saved_env.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    // This folder is not created here. Tests that write the journal's text themselves create it
    // first; the others leave that to journal_append.
    state = dir / "state";
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    save = dir / "GAME.SAV";
    plimtest::write_file(save, std::string(1024, '\0'));
    ASSERT_EQ(journal_path(save.c_str(), &journal), JOURNAL_OK);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_env) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  // Reads the whole journal anew from disk, so a test sees what was written and not what it holds
  // in memory. The pointers journal_next_undo and journal_next_redo hand back point into such a
  // vector and last no longer than it does.
  std::vector<JournalEntry> read_back() {
    std::vector<JournalEntry> entries;
    EXPECT_EQ(journal_read(journal, &entries), JOURNAL_OK);
    return entries;
  }

  // Owns the folder that the state folder, the save and the journal all lie in.
  plimtest::TempDir dir;
  fs::path state, save;
  std::string journal;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env;
};

// ---- Where the journal lives -------------------------------------------------------

TEST_F(Journal, LivesInTheStateFolderFromTheEnvironment) {
  // Asks for paths without appending, so the folders named here need not exist. A relative
  // XDG_STATE_HOME is passed over as if unset, as the XDG base directory rules have it.
  const fs::path home = dir / "home";
  struct Case {
    const char* name;
    std::optional<std::string> xdg_state_home;
    fs::path folder;
  } cases[] = {
      {"XDG_STATE_HOME absolute", (dir / "xdg").string(), dir / "xdg" / "plimedit"},
      {"XDG_STATE_HOME unset", std::nullopt, home / ".local/state/plimedit"},
      {"XDG_STATE_HOME relative", "relative/state", home / ".local/state/plimedit"},
      {"XDG_STATE_HOME empty", "", home / ".local/state/plimedit"},
  };
  // HOME leads into the temporary folder too, so the expected fallback does not depend on who runs
  // the test.
  setenv("HOME", home.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.xdg_state_home) setenv("XDG_STATE_HOME", c.xdg_state_home->c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
    std::string path;
    ASSERT_EQ(journal_path(save.c_str(), &path), JOURNAL_OK);
    EXPECT_EQ(fs::path(path).parent_path(), c.folder);
    EXPECT_TRUE(journal_name_is(fs::path(path).filename().string(), "GAME.SAV")) << path;
  }
}

// The recent list beside the journals: the newest first, each save once. A
// save opened again while it heads the list leaves the file alone, so a run
// that reopens it writes nothing to the state folder before its first screen.
TEST_F(Journal, TheRecentListIsWrittenOnlyWhenItChanges) {
  plimtest::write_file(dir / "OTHER.SAV", std::string(1024, '\0'));
  // The list holds resolved paths. The expected ones are resolved as well, since the temporary
  // folder may itself lie behind a symbolic link.
  const std::string game = fs::canonical(save).string(), other = fs::canonical(dir / "OTHER.SAV").string();
  const fs::path list = state / "plimedit" / RECENT_FILE_NAME;
  // Tells a rewritten list from an untouched one by its inode, which changes when a new file takes
  // the old one's place. A list that does not exist counts as 0, so the first write shows as a
  // change as well.
  auto inode = [&] {
    struct stat st {};
    return ::stat(list.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  struct Step {
    fs::path opened;
    std::string lines;
    bool rewritten;
  };
  // The steps build on one another and their order matters. The last one opens GAME.SAV while
  // OTHER.SAV heads the list: GAME.SAV moves to the front and the list stays at two lines, not
  // three.
  const Step steps[] = {
      {save, game + "\n", true},
      {save, game + "\n", false},
      {dir / "OTHER.SAV", other + "\n" + game + "\n", true},
      {dir / "OTHER.SAV", other + "\n" + game + "\n", false},
      {save, game + "\n" + other + "\n", true},
  };
  for (const Step& step : steps) {
    const ino_t before = inode();
    ASSERT_TRUE(note_recent_save(step.opened.string()));
    EXPECT_EQ(plimtest::read_file(list), step.lines) << step.opened;
    EXPECT_EQ(inode() != before, step.rewritten) << step.opened;
  }
}

// Two spellings of one file must share a history, so the path with dots and the symbolic link both
// have to lead to the journal SetUp found for the save itself.
TEST_F(Journal, IsKeyedByTheSavesResolvedPath) {
  fs::create_directory(dir / "sub");
  fs::create_symlink(save, dir / "LINK.SAV");
  plimtest::write_file(dir / "OTHER.SAV", "x");
  plimtest::write_file(dir / "my save~1.SAV", "x");
  std::string through_dots, through_link, other, odd_name;
  ASSERT_EQ(journal_path((dir / "sub/../GAME.SAV").c_str(), &through_dots), JOURNAL_OK);
  ASSERT_EQ(journal_path((dir / "LINK.SAV").c_str(), &through_link), JOURNAL_OK);
  ASSERT_EQ(journal_path((dir / "OTHER.SAV").c_str(), &other), JOURNAL_OK);
  ASSERT_EQ(journal_path((dir / "my save~1.SAV").c_str(), &odd_name), JOURNAL_OK);
  EXPECT_EQ(through_dots, journal);
  EXPECT_EQ(through_link, journal);
  EXPECT_NE(other, journal);
  // The readable part of the name has its space and its tilde turned into underscores.
  // "my_save_1.SAV" is 13 characters, and the dash makes the 14 compared here; the digits after it
  // are left out.
  EXPECT_EQ(fs::path(odd_name).filename().string().substr(0, 14), "my_save_1.SAV-");

  // A renamed save is another save: its history starts afresh.
  fs::rename(dir / "OTHER.SAV", dir / "RENAMED.SAV");
  std::string renamed;
  ASSERT_EQ(journal_path((dir / "RENAMED.SAV").c_str(), &renamed), JOURNAL_OK);
  EXPECT_NE(renamed, other);

  std::string missing;
  // A save that does not exist has no resolved path and so no journal. The system's reason stays
  // available through journal_errno.
  EXPECT_EQ(journal_path((dir / "NONE.SAV").c_str(), &missing), JOURNAL_CANT_RESOLVE);
  EXPECT_EQ(journal_errno(), ENOENT);
}

// ---- Entries ------------------------------------------------------------------------

TEST_F(Journal, EntriesComeBackAsTheyWentIn) {
  // The offsets are sums here and plain numbers in the file: 240 + 48 = 288 and 640 + 48 = 688 for
  // the territory, 44 + 28 * 5 = 184 for the knight. The text checks further down look for these
  // results.
  JournalEntry territory = edit("territory York", 240 + 48, {1, 2, 3, 4}, {5, 6, 7, 8});
  territory.ranges.push_back({.offset = 640 + 48, .before = {1, 2, 3, 4}, .after = {5, 6, 7, 8}});
  // The label mixes a space, a two-byte UTF-8 letter, a percent sign and a tilde, so that the
  // escaping is tried on what it must escape and on what it may leave as it is.
  JournalEntry knight = edit("knight L\xc3\xa6ncelot 100% ~ok", 44 + 28 * 5, {0xff, 0x00}, {0x00, 0xff});
  knight.program = "plimtool";
  knight.kind = RecordKind::KNIGHT;
  knight.index = 5;
  knight.time = 0;   // the present time
  JournalEntry undo = territory;
  undo.action = JOURNAL_UNDO;
  undo.target = 1;
  std::swap(undo.ranges[0].before, undo.ranges[0].after);
  JournalEntry redo = knight;
  redo.action = JOURNAL_REDO;
  redo.target = 2;
  JournalEntry skip = territory;   // sets edit 1 aside: no ranges
  skip.action = JOURNAL_SKIP;
  skip.target = 1;
  skip.ranges.clear();
  // The order fixes the seqs the targets refer to: the territory becomes 1 and the knight 2, so
  // the undo and the skip name 1 and the redo names 2.
  const std::vector<JournalEntry> written = {territory, knight, undo, redo, skip};

  // Taken before the appends, as the lower bound for the time stamped on entries whose own time is
  // 0.
  const int64_t before = int64_t(time(nullptr));
  // Each entry is copied because journal_append writes the seq it assigned into the entry it is
  // given, while the expected ones must stay as they were.
  for (JournalEntry e : written) ASSERT_EQ(journal_append(journal, &e), JOURNAL_OK);
  std::vector<JournalEntry> entries = read_back();
  ASSERT_EQ(entries.size(), written.size());
  for (size_t i = 0; i < written.size(); i++) {
    SCOPED_TRACE(i);
    const JournalEntry &got = entries[i], &want = written[i];
    EXPECT_EQ(got.seq, i + 1);
    if (want.time) {
      EXPECT_EQ(got.time, want.time);
    } else {
      EXPECT_GE(got.time, before);
    }
    EXPECT_EQ(got.program, want.program);
    EXPECT_EQ(got.action, want.action);
    EXPECT_EQ(got.target, want.target);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.index, want.index);
    EXPECT_EQ(got.label, want.label);
    ASSERT_EQ(got.ranges.size(), want.ranges.size());
    for (size_t r = 0; r < want.ranges.size(); r++) {
      EXPECT_EQ(got.ranges[r].offset, want.ranges[r].offset);
      EXPECT_EQ(got.ranges[r].before, want.ranges[r].before);
      EXPECT_EQ(got.ranges[r].after, want.ranges[r].after);
    }
  }

  // The file as a reader sees it, and kept to its owner.
  std::string text = plimtest::read_file(journal);
  // The header is 19 characters with its newline: 16 for the word, a space, the version digit and
  // the newline.
  EXPECT_EQ(text.substr(0, 19), "plimedit-journal 2\n");
  // Spells out the order of the fields: seq, time, program, action, kind, index, label, then each
  // range as offset:before:after in hex. The leading newline ties the match to the start of a
  // line, right after the header.
  EXPECT_NE(text.find("\n1 1700000000 plimedit edit territory 3 territory%20York 288:01020304:05060708 "
                      "688:01020304:05060708 "),
            std::string::npos)
      << text;
  // The match starts after the time, which is not known beforehand for this entry. In the label
  // the space becomes %20, the percent sign itself %25 and each byte of the UTF-8 letter its own
  // escape, while the tilde stays. An undo, redo or skip has its target's seq right after the
  // action.
  EXPECT_NE(text.find(" plimtool redo 2 knight 5 knight%20L%C3%A6ncelot%20100%25%20~ok 184:ff00:00ff "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" 1700000000 plimedit skip 1 territory 3 territory%20York "), std::string::npos) << text;
  struct stat st;
  ASSERT_EQ(stat(journal.c_str(), &st), 0);
  // Only the permission bits are compared, as st_mode holds the file type too. The journal is 0600
  // and its folder 0700, so no other user may read the history.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((state / "plimedit").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Journal, AnEntryThatCannotBeALineIsRefusedAndNothingWritten) {
  struct Case {
    const char* name;
    // Turns a good entry into one with a single thing wrong, so that a refusal can have no other
    // cause. The empty range, for example, has before and after of equal length 0 and is refused
    // for being empty, not for a mismatch.
    std::function<void(JournalEntry&)> spoil;
  } cases[] = {
      {"no ranges", [](JournalEntry& e) { e.ranges.clear(); }},
      {"before and after of two lengths", [](JournalEntry& e) { e.ranges[0].after.push_back(0); }},
      {"an empty range", [](JournalEntry& e) { e.ranges[0].before.clear(), e.ranges[0].after.clear(); }},
      {"a space in the program", [](JournalEntry& e) { e.program = "plim tool"; }},
      {"no label", [](JournalEntry& e) { e.label.clear(); }},
      {"an undo of nothing", [](JournalEntry& e) { e.action = JOURNAL_UNDO, e.target = 0; }},
      {"a skip with ranges", [](JournalEntry& e) { e.action = JOURNAL_SKIP, e.target = 1; }},
      {"a negative index", [](JournalEntry& e) { e.index = -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalEntry e = edit("territory York", 240, {1}, {2});
    c.spoil(e);
    EXPECT_EQ(journal_append(journal, &e), JOURNAL_BAD_ENTRY);
    // The entry is checked before the file is created: not even a header may be left behind.
    EXPECT_FALSE(fs::exists(journal));
  }
}

// ---- Lines that are not trusted ------------------------------------------------------

TEST_F(Journal, TornOrForeignLinesAreSkippedAndTheNextAppendStandsOnItsOwnLine) {
  JournalEntry spoilt = edit("territory Kent", 240, {9}, {8});
  // The seq is higher than that of the two good entries before it, so if such a line is skipped it
  // is for its damage and not for its number.
  spoilt.seq = 7;
  std::string bad_crc = line_of(spoilt);
  // One letter changes and the line keeps its length and form, so the checksum alone can give it
  // away.
  bad_crc[bad_crc.find("territory%20Kent")] = 'T';
  std::string valid7 = line_of(spoilt);
  struct Case {
    const char* name;
    std::string tail;   // after two good entries
  } cases[] = {
      {"a last line without its newline", valid7.substr(0, valid7.size() - 1)},
      {"a last line cut short", valid7.substr(0, 20)},
      {"a bad CRC", bad_crc},
      {"garbage", "hello world\n"},
      {"bytes that are no text", std::string("\x00\xff\x01 \x7f\n", 6)},
      {"an empty line", "\n"},
      {"a seq that does not grow", line_of([] {
         // Formatted correctly, but numbered 1 after entries 1 and 2. Seqs have to grow from line
         // to line, so a well-formed line can still be refused.
         JournalEntry e = edit("territory Kent", 240, {9}, {8});
         e.seq = 1;
         return e;
       }())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from an empty history, so the two good entries are numbered 1 and 2 again.
    journal_clear(journal);
    for (int i = 0; i < 2; i++) {
      JournalEntry e = edit("territory York", 240, {1}, {2});
      ASSERT_EQ(journal_append(journal, &e), JOURNAL_OK);
    }
    {
      std::string text = plimtest::read_file(journal) + c.tail;
      ASSERT_TRUE(plimtest::write_file(journal, text));
    }
    EXPECT_EQ(read_back().size(), 2u);

    JournalEntry next = edit("territory Lincoln", 256, {3}, {4});
    ASSERT_EQ(journal_append(journal, &next), JOURNAL_OK);
    // Seqs go on from the last entry accepted, which is 2. The skipped lines numbered 7 do not
    // push the next one to 8.
    EXPECT_EQ(next.seq, 3u);
    std::vector<JournalEntry> entries = read_back();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].label, "territory Lincoln");
    // The skipped line stays in the file, on its own line; one without its
    // newline is marked torn, so that it is never taken for whole, even when
    // all but its newline reached the disk.
    std::string text = plimtest::read_file(journal);
    // A tail without its newline is expected to be closed with " torn" and a newline. Had the
    // append supplied just the newline, the first case, complete but for that one character, would
    // turn into a valid entry 7, and the new entry 3 after it would no longer count as growing.
    std::string tail = c.tail.back() == '\n' ? c.tail : c.tail + " torn\n";
    // The two are searched for as one string, which proves that the new line follows the old tail
    // directly.
    EXPECT_NE(text.find(tail + line_of(next)), std::string::npos);
  }
}

TEST_F(Journal, AHeaderCutShortIsAJournalNotYetBegun) {
  // The third start is the whole header but for its newline, and it still counts as cut short.
  for (const std::string& start : {std::string(""), std::string("plimedit-jour"), std::string("plimedit-journal 2")}) {
    SCOPED_TRACE(start);
    fs::create_directories(fs::path(journal).parent_path());
    ASSERT_TRUE(plimtest::write_file(journal, start));
    EXPECT_TRUE(read_back().empty());
    JournalEntry e = edit("territory York", 240, {1}, {2});
    ASSERT_EQ(journal_append(journal, &e), JOURNAL_OK);
    // The whole file is compared: the unfinished start is replaced by a full header, not continued
    // or left in front of it. The entry carries its seq by now, so line_of gives the line as it
    // was written.
    EXPECT_EQ(plimtest::read_file(journal), "plimedit-journal 2\n" + line_of(e));
  }
}

TEST_F(Journal, AJournalOfAnotherVersionOrNoneIsRefusedAndLeftAlone) {
  const std::string entry = line_of([] {
    JournalEntry e = edit("territory York", 240, {1}, {2});
    e.seq = 1;
    return e;
  }());
  struct Case {
    const char* name;
    std::string text;
    // The code expected from reading and from appending alike. Version 10 must not be taken for
    // version 1, which is still read, just because it begins with the same digit. A header word
    // without a number after it is no journal at all, rather than one of a bad version.
    int16_t code;
  } cases[] = {
      {"version 3", "plimedit-journal 3\n" + entry, JOURNAL_BAD_VERSION},
      {"version 10", "plimedit-journal 10\n", JOURNAL_BAD_VERSION},
      {"no version", "plimedit-journal x\n" + entry, JOURNAL_NOT_JOURNAL},
      {"another file", "#!/bin/sh\necho hello\n", JOURNAL_NOT_JOURNAL},
      {"entries without a header", entry + entry, JOURNAL_NOT_JOURNAL},
      {"a line of 100 KB", "plimedit-journal 2\n" + entry + std::string(100u << 10, 'x') + "\n" + entry,
       JOURNAL_LINE_TOO_LONG},
      {"a header of 100 KB", "plimedit-journal 2" + std::string(100u << 10, ' ') + "\n", JOURNAL_LINE_TOO_LONG},
  };
  fs::create_directories(fs::path(journal).parent_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(plimtest::write_file(journal, c.text));
    std::vector<JournalEntry> entries;
    EXPECT_EQ(journal_read(journal, &entries), c.code);
    // The overlong line comes after a good entry, and still nothing is handed back: a refused
    // journal gives no partial history.
    EXPECT_TRUE(entries.empty());
    JournalEntry e = edit("territory York", 240, {1}, {2});
    EXPECT_EQ(journal_append(journal, &e), c.code);
    // The bytes must be the same after the refused append, so a file that belongs to something
    // else is not damaged.
    EXPECT_EQ(plimtest::read_file(journal), c.text);
  }
}

// An entry numbered as high as a number goes leaves no number for the next:
// the journal is full, and nothing is appended (never an entry numbered 0,
// which no reader would trust).
TEST_F(Journal, AJournalWhoseNumbersRanOutIsFullAndTakesNoMore) {
  JournalEntry last = edit("territory York", 240, {1}, {2});
  // One more than this wraps round to 0, and a seq has to be greater than the one before it.
  last.seq = UINT64_MAX;
  const std::string text = journal_header_line() + line_of(last) + journal_format_mark(UINT64_MAX, JOURNAL_DONE);
  fs::create_directories(fs::path(journal).parent_path());
  ASSERT_TRUE(plimtest::write_file(journal, text));
  // Being full stops appends but not reads: the history there is can still be used.
  ASSERT_EQ(read_back().size(), 1u);
  JournalEntry e = edit("territory York", 240, {2}, {3});
  EXPECT_EQ(journal_append(journal, &e), JOURNAL_FULL);
  EXPECT_EQ(plimtest::read_file(journal), text);
  // The message has to name the way out. Clearing the journal makes the numbers start at 1 again.
  EXPECT_NE(journal_failure_line(JOURNAL_FULL, journal, 0).find("history --clear"), std::string::npos);
}

// ---- Marks: the write-ahead log ------------------------------------------------------

TEST_F(Journal, AnEntryIsPendingUntilItsMarkAndATornMarkIsNone) {
  JournalEntry first = edit("territory York", 240, {1}, {2});
  JournalEntry second = edit("territory Tain", 256, {3}, {4});
  ASSERT_EQ(journal_append(journal, &first), JOURNAL_OK);
  ASSERT_EQ(journal_append(journal, &second), JOURNAL_OK);
  std::vector<JournalEntry> entries = read_back();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].mark, JOURNAL_PENDING);
  EXPECT_EQ(entries[1].mark, JOURNAL_PENDING);

  // The marks name their entries by seq and need not follow them directly: here both entries come
  // first and both marks after them.
  ASSERT_EQ(journal_mark(journal, first.seq, JOURNAL_CANCELLED), JOURNAL_OK);
  ASSERT_EQ(journal_mark(journal, second.seq, JOURNAL_DONE), JOURNAL_OK);
  entries = read_back();
  EXPECT_EQ(entries[0].mark, JOURNAL_CANCELLED);
  EXPECT_EQ(entries[1].mark, JOURNAL_DONE);
  // The replay hands back positions in the vector, not seqs: 1 is the second entry, whose seq is
  // 2.
  EXPECT_EQ(journal_replay(entries).done, std::vector<size_t>{1}) << "a cancelled write never happened";

  // A mark cut short by a power cut marks nothing, and the next line stands
  // on its own.
  JournalEntry third = edit("territory Kent", 272, {5}, {6});
  ASSERT_EQ(journal_append(journal, &third), JOURNAL_OK);
  std::string mark = journal_format_mark(third.seq, JOURNAL_DONE);
  // Cuts off the newline and the two characters before it, as when a write stops short of the end.
  ASSERT_TRUE(plimtest::write_file(journal, plimtest::read_file(journal) + mark.substr(0, mark.size() - 3)));
  EXPECT_EQ(read_back().back().mark, JOURNAL_PENDING);
  // The entry is marked a second time after the torn attempt. This works only if the new mark does
  // not run on from the torn one, which would spoil both.
  ASSERT_EQ(journal_mark(journal, third.seq, JOURNAL_DONE), JOURNAL_OK);
  EXPECT_EQ(read_back().back().mark, JOURNAL_DONE);
}

TEST(JournalText, AnEntryWaitsForItsWholeMarkUnlessItWritesNothing) {
  JournalEntry e = edit("territory York", 240, {1}, {2});
  e.seq = 3;
  JournalEntry skip = e;
  // A skip changes no bytes of the save, so there is no write whose end a mark would have to
  // confirm.
  skip.seq = 4, skip.action = JOURNAL_SKIP, skip.target = 3, skip.ranges.clear();
  const std::string header = journal_header_line(), entry = line_of(e), done = journal_format_mark(3, JOURNAL_DONE);
  struct Case {
    const char* name;
    std::string text;
    // Whether the entry should still be pending after the parse. In the case cut short, a newline
    // is put back after the loss, so the line looks finished and has to be refused for its
    // content. In the last case the version 1 header makes an entry without a mark count as done.
    bool waits;
  } cases[] = {
      {"no entry", header, false},
      {"an entry without its mark", header + entry, true},
      {"an entry and its mark", header + entry + done, false},
      {"an entry and its mark cut short", header + entry + done.substr(0, done.size() - 4) + "\n", true},
      {"a mark of another entry", header + entry + journal_format_mark(2, JOURNAL_DONE), true},
      {"a skip, which writes nothing", header + line_of(skip), false},
      {"a journal without marks", "plimedit-journal 1\n" + entry, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalText parsed;
    ASSERT_EQ(journal_parse_text(c.text, &parsed), JOURNAL_OK);
    bool pending = std::any_of(parsed.entries.begin(), parsed.entries.end(),
                               [](const JournalEntry& p) { return p.mark == JOURNAL_PENDING; });
    EXPECT_EQ(pending, c.waits);
  }
}

// An append reads only the journal's newest lines: what it finds there must be
// what a reading of every line finds there, the count of entries it tells by
// their numbers must be theirs, and a journal it cannot tell from its end is
// read whole.
TEST(JournalText, TheNewestEntriesAreTheWholeReadingsNewest) {
  const std::string header = journal_header_line();
  // Makes each entry's bytes from its seq, so neighbouring entries can be told apart. The bytes
  // wrap at 256: entry 255 goes from 255 to 0.
  auto entry = [](uint64_t seq) {
    JournalEntry e = edit("territory York", 240, {uint8_t(seq)}, {uint8_t(seq + 1)});
    e.seq = seq;
    return line_of(e);
  };
  auto entries = [&](uint64_t first, uint64_t last, bool marked) {
    std::string text;
    for (uint64_t seq = first; seq <= last; seq++)
      text += entry(seq) + (marked ? journal_format_mark(seq, JOURNAL_DONE) : "");
    return text;
  };
  const std::string many = entries(1, 400, true);   // far more than the end that is read first
  // Builds over 40 KB of lines that hold no entry, though its marks are well formed. Put at the
  // end, they force the reader to look further back than its first look; alone after a header,
  // they force it to read everything.
  std::string foreign;
  while (foreign.size() < (40u << 10)) foreign += "not a line of ours\n" + journal_format_mark(7, JOURNAL_DONE);
  struct Case {
    const char* name;
    std::string text;
    // Whether the reader should stop before it has seen the whole text. A version 1 journal is
    // read whole however long it is, and so is one with no entry to find.
    bool newest_only;
  } cases[] = {
      {"entries and their marks", header + many, true},
      {"the last entry without its mark", header + many + entry(401), true},
      {"a torn last line", header + many + entry(401).substr(0, 30), true},
      {"a first line that is no entry", header + "garbage\n" + many, true},
      {"an end of foreign lines longer than the first look", header + many + foreign, true},
      {"a journal shorter than the first look", header + entries(1, 20, true), false},
      {"no entry at all", header + foreign, false},
      {"a journal without marks", "plimedit-journal 1\n" + entries(1, 400, false), false},
      {"a line too long to be ours", header + many + std::string(JOURNAL_MAX_LINE + 1, 'x') + "\n" + many, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalText whole, newest;
    int16_t code = journal_parse_text(c.text, &whole);
    // Both readings must agree on failure too. For the overlong line that is the whole test, as
    // there are no entries to compare after it.
    ASSERT_EQ(journal_parse_newest(c.text, &newest), code);
    if (code != JOURNAL_OK) continue;
    EXPECT_EQ(newest.newest_only, c.newest_only);
    // held() must give the count for the entire journal even though the vector holds just its end,
    // because the trim goes by that count.
    EXPECT_EQ(newest.held(), whole.entries.size());
    EXPECT_EQ(newest.ends_in_newline, whole.ends_in_newline);
    ASSERT_LE(newest.entries.size(), whole.entries.size());
    if (c.newest_only) {
      EXPECT_LT(newest.entries.size(), whole.entries.size());
    }
    // Lines up the two ends. Were 150 of 400 entries read, 250 would be skipped, and the first of
    // the newest compared with the whole reading's entry at position 250.
    size_t skipped = whole.entries.size() - newest.entries.size();
    for (size_t i = 0; i < newest.entries.size(); i++) {
      const JournalEntry &got = newest.entries[i], &want = whole.entries[skipped + i];
      EXPECT_EQ(got.seq, want.seq);
      EXPECT_EQ(got.mark, want.mark);
      ASSERT_EQ(got.ranges.size(), want.ranges.size());
      EXPECT_EQ(got.ranges[0].after, want.ranges[0].after);
    }
  }
}

TEST_F(Journal, AJournalWithoutMarksIsDoneAndGetsThemAtItsNextAppend) {
  JournalEntry old = edit("territory York", 240, {1}, {2});
  // Numbered 4 and not 1, to show that the numbering carries on through the change of version.
  old.seq = 4;
  fs::create_directories(fs::path(journal).parent_path());
  ASSERT_TRUE(plimtest::write_file(journal, "plimedit-journal 1\n" + line_of(old)));
  std::vector<JournalEntry> entries = read_back();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].mark, JOURNAL_DONE);

  JournalEntry next = edit("territory Tain", 256, {3}, {4});
  ASSERT_EQ(journal_append(journal, &next), JOURNAL_OK);
  EXPECT_EQ(next.seq, 5u);
  // The append rewrites the header as version 2 and gives the old entry a done mark. Without that
  // mark the old entry would turn pending under the new header, though its write was finished long
  // before. The new entry has no mark yet.
  EXPECT_EQ(plimtest::read_file(journal),
            journal_header_line() + line_of(old) + journal_format_mark(4, JOURNAL_DONE) + line_of(next));
  entries = read_back();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].mark, JOURNAL_DONE);
  EXPECT_EQ(entries[1].mark, JOURNAL_PENDING);
}

// ---- Undo and redo -------------------------------------------------------------------

TEST(JournalReplay, StacksFollowTheEntries) {
  // Steps: "e" an edit, "uN" undo of N, "rN" redo of N, "sN" skip of N; seqs
  // count from first_seq.
  struct Case {
    const char* name;
    uint64_t first_seq;
    std::vector<std::string> steps;
    // The last element is the next step. With both edits undone, 2 first and then 1, the redo
    // stack is {2, 1}: edit 1 was undone last and is redone first.
    std::vector<uint64_t> done, redo;   // by seq, the next step last
    std::vector<uint64_t> skipped = {};
  } cases[] = {
      {"nothing", 1, {}, {}, {}},
      {"two edits", 1, {"e", "e"}, {1, 2}, {}},
      {"the newest undone", 1, {"e", "e", "u2"}, {1}, {2}},
      {"both undone", 1, {"e", "e", "u2", "u1"}, {}, {2, 1}},
      {"undone and redone", 1, {"e", "e", "u2", "u1", "r1"}, {1}, {2}},
      {"a new edit drops the redo branch", 1, {"e", "e", "u2", "e"}, {1, 4}, {}},
      {"an undo whose edit was trimmed away", 7, {"u3", "e", "r5"}, {8}, {}},
      {"an undo and redo of one trimmed away", 7, {"u3", "r3", "e", "u9"}, {}, {9}},
      {"an undo of an edit undone already", 1, {"e", "u1", "u1"}, {}, {1}},
      {"a skipped edit lets the one before it come next", 1, {"e", "e", "e", "s3"}, {1, 2}, {}, {3}},
      {"a skip from the middle of the stack", 1, {"e", "e", "e", "s2", "u3"}, {1}, {3}, {2}},
      {"a skipped undone edit is no longer redone", 1, {"e", "e", "u2", "u1", "s1"}, {}, {2}, {1}},
      {"a skipped edit is not undone later", 1, {"e", "s1", "u1"}, {}, {}, {1}},
      {"a skip of an edit trimmed away", 7, {"s3", "e"}, {8}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<JournalEntry> entries;
    for (const std::string& step : c.steps) {
      JournalEntry e = edit("territory York", 240, {1}, {2});
      // Undo, redo and skip entries use up numbers as well. For "e", "e", "u2", "e" the seqs run
      // from 1 to 4, so the last edit is 4 and the done stack {1, 4}. A first_seq of 7 makes
      // targets below 7 refer to entries no longer in the journal.
      e.seq = c.first_seq + entries.size();
      if (step != "e") {
        e.action = step[0] == 'u' ? JOURNAL_UNDO : step[0] == 'r' ? JOURNAL_REDO : JOURNAL_SKIP;
        e.target = std::stoull(step.substr(1));
        if (e.action == JOURNAL_SKIP) e.ranges.clear();
      }
      entries.push_back(e);
    }
    JournalState state = journal_replay(entries);
    std::vector<uint64_t> done, redo, skipped;
    // The state holds positions in the vector, so they are turned into seqs before they are
    // compared with the table.
    for (size_t i : state.done) done.push_back(entries[i].seq);
    for (size_t i : state.redo) redo.push_back(entries[i].seq);
    for (size_t i : state.skipped) skipped.push_back(entries[i].seq);
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(redo, c.redo);
    EXPECT_EQ(skipped, c.skipped);
    const JournalEntry* next_undo = journal_next_undo(entries, state);
    const JournalEntry* next_redo = journal_next_redo(entries, state);
    // 0 stands for no next step, which cannot be mixed up with an entry because the seqs here
    // start at 1 or above.
    EXPECT_EQ(next_undo ? next_undo->seq : 0, c.done.empty() ? 0 : c.done.back());
    EXPECT_EQ(next_redo ? next_redo->seq : 0, c.redo.empty() ? 0 : c.redo.back());
    // The next undo has to be the edit itself, even when a redo entry brought it back. After "r1",
    // for example, it is edit 1 and not the redo.
    if (next_undo) {
      EXPECT_EQ(next_undo->action, JOURNAL_EDIT);
    }
  }
}

// An undo written as its step says, through the file, is what the replay then redoes.
TEST_F(Journal, AStepWrittenForTheNextUndoTurnsItIntoTheNextRedo) {
  JournalEntry york = edit("territory York", 240, {1, 2}, {3, 4});
  york.ranges.push_back({.offset = 640, .before = {1, 2}, .after = {3, 4}});
  ASSERT_EQ(journal_append(journal, &york), JOURNAL_OK);
  std::vector<JournalEntry> entries = read_back();
  // The pointer leads into entries and is lost when entries is read anew. The undo step is
  // therefore built from it first, and next is looked up again after each read.
  const JournalEntry* next = journal_next_undo(entries, journal_replay(entries));
  ASSERT_NE(next, nullptr);
  JournalEntry undo = journal_step_of(*next, JOURNAL_UNDO, "plimtool");
  EXPECT_EQ(undo.program, "plimtool");
  EXPECT_EQ(undo.target, york.seq);
  EXPECT_EQ(undo.label, "territory York");
  ASSERT_EQ(undo.ranges.size(), 2u);
  EXPECT_EQ(undo.ranges[1].offset, 640u);
  // An undo swaps before and after in each range, so it is written like a forward change: bytes 3,
  // 4 become 1, 2.
  EXPECT_EQ(undo.ranges[1].before, (std::vector<uint8_t>{3, 4}));
  EXPECT_EQ(undo.ranges[1].after, (std::vector<uint8_t>{1, 2}));
  ASSERT_EQ(journal_append(journal, &undo), JOURNAL_OK);

  entries = read_back();
  JournalState state = journal_replay(entries);
  EXPECT_EQ(journal_next_undo(entries, state), nullptr);
  next = journal_next_redo(entries, state);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->seq, york.seq);
  // The redo is built from the original edit, not from the undo, so its bytes run the same way as
  // the edit's: 1, 2 become 3, 4.
  JournalEntry redo = journal_step_of(*next, JOURNAL_REDO, "plimedit");
  EXPECT_EQ(redo.ranges[0].after, (std::vector<uint8_t>{3, 4}));
  ASSERT_EQ(journal_append(journal, &redo), JOURNAL_OK);
  entries = read_back();
  next = journal_next_undo(entries, journal_replay(entries));
  ASSERT_NE(next, nullptr);
  // After the redo the edit is next to be undone under its own seq, 1, not under the redo's, 3.
  EXPECT_EQ(next->seq, york.seq);
}

// ---- The newest entries are kept -----------------------------------------------------

TEST_F(Journal, KeepsTheNewest1000) {
  // One short of the trim, written straight into the file.
  std::string text = journal_header_line();
  // Stops one entry short of the count that sets off a trim, so that the single append below is
  // what causes it. Appending all of these one by one would be far slower than writing the text at
  // once.
  for (uint64_t seq = 1; seq < JOURNAL_COMPACT_AT; seq++) {
    JournalEntry e = edit("territory York", 240, {uint8_t(seq)}, {uint8_t(seq + 1)});
    e.seq = seq;
    text += line_of(e);
  }
  fs::create_directories(fs::path(journal).parent_path());
  ASSERT_TRUE(plimtest::write_file(journal, text));
  EXPECT_EQ(read_back().size(), JOURNAL_COMPACT_AT - 1);
  // A trim's temporary file that a stopped run left behind goes with the next trim.
  ASSERT_TRUE(plimtest::write_file(fs::path(journal).parent_path() / ".plim-AbC123", "half a journal"));

  JournalEntry e = edit("territory Kent", 240, {1}, {2});
  ASSERT_EQ(journal_append(journal, &e), JOURNAL_OK);
  std::vector<JournalEntry> entries = read_back();
  ASSERT_EQ(entries.size(), JOURNAL_KEEP);
  // If K entries are kept and the newest is N, the oldest is N - K + 1. The seqs are kept through
  // the trim, so targets in later entries still name the right edits.
  EXPECT_EQ(entries.front().seq, JOURNAL_COMPACT_AT - JOURNAL_KEEP + 1);
  EXPECT_EQ(entries.back().seq, JOURNAL_COMPACT_AT);
  EXPECT_EQ(entries.back().label, "territory Kent");
  EXPECT_EQ(entries.front().ranges[0].before, std::vector<uint8_t>{uint8_t(JOURNAL_COMPACT_AT - JOURNAL_KEEP + 1)});
  // The journal is the only file left, so neither the stale temporary file nor the one from this
  // trim remains.
  EXPECT_EQ(files_in(fs::path(journal).parent_path()), std::vector<std::string>{fs::path(journal).filename()});
  struct stat st;
  ASSERT_EQ(stat(journal.c_str(), &st), 0);
  // Checked again because the trim may put a new file in the journal's place, and that one must be
  // private to its owner too.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // One more append after the trim leaves one entry more than the number kept: trimming waits
  // until the higher count is reached again and does not happen at each append. The entry is
  // reused, and its old seq is replaced.
  ASSERT_EQ(journal_append(journal, &e), JOURNAL_OK);
  EXPECT_EQ(e.seq, JOURNAL_COMPACT_AT + 1);
  EXPECT_EQ(read_back().size(), JOURNAL_KEEP + 1);
}

// An append that has read nothing before it reads only the journal's end, yet
// numbers its entry and trims as one that read every entry.
TEST_F(Journal, AnAppendThatReadsOnlyTheEndStillTrimsToTheNewest1000) {
  std::string text = journal_header_line();
  for (uint64_t seq = 1; seq < JOURNAL_COMPACT_AT; seq++) {
    JournalEntry e = edit("territory York", 240, {uint8_t(seq)}, {uint8_t(seq + 1)});
    e.seq = seq;
    // With its marks the journal can be read from its end. The count that decides on the trim then
    // comes from the seqs and not from counting entries.
    text += line_of(e) + journal_format_mark(seq, JOURNAL_DONE);
  }
  fs::create_directories(fs::path(journal).parent_path());
  ASSERT_TRUE(plimtest::write_file(journal, text));
  JournalEntry e = edit("territory Kent", 240, {1}, {2});
  ASSERT_EQ(journal_append(journal, &e), JOURNAL_OK);
  EXPECT_EQ(e.seq, JOURNAL_COMPACT_AT);
  std::vector<JournalEntry> entries = read_back();
  ASSERT_EQ(entries.size(), JOURNAL_KEEP);
  EXPECT_EQ(entries.front().seq, JOURNAL_COMPACT_AT - JOURNAL_KEEP + 1);
  EXPECT_EQ(entries.back().label, "territory Kent");
  // The last entry but one is the newest from before the append. Its mark must come through the
  // trim, or a finished write would look pending.
  EXPECT_EQ(entries[entries.size() - 2].mark, JOURNAL_DONE);
}

// Two programs appending at once each get seqs of their own, and no line is lost.
TEST_F(Journal, AppendsAtOnceLoseNothing) {
  constexpr int PROGRAMS = 3, EACH = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < PROGRAMS; p++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, which runs no destructors or exit handlers. A normal return
    // would carry on with the tests in the child and clean up the temporary folder that its
    // siblings and the parent still use.
    if (pid == 0) {
      for (int i = 0; i < EACH; i++) {
        JournalEntry e = edit("territory York", 240, {uint8_t(p)}, {uint8_t(i)});
        if (journal_append(journal, &e) != JOURNAL_OK) _exit(1);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  // All children must have ended before the journal is read, or entries still on their way would
  // look lost.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<JournalEntry> entries = read_back();
  ASSERT_EQ(entries.size(), size_t(PROGRAMS * EACH));
  // 3 programs with 40 entries each have to give seqs 1 to 120 without a gap. A seq handed out
  // twice or a line overwritten would break the run; which program got which seq is left open.
  for (size_t i = 0; i < entries.size(); i++) EXPECT_EQ(entries[i].seq, i + 1);
}

TEST_F(Journal, ClearForgetsTheHistory) {
  JournalEntry e = edit("territory York", 240, {1}, {2});
  ASSERT_EQ(journal_append(journal, &e), JOURNAL_OK);
  EXPECT_EQ(journal_clear(journal), JOURNAL_OK);
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_EQ(journal_clear(journal), JOURNAL_OK);   // nothing to forget
  ASSERT_EQ(journal_append(journal, &e), JOURNAL_OK);
  // The entry still holds the seq from its first append, so this shows that it was numbered anew
  // and that a cleared journal begins at 1.
  EXPECT_EQ(e.seq, 1u);
}

// ---- A journal that cannot be written -----------------------------------------------

// Runs the append as nobody when we are root (root writes into any folder),
// in a child, and hands back its code and errno.
std::pair<int16_t, int> append_without_root(const std::string& journal, const fs::path& tree) {
  if (geteuid() != 0) {
    JournalEntry e = edit("territory York", 240, {1}, {2});
    int16_t code = journal_append(journal, &e);
    return {code, journal_errno()};
  }
  std::error_code ec;
  // The tree goes to the unprivileged user first, while the process is still root. That user is
  // then the owner, and the owner permissions each case sets are the ones that decide.
  EXPECT_EQ(lchown(tree.c_str(), NOBODY, NOBODY), 0);
  for (const auto& f : fs::recursive_directory_iterator(tree, ec)) EXPECT_EQ(lchown(f.path().c_str(), NOBODY, NOBODY), 0);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {-1, errno};
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    // Stays at -1 if the child cannot give up root, so that a failed switch of user is not
    // reported as the result of an append.
    int result[2] = {-1, 0};
    // The order matters: the groups and the gid have to go while the process is still root, since
    // after setuid it may no longer change them.
    if (setgroups(0, nullptr) == 0 && setgid(NOBODY) == 0 && setuid(NOBODY) == 0) {
      JournalEntry e = edit("territory York", 240, {1}, {2});
      result[0] = journal_append(journal, &e);
      result[1] = journal_errno();
    }
    _exit(write(pipe_fds[1], result, sizeof result) == sizeof result ? 0 : 1);
  }
  // The parent closes its own write end so that read comes back with end of file if the child dies
  // without writing. With it open, the read would wait forever.
  close(pipe_fds[1]);
  int result[2] = {-1, 0};
  ssize_t got = read(pipe_fds[0], result, sizeof result);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(got, ssize_t(sizeof result));
  return {int16_t(result[0]), result[1]};
}

TEST_F(Journal, ThatCannotBeWrittenWritesNothingAndSaysWhy) {
  struct Case {
    const char* name;
    // Sets up one obstacle. folder is the journal's own folder and its parent is the state folder,
    // neither of which exists when a case begins.
    std::function<void(const fs::path& folder, const fs::path& journal)> arrange;
    int16_t code;
  } cases[] = {
      {"a state folder without write permission", [](const fs::path& folder, const fs::path&) {
         fs::create_directories(folder.parent_path());
         // Without write permission here the history folder inside cannot be created, so the
         // append fails one step earlier than in the next case, where the folder exists but takes
         // no new file.
         fs::permissions(folder.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
       }, JOURNAL_CANT_CREATE},
      {"a history folder without write permission", [](const fs::path& folder, const fs::path&) {
         fs::create_directories(folder);
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
       }, JOURNAL_CANT_CREATE},
      {"a read-only journal", [](const fs::path& folder, const fs::path& journal) {
         fs::create_directories(folder);
         // The file holds a valid header, so its content gives no ground for refusal and the
         // missing write permission is what the append meets.
         plimtest::write_file(journal, "plimedit-journal 1\n");
         fs::permissions(journal, fs::perms::owner_read);
       }, JOURNAL_CANT_WRITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = fs::path(journal).parent_path();
    c.arrange(folder, journal);
    // Taken after the obstacle is in place and before the append. In the first case the folder
    // does not exist, which gives an empty list both times.
    std::vector<std::string> before = files_in(folder);
    std::string text_before = plimtest::read_file(journal);

    auto [code, error_number] = append_without_root(journal, dir.path());
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(error_number, EACCES);
    EXPECT_STRNE(journal_message(code), "");

    std::error_code ec;
    // The permissions are given back before the comparison, as a user other than root could not
    // otherwise be sure to read or remove the files. The error code absorbs the paths a case did
    // not create, such as the journal in the first two.
    fs::permissions(state, fs::perms::owner_all, ec);
    fs::permissions(folder, fs::perms::owner_all, ec);
    fs::permissions(journal, fs::perms::owner_read | fs::perms::owner_write, ec);
    EXPECT_EQ(files_in(folder), before);
    EXPECT_EQ(plimtest::read_file(journal), text_before);
    // Removes the state folder so that the next case can arrange its own from nothing.
    fs::remove_all(state);
  }
}

}  // namespace
