// plimtool's edits called in process, with a write made to fail part of the
// way through a run: the edits are one transaction, so every record is as it
// was and the one error line says so; and with the file changed by another
// program between the tool's read and its write.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos/dosfile.h"
#include "plimtool/tool.h"
#include "tests/support/testsupport.h"

namespace {

std::string text_of(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
  return text;
}

TEST(ToolInProcess, AWriteFailedPartOfTheWayLeavesEveryRecordAsItWas) {
  plimtest::TempDir dir;
  const std::string save = (dir / "GAME.SAV").string();
  const std::string sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  ASSERT_TRUE(plimtest::write_file(save, sample));

  std::FILE* err = std::tmpfile();
  std::FILE* out = std::tmpfile();
  ASSERT_TRUE(err && out);
  plimtool::err_stream = err;
  plimtool::out_stream = out;
  // Territory 0 takes writes 1 and 2 (its two copies); Tain's first copy fails.
  dos_set_fault({DOS_FAULT_IO, 3, 0});
  plimtool::EditFlags flags;
  flags.no_backup = true;
  int status = plimtool::set(save, {"territory.0.peasants=1", "territory.tain.peasants=2"}, flags);
  dos_set_fault({});
  plimtool::err_stream = stderr;
  plimtool::out_stream = stdout;

  EXPECT_EQ(status, plimtool::EXIT_FILE);
  std::string line = text_of(err);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  EXPECT_NE(line.find("the 2 records could not be written"), std::string::npos) << line;
  EXPECT_NE(line.find("every record is as it was"), std::string::npos) << line;
  // The change lines were printed before the write; each says it was not.
  EXPECT_EQ(text_of(out), "territory.bennevis.peasants: 640 -> 1\nterritory.tain.peasants: 1250 -> 2\n"
                          "territory.bennevis.peasants: not written\nterritory.tain.peasants: not written\n");
  std::fclose(err);
  std::fclose(out);
  EXPECT_EQ(plimtest::read_file(save), sample) << "Ben Nevis put back, Tain never written";
}

// Another program (the game, which takes no lock) saves into the record
// after the tool has read it and before the write's check: the file layer's
// observer makes the change at the second seek to the record's first part,
// the first being the tool's own read. The tool refuses with status 2 and
// names the record; the file keeps the other program's bytes.
TEST(ToolInProcess, ARecordChangedOnDiskSinceTheReadIsNotWritten) {
  struct Case {
    const char* assignment;
    uint32_t first_part;   // where the write's check seeks first
    uint32_t changed_at;   // the other program's word, in one of the record's parts
    const char* record;
  } cases[] = {
      {"territory.0.knights=5", 240, 240 + 8, "territory bennevis"},
      {"territory.0.knights=5", 240, 640 + 8, "territory bennevis"},      // the copy no dialog shows
      {"knight.1.gold=5", 44, 44 + 12, "knight lancelot"},                 // slot 0
      {"knight.3.gold=5", 44 + 28 * 3, 44 + 28 * 3 + 20, "knight gareth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.assignment) + " changed at " + std::to_string(c.changed_at));
    plimtest::TempDir dir;
    const std::string save = (dir / "GAME.SAV").string();
    const std::string sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
    ASSERT_TRUE(plimtest::write_file(save, sample));

    struct Outside {
      const Case* c;
      std::string save;
      int seeks = 0;
    } outside{&c, save};
    dos_set_observer(
        [](const DosCallEvent& event, void* context) {
          auto* o = static_cast<Outside*>(context);
          if (event.call != DOS_CALL_SEEK || event.position != o->c->first_part || ++o->seeks != 2) return;
          int fd = open(o->save.c_str(), O_WRONLY);
          const char word[2] = {0x4D, 0x00};
          EXPECT_EQ(pwrite(fd, word, 2, o->c->changed_at), 2);
          close(fd);
        },
        &outside);
    std::FILE* err = std::tmpfile();
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(err && out);
    plimtool::err_stream = err;
    plimtool::out_stream = out;
    plimtool::EditFlags flags;
    flags.no_backup = true;
    int status = plimtool::set(save, {c.assignment}, flags);
    dos_set_observer(nullptr, nullptr);
    plimtool::err_stream = stderr;
    plimtool::out_stream = stdout;

    EXPECT_GE(outside.seeks, 2) << "the change came after the read";
    EXPECT_EQ(status, plimtool::EXIT_FILE);
    std::string line = text_of(err);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_NE(line.find(std::string(c.record) + " could not be written: Save changed on disk - not written..."),
              std::string::npos)
        << line;
    std::fclose(err);
    std::fclose(out);
    std::string expected = sample;
    expected[c.changed_at] = 0x4D, expected[c.changed_at + 1] = 0;
    EXPECT_EQ(plimtest::read_file(save), expected) << "the other program's change, and nothing of the tool's";
  }
}

}  // namespace
