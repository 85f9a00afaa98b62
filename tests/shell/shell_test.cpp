// The shell's roads that end before the graphics screen: what the real
// program prints, byte for byte, its exit status, and that it leaves the
// file system as it found it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace {

plimtest::RunResult run_plimedit(const fs::path& dir, const std::vector<std::string>& args) {
  return plimtest::run_program(PLIMEDIT_EXE, args, dir);
}

// Every entry of dir with its size and bytes, to prove that nothing changed.
std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    files.emplace_back(e.path().string(), plimtest::read_file(e.path()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

class ShellRoads : public ::testing::Test {
 protected:
  plimtest::TempDir temp;
  fs::path dir = temp.path();
};

const std::string kLoading = "\nPLIM Save game editor loading...\r\n";

TEST_F(ShellRoads, NoArgumentsPrintsUsage) {
  plimtest::RunResult o = run_plimedit(dir, {});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kLoading +
                       "Put a file name on the cmd line, please...\r\n"
                       "Any file will do, but the best results are on PLIM save games =)\r\n");
}

TEST_F(ShellRoads, UnopenableSaveIsRefusedAndNothingIsCreatedOrChanged) {
  plimtest::write_file(dir / "LOCKED.SAV", "save bytes");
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
    plimtest::RunResult o = run_plimedit(dir, c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, kLoading + "Can't open file: " + c.named + "\r\n");
    EXPECT_EQ(snapshot(dir), before);
  }
}

// A working folder as the program expects one: its data and a save.
void lay_out_program_folder(const fs::path& dir) {
  for (const char* data : {"boxgfx", "plimgfx"})
    fs::copy(plimtest::source_path(data), dir / data, fs::copy_options::recursive);
  fs::copy_file(plimtest::source_path("samples/SAMPLE.SAV"), dir / "GAME.SAV");
}

TEST_F(ShellRoads, NoDisplayIsReportedAsAScreenWithout256Colours) {
  lay_out_program_folder(dir);
  std::string before = plimtest::read_file(dir / "GAME.SAV");
  plimtest::RunResult o = plimtest::run_program(
      PLIMEDIT_EXE, {"GAME.SAV"}, dir, 60,
      {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
  EXPECT_EQ(o.status, 2);
  const std::string last = "It seems like your screen doesn't support 256 colors - get a VGA!\r\n";
  ASSERT_GE(o.out.size(), last.size());
  EXPECT_EQ(o.out.substr(o.out.size() - last.size()), last);
  EXPECT_EQ(o.out.find("Cleaning..."), std::string::npos);
  EXPECT_EQ(plimtest::read_file(dir / "GAME.SAV"), before);
}

TEST_F(ShellRoads, ExtraArgumentsChangeNothingOnAFullRun) {
  lay_out_program_folder(dir);
  plimtest::write_file(dir / "quit.txt", "idle 3\nkey esc\n");
  std::vector<plimtest::RunResult> runs;
  for (auto extra : {std::vector<std::string>{}, std::vector<std::string>{"third", "fourth"}}) {
    std::vector<std::string> args{"--script", "quit.txt", "--", "GAME.SAV", "."};
    args.insert(args.end(), extra.begin(), extra.end());
    runs.push_back(plimtest::run_program(PLIM_HEADLESS_EXE, args, dir));
  }
  EXPECT_EQ(runs[0].status, 0);
  EXPECT_NE(runs[0].out.find("Ready!\r\n"), std::string::npos);
  EXPECT_EQ(runs[1].status, runs[0].status);
  EXPECT_EQ(runs[1].out, runs[0].out);
}

}  // namespace
