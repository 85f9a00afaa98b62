// The sound extractor: its list, every status message, what lands on disk,
// and the mends for stored names that would steer the output path and for
// damaged archives.
#include "tests/editor/archive_fixture.h"
#include "platform/dos/dosfile.h"
#include "tests/support/bytes.h"

namespace archive_test {
namespace {

// Builds sound archives byte by byte, puts them on disk as PLIM.SND and drives the extractor
// through its dialog's own functions. A test describes entries as StoredFile values, build_archive
// turns them into bytes, and opening the archive fills the list shared through sound_list().
// Extraction acts on that list's current entry, so the archive has to be opened and an entry
// chosen first. Results are then read from three places: the function's return value, the status
// text on DRAW_PAGE and the files in the work folder. Entries can also be made to lie about their
// size and place, which is how damaged archives are built.
struct StoredFile {
  std::string name;          // up to 13 bytes go into the field, zero-padded
  Bytes bytes;
  uint32_t unused = 0;       // entry bytes 4..7
  // When set, the entry says this instead of where the bytes really are.
  bool fake = false;
  uint32_t size = 0, offset = 0;
};

// A count, the 25-byte entries, then the stored bytes in entry order.
Bytes build_archive(const std::vector<StoredFile>& files, int count = -1) {
  // The count parameter changes just the number written at the front; the directory and the stored
  // bytes still follow the files given.
  Bytes out;
  uint16_t n = uint16_t(count < 0 ? files.size() : size_t(count));
  plimtest::append_u16(out, n);
  // Stored bytes begin right after the directory. With two files of 40 and 9 bytes, the first
  // starts at 2 + 25 * 2 = 52 and the second at 92.
  uint32_t offset = uint32_t(2 + 25 * files.size());
  for (const StoredFile& f : files) {
    plimtest::append_u32(out, f.fake ? f.size : uint32_t(f.bytes.size()));
    plimtest::append_u32(out, f.unused);
    plimtest::append_u32(out, f.fake ? f.offset : offset);
    // A name of 12 characters still leaves one zero byte at the field's end. One of 13 leaves
    // none, so a reader can't count on a terminator.
    for (size_t i = 0; i < 13; ++i) out.push_back(i < f.name.size() ? uint8_t(f.name[i]) : 0);
    // Advances by the bytes really stored, even for a fake entry, so the true offsets of later
    // entries stay right whatever the fake one claims.
    offset += uint32_t(f.bytes.size());
  }
  for (const StoredFile& f : files) out.insert(out.end(), f.bytes.begin(), f.bytes.end());
  return out;
}

// The i / 251 term keeps the pattern from repeating every 256 bytes: with seed 1, byte 0 is 1 but
// byte 256 is 2. Data read from the wrong offset or in swapped blocks therefore shows up.
// Different seeds tell entries apart.
Bytes pattern_bytes(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + seed + i / 251);
  return b;
}

// Relies on the selector being the dialog's third widget, which TableMatchesTheLayout checks. It
// refers to the dialog's own list, so a change made through it is what extract_sound sees.
Selector& sound_list() { return *static_cast<Selector*>(sounds_dialog.widgets[2].data); }

class Sounds : public ArchiveTest {
 protected:
  void put_archive(const Bytes& bytes) { write_file(game() / "PLIM.SND", bytes); }

