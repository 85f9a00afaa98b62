// plimtool's edits called in process, with a write made to fail part of the
// way through a run: each record is whole in the file or as it was, and the
// one error line says which records had already been written.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/dosfile.h"
#include "plimtool/tool.h"
#include "tests/support/testsupport.h"

namespace {

std::string text_of(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
  return text;
}

TEST(ToolInProcess, AFailedRecordWriteSaysWhichRecordsBeforeItWereWritten) {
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
  EXPECT_NE(line.find("territory tain could not be written"), std::string::npos) << line;
  EXPECT_NE(line.find("the record before it was written"), std::string::npos) << line;
  std::fclose(err);
  std::fclose(out);

  std::string expected = sample;
  for (size_t at : {240u + 4u, 640u + 4u}) expected[at] = 1, expected[at + 1] = 0;
  EXPECT_EQ(plimtest::read_file(save), expected) << "Ben Nevis written whole, Tain as it was";
}

}  // namespace
