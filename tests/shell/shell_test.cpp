// The shell's roads that end before the graphics screen: what the real
// program prints, byte for byte, its exit status, and that it leaves the
// file system as it found it.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/exit_status.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace {

// Run from a test, its standard error is no terminal: a message that ends the
// run would also go to a message box, which no display is named for here.
plimtest::RunResult run_plimedit(const fs::path& dir, const std::vector<std::string>& args) {
  return plimtest::run_program(PLIMEDIT_EXE, args, dir, 60, {"DISPLAY=", "WAYLAND_DISPLAY="});
}

// Every entry of dir with its size and bytes, to prove that nothing changed.
std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  // A folder counts by its path alone, with an empty string in place of bytes; a created or
  // deleted entry still shows, because the list gains or loses a pair.
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    files.emplace_back(e.path().string(), e.is_regular_file() ? plimtest::read_file(e.path()) : "");
  }
  // Directory iteration has no fixed order, so two lists of the same tree can only be compared
  // once sorted.
  std::sort(files.begin(), files.end());
  return files;
}

// GoogleTest builds a new fixture object for each test, so no test sees files that another one
// laid out.
class ShellRoads : public ::testing::Test {
 protected:
  plimtest::TempDir temp;
  // Must stay declared after temp: members are initialised in declaration order, and this one
  // takes its path from temp.
  fs::path dir = temp.path();
};

const std::string kLoading = "\nPLIM Save game editor loading...\r\n";

// The whole of standard output is compared, so the program may print nothing after these two
// lines.
TEST_F(ShellRoads, NoArgumentsPrintsUsage) {
  plimtest::RunResult o = run_plimedit(dir, {});
  EXPECT_EQ(o.status, STATUS_NOT_STARTED);
  EXPECT_EQ(o.out, kLoading +
                       "Put a file name on the cmd line, please...\r\n"
                       "Any file will do, but the best results are on PLIM save games =)\r\n");
}

// Standard output keeps its one line; standard error says why, in one line.
TEST_F(ShellRoads, UnopenableSaveIsRefusedAndNothingIsCreatedOrChanged) {
  plimtest::write_file(dir / "LOCKED.SAV", "save bytes");
  // Replaces the mode with 0444, so reading is allowed and only a request for write access is
  // refused. This needs an ordinary user: root is not held back by a missing write bit.
  fs::permissions(dir / "LOCKED.SAV", fs::perms::owner_read | fs::perms::group_read |
                                          fs::perms::others_read);
  plimtest::write_file(dir / "GAME.SAV", "a save");
  fs::create_directory(dir / "FOLDER.SAV");
  plimtest::TempDir elsewhere;   // a FIFO would hang the snapshot's reads
  std::string fifo = (elsewhere / "PIPE.SAV").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  // One refused save: named is the first argument exactly as typed, backslashes included, and
  // reason is the system's text for the error. The cases with three or four arguments show that
  // neither a missing gamedir nor surplus words change which complaint is made.
  struct Case {
    std::vector<std::string> args;
    std::string named;
    std::string reason;
  } cases[] = {
      {{"MISSING.SAV"}, "MISSING.SAV", "No such file or directory"},
      {{"missing dir\\game.sav"}, "missing dir\\game.sav", "No such file or directory"},
      {{"LOCKED.SAV"}, "LOCKED.SAV", "Permission denied"},
      {{"MISSING.SAV", "gamedir", "third"}, "MISSING.SAV", "No such file or directory"},
      {{"LOCKED.SAV", "gamedir", "third", "fourth"}, "LOCKED.SAV", "Permission denied"},
      {{"FOLDER.SAV"}, "FOLDER.SAV", "Is a directory"},
      {{fifo}, fifo, "Invalid argument"},
      // A separator after a file's name: the file is not taken for a folder.
      {{"GAME.SAV/"}, "GAME.SAV/", "Not a directory"},
      {{"GAME.SAV\\"}, "GAME.SAV\\", "Not a directory"},
      {{"GAME.SAV/."}, "GAME.SAV/.", "Not a directory"},
      {{"GAME.SAV\\x.sav"}, "GAME.SAV\\x.sav", "Not a directory"},
  };
  // Taken once, before the first run, so each case is held against the untouched folder and not
  // against what the previous case left.
  auto before = snapshot(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    plimtest::RunResult o = run_plimedit(dir, c.args);
    EXPECT_EQ(o.status, STATUS_NOT_STARTED);
    // Line ends differ by stream: console text on standard output ends in \r\n, the message on
    // standard error in a plain \n.
    EXPECT_EQ(o.out, kLoading + "Can't open file: " + c.named + "\r\n");
    EXPECT_EQ(o.err, "plimedit: " + c.named + ": " + c.reason + "\n");
    EXPECT_EQ(snapshot(dir), before);
  }
}