  // Copies the names into strings, so the result doesn't depend on the list's memory once the
  // archive is closed.
  std::vector<std::string> listed() {
    std::vector<std::string> names;
    for (uint16_t i = 0; i < sound_list().count; ++i) names.push_back(sound_list().items[i]);
    return names;
  }
  // Extracts entry index (0-based) and expects the status text.
  void extract(uint16_t index, const char* status) {
    // The list counts from 1 and uses 0 for no current entry, so index 0 becomes 1.
    sound_list().current = uint16_t(index + 1);
    // Refusals such as a file that is too big also return 0 and differ only in their status text.
    // A case that returns an error code must call extract_sound directly.
    EXPECT_EQ(extract_sound(), 0);
    EXPECT_TRUE(status_shows(DRAW_PAGE, status)) << status;
  }
};

TEST(SoundsDialog, TableMatchesTheLayout) {
  EXPECT_EQ(sounds_dialog.width, 150);
  EXPECT_EQ(sounds_dialog.height, 50);
  EXPECT_EQ(sounds_dialog.flags, 3);
  EXPECT_STREQ(sounds_dialog.title, "EXTRACT SOUNDS FROM PLIM");
  ASSERT_EQ(sounds_dialog.widget_count, 3);
  const Button* close = static_cast<const Button*>(sounds_dialog.widgets[0].data);
  const Button* extract = static_cast<const Button*>(sounds_dialog.widgets[1].data);
  EXPECT_EQ(sounds_dialog.widgets[0].kind, WIDGET_BUTTON);
  EXPECT_EQ(sounds_dialog.widgets[1].kind, WIDGET_BUTTON);
  EXPECT_EQ(sounds_dialog.widgets[2].kind, WIDGET_SELECTOR);
  EXPECT_STREQ(close->label, "Close");
  EXPECT_STREQ(close->help, "Close box");
  EXPECT_EQ(close->dy, 20);
  EXPECT_STREQ(extract->label, "Extract");
  EXPECT_STREQ(extract->help, "Extract selected file");
  EXPECT_EQ(extract->on_click, extract_sound);
  EXPECT_EQ(sounds_dialog.on_init, open_sound_archive);
  EXPECT_EQ(sounds_dialog.on_close, close_sound_archive);
}

// The dialog as the rules of tests/support/look.h draw it from its table,
// with the program's font and the archive's first entry current.
TEST_F(Sounds, DialogLooksAsItsTableSays) {
  put_archive(build_archive({{"FANFARE.WAV", pattern_bytes(40)}, {"DRUM.WAV", pattern_bytes(9)}}));
  use_program_font();
  ASSERT_EQ(layout_dialog(&sounds_dialog), 0);
  draw_dialog(&sounds_dialog);
  // Nothing here calls open_sound_archive; the list is expected to be filled through the dialog's
  // on_init.
  ASSERT_EQ(sound_list().current, 1);
  EXPECT_TRUE(plimtest::shows_dialog(plimtest::screen_of(plimtest::page_frame(DRAW_PAGE)), sounds_dialog));
}

// The status checks below mean something only if they tell texts apart.
TEST_F(Sounds, StatusCheckTellsMessagesApart) {
  show_status("File extracted...");
  EXPECT_TRUE(status_shows(DRAW_PAGE, "File extracted..."));
  EXPECT_FALSE(status_shows(DRAW_PAGE, "File damaged..."));
  EXPECT_FALSE(status_shows(DRAW_PAGE, ""));
  // Asked a second time to show that checking leaves the status on the page as it was.
  EXPECT_TRUE(status_shows(DRAW_PAGE, "File extracted..."));
}

TEST_F(Sounds, ListsTheStoredNamesAndExtractsBytesExactly) {
  Bytes fanfare = pattern_bytes(1000, 3), clash = pattern_bytes(77, 9);
  put_archive(build_archive({{"FANFARE.WAV", fanfare}, {"CLASH.VOC", clash}}));
  ASSERT_EQ(open_sound_archive(), 0);
  EXPECT_EQ(listed(), (std::vector<std::string>{"FANFARE.WAV", "CLASH.VOC"}));
  EXPECT_EQ(sound_list().current, 1);

  // Taking the second entry proves that its offset is used: its bytes start at 2 + 50 + 1000 =
  // 1052. The first entry must leave no file behind.
  extract(1, "File extracted...");
  EXPECT_EQ(read_file(work() / "CLASH.VOC"), clash);
  EXPECT_EQ(work_files(), std::vector<std::string>{"CLASH.VOC"});
}

TEST_F(Sounds, EmptyOrMissingArchiveGivesAnEmptyList) {
  struct Case {
    const char* what;
    bool present;
    const char* open_status;
  };
  const Case cases[] = {{"count 0", true, ""}, {"no archive", false, "Can't open PLIM.SND..."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing a file that isn't there is no error, so the first turn passes through here too.
    fs::remove(game() / "PLIM.SND");
    if (c.present) put_archive(build_archive({}));
    modex_set_active_page(DRAW_PAGE);
    // Blanks the status, so that text left from an earlier step can't pass for a message of this
    // open. For a count of 0, opening must leave it blank.
    show_status("");
    ASSERT_EQ(open_sound_archive(), 0);
    EXPECT_TRUE(status_shows(DRAW_PAGE, c.open_status));
    EXPECT_EQ(sound_list().count, 0);
    EXPECT_EQ(sound_list().current, 0);
    // Called directly because extract() would set current to at least 1, and here it must stay 0.
    EXPECT_EQ(extract_sound(), 0);
    EXPECT_TRUE(status_shows(DRAW_PAGE, "No files in list..."));
    EXPECT_TRUE(work_files().empty());
    close_sound_archive();
  }
}

TEST_F(Sounds, SizeLimitIs65535Bytes) {
  struct Case {
    const char* name;
    size_t size;
    const char* status;
    bool created;
  };
  // 65535 is the largest size 16 bits can hold. 65536 has its low 16 bits all zero, so a size cut
  // to 16 bits would pass as an empty file instead of being refused.
  const Case cases[] = {
      {"EMPTY.WAV", 0, "File extracted...", true},
      {"MOST.WAV", 65535, "File extracted...", true},
      {"BIG.WAV", 65536, "File too big...", false},
  };
  std::vector<StoredFile> files;
  for (const Case& c : cases) files.push_back({c.name, pattern_bytes(c.size)});
  put_archive(build_archive(files));
  ASSERT_EQ(open_sound_archive(), 0);
  for (uint16_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].name);
    extract(i, cases[i].status);
    EXPECT_EQ(fs::exists(work() / cases[i].name), cases[i].created);
    if (cases[i].created) {
      EXPECT_EQ(read_file(work() / cases[i].name), files[i].bytes);
    }
  }
}

