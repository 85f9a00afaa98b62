// The ways in from a desktop, run as real processes on the headless runner:
// --choose with the save browser (a stand-in file chooser on PATH that must
// not be asked), and the game folder found beside the save when the current
// folder holds no game.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fenwy/fenwy.h"
#include "shell/exit_status.h"
#include "tests/support/look.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace {

const std::string kReady = "Cleaning...Ready!\r\n";

// The sample game with a save in it: where a player keeps their saves.
void lay_out_game_folder(const fs::path& folder, const std::string& save_name = "SAVE1.SAV") {
  fs::create_directories(folder);
  fs::copy(plimtest::source_path("samples/game"), folder, fs::copy_options::recursive);
  fs::copy_file(plimtest::source_path("samples/SAMPLE.SAV"), folder / save_name);
}

// A stand-in chooser: a script that notes its arguments beside itself, one
// a line, then prints answer (when not empty) and ends with status.
void write_chooser(const fs::path& bin, const std::string& name, const std::string& answer, int status) {
  fs::create_directories(bin);
  std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (bin / (name + ".args")).string() + "'\n";
  std::string quoted;   // in single quotes, each ' as '\''
  for (char c : answer) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  if (!answer.empty()) script += "printf '%s\\n' '" + quoted + "'\n";
  script += "exit " + std::to_string(status) + "\n";
  plimtest::write_file(bin / name, script);
  fs::permissions(bin / name, fs::perms::owner_all);
}

// Get sounds (a picture of it as it opened), Extract (the first stored
// sound, FANFARE.WAV), a picture of the status line, then out.
const char* const kExtractFirstSound =
    "idle 3\nmove 285 56\npress\nrelease\nidle 3\nsnap opened.png\nmove 205 110\npress\nrelease\nidle 3\n"
    "snap extracted.png\nkey esc\nidle 3\nkey esc\n";

::testing::AssertionResult status_shows(const fs::path& png, const std::string& text) {
  return plimtest::shows_text(plimtest::read_screen(png), TEXT_INDENT, STATUS_TOP + TEXT_DROP, 318, text);
}

class DesktopWayIn : public ::testing::Test {
 protected:
  plimtest::TempDir temp;
  fs::path bin = temp / "bin";           // the only folder on PATH
  fs::path games = temp / "games";       // the save's folder, with the game
  fs::path home = temp / "home";         // where a desktop starts the program
  fs::path script = temp / "script.txt";

  void SetUp() override {
    fs::create_directories(bin);
    fs::create_directories(home);
    lay_out_game_folder(games);
    plimtest::write_file(script, "snap main.png\nkey esc\n");
  }
  plimtest::RunResult run(const std::vector<std::string>& editor_args, const std::vector<std::string>& env = {},
                          const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--script", script.string(), "--"});
    args.insert(args.end(), editor_args.begin(), editor_args.end());
    std::vector<std::string> all_env = env;
    for (std::string entry : {"PATH=" + bin.string(), std::string("DISPLAY=:99"), std::string("WAYLAND_DISPLAY=")}) {
      bool given = false;
      for (const auto& e : env) given = given || e.rfind(entry.substr(0, entry.find('=') + 1), 0) == 0;
      if (!given) all_env.push_back(entry);
    }
    return plimtest::run_program(PLIM_HEADLESS_EXE, args, home, 60, all_env);
  }
};

// With --choose and no save, the save browser opens on the folder the
// desktop started the program in; the save picked there (by keys, or by a
// typed path) is opened, and the program works in the save's folder: the
// script's snap lands there, not at home. A name full of shell words stays a
// name, and no chooser is asked.
TEST_F(DesktopWayIn, ChooseOpensWhatTheBrowserGives) {
  const std::string odd = "it's $(touch PWNED) `touch P2` & x.SAV";
  fs::copy_file(games / "SAVE1.SAV", games / odd);
  // From home up; bin/, games/, home/ there; in games/ SAVE1.SAV is selected.
  const std::string into_games = "idle 3\nkey enter\nidle 2\nkey down\nkey down\nkey enter\nidle 2\n";
  struct Case {
    const char* name;
    std::string steps;
  } cases[] = {
      {"by keys", into_games + "key enter\n"},
      {"a name full of shell words", into_games + "key down\nidle 1\nkey enter\n"},
      {"a typed path", "idle 3\nkey tab\n" + std::string(60, 'x') + "type ../games/SAVE1.SAV\nkey enter\n"},
  };
  write_chooser(bin, "zenity", (games / "SAVE1.SAV").string(), 0);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string steps;
    for (char ch : c.steps) steps += ch == 'x' ? std::string("key backspace\n") : std::string(1, ch);
    plimtest::write_file(script, steps + "idle 3\nsnap main.png\nkey esc\n");
    fs::remove(games / "main.png");
    plimtest::RunResult r = run({"--choose"});
    EXPECT_EQ(r.status, STATUS_DONE) << r.out << r.err;
    ASSERT_GE(r.out.size(), kReady.size()) << r.err;
    EXPECT_EQ(r.out.substr(r.out.size() - kReady.size()), kReady);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(games / "main.png"));
    EXPECT_TRUE(fs::is_empty(home));
  }
  EXPECT_FALSE(fs::exists(bin / "zenity.args"));
  EXPECT_FALSE(fs::exists(games / "PWNED"));
  EXPECT_FALSE(fs::exists(games / "P2"));
  EXPECT_FALSE(fs::exists(home / "PWNED"));
}

