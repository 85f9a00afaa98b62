// A run stopped at its Nth file operation, in a child process: as a crash,
// what was written stays; as a power cut, what no flush made lasting is lost
// (the bytes written over come back, a file grown is cut back), and what a
// flush did is kept. And the clean-up of the temporary files a stopped run
// leaves: taken away unless a running program holds them.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/dosfile.h"
#include "platform/host/file_stops.h"
#include "platform/host/host_file.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// One step of the child's run on the file.
struct Op {
  char what;          // 'w' write at offset, 'c' flush
  uint32_t offset = 0;
  const char* bytes = "";
};

struct StopCase {
  const char* name;
  FileStop kind;
  uint32_t nth;
  std::vector<Op> ops;
  const char* left;   // the file afterwards
};

const StopCase stop_cases[] = {
    {"a crash keeps what was written", FileStop::EXIT, 2, {{'w', 0, "AB"}, {'w', 4, "CD"}}, "AB3456"},
    {"a power cut loses an unflushed write", FileStop::POWER_LOSS, 2, {{'w', 0, "AB"}, {'w', 4, "CD"}}, "123456"},
    {"a power cut keeps a flushed write", FileStop::POWER_LOSS, 3, {{'w', 0, "AB"}, {'c'}, {'w', 4, "CD"}},
     "AB3456"},
    {"a power cut cuts a grown file back", FileStop::POWER_LOSS, 3, {{'w', 0, "AB"}, {'w', 5, "XYZ"}, {'c'}},
     "123456"},
    {"writes after the last flush are lost, newest first", FileStop::POWER_LOSS, 5,
     {{'w', 0, "AB"}, {'c'}, {'w', 0, "CD"}, {'w', 1, "EF"}, {'w', 3, "G"}}, "AB3456"},
    {"a stop past the last operation stops nothing", FileStop::POWER_LOSS, 9, {{'w', 0, "AB"}}, "AB3456"},
};

TEST(FileStops, ACrashKeepsWhatWasWrittenAndAPowerCutOnlyWhatWasFlushed) {
  for (const StopCase& c : stop_cases) {
    SCOPED_TRACE(c.name);
    plimtest::TempDir dir;
    const fs::path file = dir / "GAME.SAV";
    ASSERT_TRUE(plimtest::write_file(file, "123456"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int16_t handle = dos_open(file.c_str(), DOS_READWRITE);
      if (handle < 0) _exit(1);
      file_stop_arm(c.kind, c.nth);
      for (const Op& op : c.ops) {
        if (op.what == 'c') {
          dos_commit(handle);
          continue;
        }
        dos_seek(handle, op.offset);
        dos_write(handle, op.bytes, uint16_t(std::string(op.bytes).size()));
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    bool stops = c.nth <= c.ops.size();
    EXPECT_EQ(WEXITSTATUS(status), stops ? FILE_STOP_STATUS : 0);
    EXPECT_EQ(plimtest::read_file(file), c.left);
  }
}

TEST(FileStops, TemporariesLeftByAStoppedRunGoAndThoseBeingWrittenStay) {
  plimtest::TempDir dir;
  const std::string folder = dir.path().string();
  for (const char* name : {".plim-a1B2c3", ".plim-zzzzzz", ".plim-restoring-GAME.SAV", ".plim-x", "GAME.SAV"})
    ASSERT_TRUE(plimtest::write_file(dir / name, "bytes"));
  HostTemporary held;
  ASSERT_TRUE(host_temporary_create(folder + "/OUT.TGA", 0644, &held).ok());

  EXPECT_EQ(host_remove_stale_temporaries(folder), 2);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  std::string held_name = fs::path(held.path).filename().string();
  std::vector<std::string> expected{".plim-restoring-GAME.SAV", ".plim-x", "GAME.SAV", held_name};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected) << "only ours, and only those no program holds";
  host_temporary_abandon(&held);
}

}  // namespace