TEST_F(Sounds, ExtractingOverAnExistingFileLeavesOnlyTheEntrysBytes) {
  Bytes sound = pattern_bytes(300);
  put_archive(build_archive({{"HOOVES.WAV", sound}}));
  // The older file is longer than the sound, 5000 bytes against 300, so a tail left by overwriting
  // without cutting the file would be seen.
  write_file(work() / "HOOVES.WAV", pattern_bytes(5000, 42));
  ASSERT_EQ(open_sound_archive(), 0);
  extract(0, "File extracted...");
  EXPECT_EQ(read_file(work() / "HOOVES.WAV"), sound);
  extract(0, "File extracted...");
  EXPECT_EQ(read_file(work() / "HOOVES.WAV"), sound);
  EXPECT_EQ(work_files(), std::vector<std::string>{"HOOVES.WAV"});
}

TEST_F(Sounds, EntryBytes4To7HaveNoEffect) {
  Bytes a = pattern_bytes(200, 1), b = pattern_bytes(90, 2);
  // These bytes lie between the size and the offset. The values set none, all, or just bit 16 of
  // them, and neither neighbour may be read differently for it.
  for (uint32_t unused : {0u, 0xFFFFFFFFu, 0x00010000u}) {
    SCOPED_TRACE(unused);
    put_archive(build_archive({{"A.WAV", a, unused}, {"B.WAV", b, unused}}));
    ASSERT_EQ(open_sound_archive(), 0);
    EXPECT_EQ(listed(), (std::vector<std::string>{"A.WAV", "B.WAV"}));
    extract(0, "File extracted...");
    extract(1, "File extracted...");
    EXPECT_EQ(read_file(work() / "A.WAV"), a);
    EXPECT_EQ(read_file(work() / "B.WAV"), b);
    close_sound_archive();
  }
}

TEST_F(Sounds, ReopeningStartsAtTheFirstEntryAndReadsTheArchiveAfresh) {
  put_archive(build_archive({{"A.WAV", pattern_bytes(5)}, {"B.WAV", pattern_bytes(6)}}));
  ASSERT_EQ(open_sound_archive(), 0);
  sound_list().current = 2;
  extract(1, "File extracted...");
  close_sound_archive();
  // Measured after one full open and close. The second round, with a longer list, must come back
  // to the same number of blocks, or closing has left memory behind.
  uint32_t blocks = dos_mem_used_blocks();
  EXPECT_EQ(sound_list().count, 0);

  put_archive(build_archive({{"C.WAV", pattern_bytes(5)}, {"D.WAV", pattern_bytes(6)}, {"E.WAV", {}}}));
  ASSERT_EQ(open_sound_archive(), 0);
  // The old position, 2, would still be valid in the new list of three, so a 1 here shows that
  // opening resets it.
  EXPECT_EQ(sound_list().current, 1);
  EXPECT_EQ(listed(), (std::vector<std::string>{"C.WAV", "D.WAV", "E.WAV"}));
  close_sound_archive();
  EXPECT_EQ(dos_mem_used_blocks(), blocks);
}