// A working folder as the program expects one: its data and a save.
void lay_out_program_folder(const fs::path& dir) {
  for (const char* data : {"boxgfx", "plimgfx"})
    fs::copy(plimtest::source_path(data), dir / data, fs::copy_options::recursive);
  fs::copy_file(plimtest::source_path("samples/SAMPLE.SAV"), dir / "GAME.SAV");
}

// Run from a launcher that closed one of the standard descriptors, neither
// program may open the save on it and write console text into the save.
TEST_F(ShellRoads, ClosedStandardDescriptorNeverBecomesTheSave) {
  lay_out_program_folder(dir);
  // Escape ends the headless run without an edit, so the save should come out with the bytes it
  // went in with.
  plimtest::write_file(dir / "quit.txt", "idle 3\nkey esc\n");
  const std::string before = plimtest::read_file(dir / "GAME.SAV");
  const std::vector<std::string> no_display = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=",
                                               "XDG_RUNTIME_DIR=/nonexistent"};
  struct Program {
    const char* name;
    std::string exe;
    std::vector<std::string> args;
  } programs[] = {
      {"headless", PLIM_HEADLESS_EXE, {"--script", "quit.txt", "--", "GAME.SAV"}},
      {"window, no display", PLIMEDIT_EXE, {"GAME.SAV"}},
  };
  for (const auto& p : programs) {
    // The shell takes the word after the command string as $0 and the rest as "$@", so exe runs
    // with its arguments intact. Because exec replaces the shell, the status that comes back is
    // the program's own.
    std::vector<std::string> direct = {"-c", "exec \"$0\" \"$@\"", p.exe};
    direct.insert(direct.end(), p.args.begin(), p.args.end());
    // The yardstick for this program: same shell, arguments and environment, with all three
    // descriptors left as they were. The loop below then differs from it only in the closed
    // descriptor.
    int open_status = plimtest::run_program("/bin/sh", direct, dir, 60, no_display).status;
    // A newly opened file gets the lowest free number. With 1 closed, for instance, a save opened
    // first would become descriptor 1, and text meant for standard output would land in it.
    for (int fd : {0, 1, 2}) {
      SCOPED_TRACE(std::string(p.name) + ", descriptor " + std::to_string(fd) + " closed");
      // For descriptor 1 the command reads exec "$0" "$@" 1>&-, which closes it before the program
      // starts.
      std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" " + std::to_string(fd) + ">&-", p.exe};
      args.insert(args.end(), p.args.begin(), p.args.end());
      plimtest::RunResult o = plimtest::run_program("/bin/sh", args, dir, 60, no_display);
      EXPECT_EQ(o.status, open_status);
      EXPECT_EQ(plimtest::read_file(dir / "GAME.SAV"), before);
    }
  }
}

// The system's line stays as it is; standard error names the cause.
TEST_F(ShellRoads, NoDisplayIsReportedAsAScreenWithout256Colours) {
  lay_out_program_folder(dir);
  std::string before = plimtest::read_file(dir / "GAME.SAV");
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string err_starts;   // the start of our line
  } cases[] = {
      {"none named", {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="},
       "plimedit: no display: DISPLAY and WAYLAND_DISPLAY are unset\n"},
      {"one named that is not there", {"DISPLAY=:97", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"},
       "plimedit: no display: "},
  };
  // In a sanitizer build the D-Bus client under SDL's video start leaves a
  // block behind at exit that is none of ours.
  const char* asan = std::getenv("ASAN_OPTIONS");
  cases[1].env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plimtest::RunResult o = plimtest::run_program(PLIMEDIT_EXE, {"GAME.SAV"}, dir, 60, c.env);
    EXPECT_EQ(o.status, STATUS_INIT_FAILED);
    const std::string last = "It seems like your screen doesn't support 256 colors - get a VGA!\r\n";
    ASSERT_GE(o.out.size(), last.size());
    EXPECT_EQ(o.out.substr(o.out.size() - last.size()), last);
    EXPECT_EQ(o.out.find("Cleaning..."), std::string::npos);
    // SDL may say something of its own before.
    size_t at = o.err.find(c.err_starts);
    ASSERT_NE(at, std::string::npos) << o.err;
    EXPECT_GT(o.err.find('\n', at), at + std::string("plimedit: no display: ").size()) << o.err;
    EXPECT_EQ(plimtest::read_file(dir / "GAME.SAV"), before);
  }
}