// Back from the browser (or its window closed) ends quietly; with no display
// the library cannot start. Nothing is opened or written either way.
TEST_F(DesktopWayIn, ChooseWithoutAnAnswerEndsBeforeAnythingOpens) {
  struct Case {
    const char* name;
    const char* steps;
    std::vector<std::string> options;
    int status;
    std::string out_has;
  } cases[] = {
      {"back", "idle 3\nkey esc\n", {}, STATUS_DONE, kReady},
      {"window closed", "idle 3\n", {}, STATUS_DONE, kReady},
      {"no display", "idle 3\n", {"--no-display"}, STATUS_INIT_FAILED, "get a VGA!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plimtest::write_file(script, c.steps);
    plimtest::RunResult r = run({"--choose"}, {}, c.options);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_empty(home));
    EXPECT_FALSE(fs::exists(games / "main.png"));
  }
}

// A save named on the command line asks no chooser; the program still works
// in the save's folder, and a relative GAMEDIR still names the folder it
// named from where the program was started.
TEST_F(DesktopWayIn, ChooseWithASaveWorksInItsFolder) {
  write_chooser(bin, "zenity", "/nonexistent/NOT.SAV", 0);
  plimtest::TempDir elsewhere;   // the save alone, the game kept apart
  fs::copy_file(games / "SAVE1.SAV", elsewhere / "SAVE1.SAV");
  fs::rename(games, home / "plim");
  plimtest::write_file(script, kExtractFirstSound);
  plimtest::RunResult r = run({"--choose", (elsewhere / "SAVE1.SAV").string(), "plim"});
  EXPECT_EQ(r.status, STATUS_DONE) << r.out << r.err;
  EXPECT_FALSE(fs::exists(bin / "zenity.args"));
  EXPECT_TRUE(status_shows(elsewhere / "extracted.png", "File extracted..."));
  EXPECT_TRUE(fs::exists(elsewhere / "FANFARE.WAV"));
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(home), {}), std::vector<fs::path>{home / "plim"});
}

// Without a game folder named, the save's own folder serves when the current
// one holds no game; a current folder with any of the game's files keeps it.
// Outputs go into the current folder either way.
TEST_F(DesktopWayIn, GameFolderIsFoundBesideTheSave) {
  plimtest::write_file(script, kExtractFirstSound);
  std::string dos_path = (games / "SAVE1.SAV").string();
  for (char& ch : dos_path)
    if (ch == '/') ch = '\\';
  struct Case {
    const char* name;
    std::string save;
    const char* current_holds;   // a game file in the current folder, or null
    const char* snap;            // the picture whose status line tells
    const char* status_line;
  } cases[] = {
      {"relative path", "../games/SAVE1.SAV", nullptr, "extracted.png", "File extracted..."},
      {"absolute path, DOS separators", dos_path, nullptr, "extracted.png", "File extracted..."},
      {"current folder with pictures only", "../games/SAVE1.SAV", "plim_dat.007", "opened.png",
       "Can't open PLIM.SND..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home);
    fs::create_directories(home);
    if (c.current_holds) plimtest::write_file(home / c.current_holds, "not a picture");
    plimtest::RunResult r = run({c.save});
    EXPECT_EQ(r.status, STATUS_DONE) << r.out << r.err;
    EXPECT_TRUE(status_shows(home / c.snap, c.status_line));
    EXPECT_EQ(fs::exists(home / "FANFARE.WAV"), !c.current_holds);
    EXPECT_FALSE(fs::exists(games / "FANFARE.WAV"));
  }
}

// plimedit-headless answers --help and --version as plimedit does: on
// standard output, with status 0.
TEST(HeadlessOptions, HelpAndVersionAnswerWithStatusZero) {
  plimtest::TempDir dir;
  struct Case {
    const char* option;
    std::string out_starts;
  } cases[] = {
      {"--help", "usage: plimedit-headless [--script FILE]"},
      {"--version", "plimedit-headless " PLIMEDIT_VERSION "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    plimtest::RunResult r = plimtest::run_program(PLIM_HEADLESS_EXE, {c.option}, dir.path());
    EXPECT_EQ(r.status, STATUS_DONE);
    EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