// Matters on a host whose file system tells upper from lower case. The stored name must also keep
// its own case in the list.
TEST_F(Sounds, ArchiveNameIsFoundWhateverItsCase) {
  write_file(game() / "plim.snd", build_archive({{"Low.wav", pattern_bytes(10)}}));
  ASSERT_EQ(open_sound_archive(), 0);
  EXPECT_EQ(listed(), std::vector<std::string>{"Low.wav"});
}

TEST_F(Sounds, ArchiveGoneAtExtractIsAnError) {
  put_archive(build_archive({{"A.WAV", pattern_bytes(5)}}));
  ASSERT_EQ(open_sound_archive(), 0);
  fs::remove(game() / "PLIM.SND");
  sound_list().current = 1;
  // The list is already in memory, but the sound's bytes still have to come from the archive. Its
  // absence is returned as EV_ERROR, not as 0 with a message.
  EXPECT_EQ(extract_sound(), EV_ERROR);
  EXPECT_TRUE(work_files().empty());
}

TEST_F(Sounds, MemoryShortages) {
  // 60000 bytes is under the size limit, so the later extraction fails for want of memory and not
  // as too big.
  put_archive(build_archive({{"A.WAV", pattern_bytes(60000)}}));
  // Too little for the directory's block: the dialog must not open.
  dos_mem_reset(16);
  EXPECT_EQ(open_sound_archive(), ERR_MEMORY);
  // Enough for the directory and the list, not for the stored file.
  dos_mem_reset(4096);
  ASSERT_EQ(open_sound_archive(), 0);
  extract(0, "Out of memory...");
  EXPECT_TRUE(work_files().empty());
}

// Only the last component of a stored name is used, and only when it can name
// a file in the current directory; nothing may be written anywhere else.
TEST_F(Sounds, StoredNamesNeverSteerTheOutputPath) {
  struct Case {
    std::string stored;
    const char* output;   // null: "Can't create file..."
  };
  // The name starts after the last slash, backslash or colon: "C:A/B\MIX.WAV" gives MIX.WAV, while
  // "SUB\.." gives ".." and "DIR\" gives nothing, and both are refused. Control characters, 0x7F
  // among them, are refused too.
  const Case cases[] = {
      {"..\\UP.WAV", "UP.WAV"},
      {"GAME\\IN.WAV", "IN.WAV"},
      {"../../ESC.WAV", "ESC.WAV"},
      {"/tmp/ABS.WAV", "ABS.WAV"},
      {"C:DRIVE.WAV", "DRIVE.WAV"},
      {"C:A/B\\MIX.WAV", "MIX.WAV"},
      {std::string("ABCDEFGHI.WAV"), "ABCDEFGHI.WAV"},   // no zero byte in the field
      {"", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"SUB\\..", nullptr},
      {"C:", nullptr},
      {"DIR\\", nullptr},
      {std::string("BAD\x01.WAV"), nullptr},
      {std::string("TAB\t.WAV"), nullptr},
      {std::string("DEL\x7F.WAV"), nullptr},
  };
  std::vector<StoredFile> files;
  // The seed is the entry's own index, so bytes taken from a neighbouring entry would not match.
  for (const Case& c : cases) files.push_back({c.stored, pattern_bytes(40, uint8_t(files.size()))});
  put_archive(build_archive(files));
  Bytes archive = read_file(game() / "PLIM.SND");
  ASSERT_EQ(open_sound_archive(), 0);
  // Entries with unusable names are still listed; the refusal comes at extraction.
  ASSERT_EQ(sound_list().count, std::size(cases));
  // A name that fills its field is shown cut at the field's end.
  EXPECT_STREQ(sound_list().items[6], "ABCDEFGHI.WAV");
  EXPECT_STREQ(sound_list().items[7], "");

  for (uint16_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.stored);
    extract(i, c.output ? "File extracted..." : "Can't create file...");
    if (c.output) {
      EXPECT_EQ(read_file(work() / c.output), files[i].bytes);
      // Removed at once, so the check below looks at this entry's stray files alone.
      fs::remove(work() / c.output);
    }
    EXPECT_TRUE(work_files().empty());
  }
  // Nothing beside the current directory, nothing in the game folder.
  std::vector<std::string> outside;
  for (const auto& e : fs::directory_iterator(dir)) outside.push_back(e.path().filename().string());
  // A name such as "..\UP.WAV" followed literally would leave a second item here.
  EXPECT_EQ(outside, std::vector<std::string>{"work"});
  // The one item is the archive itself; "GAME\IN.WAV" followed literally would add another.
  EXPECT_EQ(std::distance(fs::directory_iterator(game()), fs::directory_iterator()), 1);
  EXPECT_EQ(read_file(game() / "PLIM.SND"), archive);
}