// GAMEDIR is given as "." in both runs, so "third" and "fourth" really are surplus and not taken
// for the game folder.
TEST_F(ShellRoads, ExtraArgumentsChangeNothingOnAFullRun) {
  lay_out_program_folder(dir);
  plimtest::write_file(dir / "quit.txt", "idle 3\nkey esc\n");
  std::vector<plimtest::RunResult> runs;
  for (auto extra : {std::vector<std::string>{}, std::vector<std::string>{"third", "fourth"}}) {
    std::vector<std::string> args{"--script", "quit.txt", "--", "GAME.SAV", "."};
    args.insert(args.end(), extra.begin(), extra.end());
    runs.push_back(plimtest::run_program(PLIM_HEADLESS_EXE, args, dir));
  }
  // The plain run is checked by itself first, or two runs failing alike would satisfy the
  // comparisons below.
  EXPECT_EQ(runs[0].status, 0);
  EXPECT_NE(runs[0].out.find("Ready!\r\n"), std::string::npos);
  EXPECT_EQ(runs[1].status, runs[0].status);
  EXPECT_EQ(runs[1].out, runs[0].out);
}

// Options come before anything is opened or printed on the console; a save
// whose name begins with -- is still reached through ./.
TEST_F(ShellRoads, OptionsAnswerAtOnceAndChangeNothing) {
  lay_out_program_folder(dir);
  fs::copy_file(dir / "GAME.SAV", dir / "--GAME.SAV");
  plimtest::TempDir data;
  const std::string installed = fs::weakly_canonical(fs::path(PLIM_BINARY_DIR) / "share" / "plimedit").string();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string out_starts;   // the whole of stdout when out_has is empty
    std::string out_has;
    std::string err_has;      // "" when stderr must be empty
  } cases[] = {
      {{"--help"}, {}, STATUS_DONE, "Usage: plimedit [--no-backup] [--no-history] [--choose] SAVEFILE [GAMEDIR]\n", "\n  " + installed + "\n", ""},
      {{"GAME.SAV", "--help"}, {"PLIMEDIT_DATA=" + data.path().string()}, STATUS_DONE, "Usage: plimedit",
       "\n  " + data.path().string() + "\n", ""},
      {{"--help"}, {"PLIMEDIT_DATA=/no/such/folder"}, STATUS_DONE, "Usage: plimedit", "\n  " + installed + "\n", ""},
      // The user's own folder, where a palette of theirs goes, among the places.
      {{"--help"}, {"XDG_DATA_HOME=" + data.path().string()}, STATUS_DONE, "Usage: plimedit",
       "\n  " + data.path().string() + "/plimedit\n  " + installed + "\n" + "To use the game's own palette, copy its plim.pal to\n  " +
           data.path().string() + "/plimedit/plimgfx/plim.pal\n",
       ""},
      {{"--version"}, {}, STATUS_DONE, "plimedit " PLIMEDIT_VERSION "\n", "", ""},
      {{"--bogus", "GAME.SAV"}, {}, STATUS_NOT_STARTED, "", "", "plimedit: unknown option --bogus"},
      // After "--" a name is a name: this one names no file.
      {{"--", "--version"}, {}, 1, "", "Can't open file: --version", "plimedit: --version: No such file"},
      {{"--GAME.SAV"}, {}, STATUS_NOT_STARTED, "", "", "plimedit: unknown option --GAME.SAV"},
  };
  auto before = snapshot(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    plimtest::RunResult o = plimtest::run_program(PLIMEDIT_EXE, c.args, dir, 60, c.env);
    EXPECT_EQ(o.status, c.status);
    if (c.out_has.empty()) {
      EXPECT_EQ(o.out, c.out_starts);
    } else {
      EXPECT_EQ(o.out.rfind(c.out_starts, 0), 0u) << o.out;
      EXPECT_NE(o.out.find(c.out_has), std::string::npos) << o.out;
    }
    if (c.err_has.empty()) {
      EXPECT_EQ(o.err, "");
    } else {
      EXPECT_EQ(o.err.rfind(c.err_has, 0), 0u) << o.err;
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
    EXPECT_EQ(snapshot(dir), before);
  }

  plimtest::write_file(dir / "quit.txt", "idle 3\nkey esc\n");
  plimtest::RunResult dashed =
      plimtest::run_program(PLIM_HEADLESS_EXE, {"--script", "quit.txt", "--", "./--GAME.SAV"}, dir);
  EXPECT_EQ(dashed.status, 0) << dashed.err;
  EXPECT_NE(dashed.out.find("Ready!\r\n"), std::string::npos);
  plimtest::RunResult ended =
      plimtest::run_program(PLIM_HEADLESS_EXE, {"--script", "quit.txt", "--", "--", "--GAME.SAV"}, dir);
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(ended.out.find("Ready!\r\n"), std::string::npos);
}

}  // namespace
