// The shell's roads that end before the graphics screen: what the real
// program prints, byte for byte, its exit status, and that it leaves the
// file system as it found it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Outcome {
  std::string out;
  int status = -1;
};

// Runs plimedit in dir with the given arguments, stdout captured, no stdin.
Outcome run_plimedit(const fs::path& dir, const std::vector<std::string>& args) {
  fs::path out_path = dir / ".stdout";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> argv{const_cast<char*>(PLIMEDIT_EXE)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  Outcome outcome;
  if (posix_spawn(&pid, PLIMEDIT_EXE, &actions, nullptr, argv.data(), environ) == 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(out_path, std::ios::binary);
  outcome.out.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(out_path);
  return outcome;
}

// Every entry of dir with its size and bytes, to prove that nothing changed.
std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    files.emplace_back(e.path().string(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::sort(files.begin(), files.end());
  return files;
}

class ShellRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/plim-shell-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir / "LOCKED.SAV", fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

const std::string kLoading = "\nPLIM Save game editor loading...\r\n";

TEST_F(ShellRoads, NoArgumentsPrintsUsage) {
  Outcome o = run_plimedit(dir, {});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kLoading +
                       "Put a file name on the cmd line, please...\r\n"
                       "Any file will do, but the best results are on PLIM save games =)\r\n");
}

TEST_F(ShellRoads, UnopenableSaveIsRefusedAndNothingIsCreatedOrChanged) {
  {
    std::ofstream(dir / "LOCKED.SAV", std::ios::binary) << "save bytes";
  }
  fs::permissions(dir / "LOCKED.SAV", fs::perms::owner_read | fs::perms::group_read |
                                          fs::perms::others_read);
  struct Case {
    std::vector<std::string> args;
    std::string named;
  } cases[] = {
      {{"MISSING.SAV"}, "MISSING.SAV"},
      {{"missing dir\\game.sav"}, "missing dir\\game.sav"},
      {{"LOCKED.SAV"}, "LOCKED.SAV"},
      {{"MISSING.SAV", "gamedir", "third"}, "MISSING.SAV"},
      {{"LOCKED.SAV", "gamedir", "third", "fourth"}, "LOCKED.SAV"},
  };
  auto before = snapshot(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    Outcome o = run_plimedit(dir, c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, kLoading + "Can't open file: " + c.named + "\r\n");
    EXPECT_EQ(snapshot(dir), before);
  }
}

}  // namespace