TEST_F(Sounds, SymbolicLinkAtTheDestinationIsNeverFollowed) {
  Bytes target_bytes = pattern_bytes(20, 99);
  write_file(dir / "target.bin", target_bytes);
  fs::create_symlink(dir / "target.bin", work() / "LINK.WAV");
  // Creating a file through a dangling link would make its target, so nowhere.bin must still be
  // absent afterwards.
  fs::create_symlink(dir / "nowhere.bin", work() / "DANGLE.WAV");
  put_archive(build_archive({{"LINK.WAV", pattern_bytes(300)}, {"DANGLE.WAV", pattern_bytes(30)}}));
  ASSERT_EQ(open_sound_archive(), 0);
  extract(0, "Can't create file...");
  extract(1, "Can't create file...");
  EXPECT_EQ(read_file(dir / "target.bin"), target_bytes);
  EXPECT_FALSE(fs::exists(dir / "nowhere.bin"));
  // The link must also survive as a link, neither deleted nor replaced by a plain file.
  EXPECT_TRUE(fs::is_symlink(work() / "LINK.WAV"));
}

// Neither the open save nor the archive being read can be an output, whatever
// the name's spelling or a second name (a hard link) says.
TEST_F(Sounds, NoOutputIsAFileTheProgramHoldsOpen) {
  Bytes save_bytes = pattern_bytes(1024, 7);
  write_file(work() / "GAME.SAV", save_bytes);
  fs::create_hard_link(work() / "GAME.SAV", work() / "LINKED.SAV");
  // The save stays open through all three extractions, since the refusal concerns files held open.
  // It is closed only after them.
  int16_t save = dos_open("GAME.SAV", DOS_READWRITE);
  ASSERT_GE(save, 0);
  // With no game folder named, the archive is read from the current one.
  game_dir = ".";
  Bytes archive = build_archive({{"game.sav", pattern_bytes(40)},
                                 {"LINKED.SAV", pattern_bytes(40)},
                                 {"plim.snd", pattern_bytes(10)}});
  write_file(work() / "PLIM.SND", archive);
  ASSERT_EQ(open_sound_archive(), 0);
  for (uint16_t entry : {0, 1, 2}) {
    SCOPED_TRACE(entry);
    extract(entry, "Can't create file...");
  }
  dos_close(save);
  EXPECT_EQ(read_file(work() / "GAME.SAV"), save_bytes);
  EXPECT_EQ(read_file(work() / "PLIM.SND"), archive);
  EXPECT_EQ(work_files(), (std::vector<std::string>{"GAME.SAV", "LINKED.SAV", "PLIM.SND"}));
}

TEST_F(Sounds, FullDiskLeavesNoPartialFileAndKeepsAnOlderOne) {
  Bytes fanfare = pattern_bytes(19332, 5);
  put_archive(build_archive({{"FANFARE.WAV", fanfare}}));
  ASSERT_EQ(open_sound_archive(), 0);
  // Set by hand because extract_sound is passed on as a function, without the extract() helper
  // that would choose the entry.
  sound_list().current = 1;
  // The sound's 19332 bytes don't fit in 8192, so that case runs out of room partway through.
  expect_whole_or_nothing(extract_sound, "FANFARE.WAV", fanfare,
                          {{"no space at once", {DOS_FAULT_NO_SPACE, 1, 0}},
                           {"I/O error", {DOS_FAULT_IO, 1, 0}},
                           {"short write", {DOS_FAULT_SHORT, 1, 0}},
                           {"8 KB free", {DOS_FAULT_NO_SPACE, 0, 8192}},
                           {"nothing free", {DOS_FAULT_NO_SPACE, 0, 0}}});
  EXPECT_TRUE(status_shows(DRAW_PAGE, "File extracted..."));
}

TEST_F(Sounds, DamagedDirectoryListsOnlyCompleteEntries) {
  struct Case {
    const char* what;
    Bytes archive;
    uint16_t listed;
  };
  Bytes three = build_archive({{"A.WAV", {}}, {"B.WAV", {}}, {"C.WAV", {}}});
  // Keeps 62 bytes: the count, two whole entries and 10 of the third's 25 bytes. The count still
  // says 3, so the list must follow what is really there.
  Bytes cut_in_third(three.begin(), three.begin() + 2 + 25 * 2 + 10);
  Bytes count_only = {5, 0};
  Bytes half_count = {5};
  // 2,621 entries take 65,525 bytes; one more would make 65,550, past what 16 bits can count. The
  // 2,700 here take 67,500.
  std::vector<StoredFile> many(2700, StoredFile{"X.WAV", {}});
  const Case cases[] = {
      {"third entry cut short", cut_in_third, 2},
      {"count and no entries", count_only, 0},
      {"one byte of count", half_count, 0},
      {"empty file", {}, 0},
      {"more than 2,621 entries", build_archive(many), 2621},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_archive(c.archive);
    ASSERT_EQ(open_sound_archive(), 0);
    EXPECT_EQ(sound_list().count, c.listed);
    EXPECT_EQ(sound_list().current, c.listed ? 1 : 0);
    for (uint16_t i = 0; i < sound_list().count; ++i) EXPECT_NE(sound_list().items[i], nullptr);
    close_sound_archive();
  }
}

TEST_F(Sounds, StoredFileBeyondTheArchiveEndCreatesNoFile) {
  struct Case {
    const char* name;
    uint32_t size, offset;   // offset from the archive's start
    bool whole;
  };
  Bytes data = pattern_bytes(100, 5);
  std::vector<StoredFile> files = {{"DATA.WAV", data}};
  // The 7 is DATA.WAV plus the six cases below and must change with their number. It gives start
  // 177 and end 277.
  const uint32_t start = 2 + 25 * 7;   // where DATA.WAV's bytes begin
  const uint32_t end = start + 100;
  // LAST.WAV covers 267 to 277 and just fits, while PART.WAV would need to reach 287. For WRAP.WAV
  // the 32-bit sum of offset and size is 16, which looks inside the archive, so a plain check of
  // the sum would accept it.
  const Case cases[] = {
      {"LAST.WAV", 10, end - 10, true},         // ends exactly at the end
      {"ZERO.WAV", 0, end, true},
      {"PART.WAV", 20, end - 10, false},
      {"PAST.WAV", 5, end + 1, false},
      {"WRAP.WAV", 0x20, 0xFFFFFFF0u, false},   // offset + size wraps past 4 GB
      {"HUGE.WAV", 0xFFFF, 0x80000000u, false},
  };
  // These entries bring no bytes of their own, so DATA.WAV's bytes remain the last in the archive
  // and end stays true.
  for (const Case& c : cases) files.push_back({c.name, {}, 0, true, c.size, c.offset});
  put_archive(build_archive(files));
  ASSERT_EQ(open_sound_archive(), 0);
  for (uint16_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Entry 0 is DATA.WAV, so case i is entry i + 1.
    extract(uint16_t(i + 1), c.whole ? "File extracted..." : "File damaged...");
    EXPECT_EQ(fs::exists(work() / c.name), c.whole);
    if (c.whole) {
      // Both whole cases finish at the archive's end, so they equal the last bytes of DATA.WAV:
      // ten for LAST.WAV, none for ZERO.WAV.
      EXPECT_EQ(read_file(work() / c.name), Bytes(data.end() - c.size, data.end()));
    }
  }
}

}  // namespace
}  // namespace archive_test
