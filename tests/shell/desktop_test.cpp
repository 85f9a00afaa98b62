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
#include "tests/support/xserver.h"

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
    std::string err;   // the whole of standard error
  } cases[] = {
      {"back", "idle 3\nkey esc\n", {}, STATUS_DONE, kReady, ""},
      {"window closed", "idle 3\n", {}, STATUS_DONE, kReady, ""},
      // The system's line stays; standard error names the cause.
      {"no display", "idle 3\n", {"--no-display"}, STATUS_INIT_FAILED, "get a VGA!",
       "plimedit: no display: plimedit-headless was started with --no-display\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plimtest::write_file(script, c.steps);
    plimtest::RunResult r = run({"--choose"}, {}, c.options);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
    EXPECT_EQ(r.err, c.err);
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

// The message boxes asked for and the titles set in a run (--messages).
std::string messages_of(const fs::path& file) { return plimtest::read_file(file); }

// A run that ends before or after the graphics screen tells the message box
// too when it came from a desktop (--choose, or nobody reading standard
// error), with the lines the console got; the status is the terminal's.
TEST_F(DesktopWayIn, EndingMessagesReachTheMessageBoxFromADesktop) {
  const std::string box = "[message box] PLIM Save Game Editor\n";
  const std::string vga = "It seems like your screen doesn't support 256 colors - get a VGA!";
  const std::string no_display = "plimedit: no display: plimedit-headless was started with --no-display\n";
  const std::string read_only = "plimedit: SAVE1.SAV: Permission denied\n";
  const std::string missing = "plimedit: NOSUCH.SAV: No such file or directory\n";
  const std::string usage = "Put a file name on the cmd line, please...\r\n"
                            "Any file will do, but the best results are on PLIM save games =)";
  // Read-only for whoever runs the editor: the file layer refuses to write a
  // file without write permission, root's run too.
  fs::copy_file(games / "SAVE1.SAV", games / "SAVE2.SAV");
  fs::permissions(games / "SAVE1.SAV", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const fs::path messages = temp / "messages.txt";
  struct Case {
    const char* name;
    std::vector<std::string> options, editor;
    int status;
    std::string err;     // the console's standard error
    std::string boxes;   // the message boxes asked for; "" none
  } cases[] = {
      {"read-only save, --choose", {}, {"--choose", (games / "SAVE1.SAV").string()}, STATUS_NOT_STARTED, read_only,
       box + "Can't open file: SAVE1.SAV\n" + read_only},
      {"no display, --choose", {"--no-display"}, {"--choose", (games / "SAVE2.SAV").string()}, STATUS_INIT_FAILED,
       no_display, "[message box, not shown] PLIM Save Game Editor\n" + vga + "\n" + no_display},
      {"no terminal", {"--no-terminal"}, {"NOSUCH.SAV"}, STATUS_NOT_STARTED, missing,
       box + "Can't open file: NOSUCH.SAV\n" + missing},
      {"no terminal, no save named", {"--no-terminal"}, {}, STATUS_NOT_STARTED, "", box + usage + "\n"},
      {"on a terminal", {}, {"NOSUCH.SAV"}, STATUS_NOT_STARTED, missing, ""},
      // A name from the desktop may hold anything: control bytes reach no terminal.
      {"a name with control bytes, --choose", {}, {"--choose", "x\x1b[2Jy.SAV"}, STATUS_NOT_STARTED,
       "plimedit: x?[2Jy.SAV: No such file or directory\n",
       box + "Can't open file: x?[2Jy.SAV\nplimedit: x?[2Jy.SAV: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(messages);
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--messages", messages.string()});
    plimtest::RunResult r = run(c.editor, {}, options);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    // The headless box is written to standard error too, when it can be shown.
    EXPECT_EQ(r.err, c.err + (c.boxes.rfind(box, 0) == 0 ? c.boxes : ""));
    std::string got = messages_of(messages), boxes;
    for (size_t at = 0; at < got.size();) {
      size_t next = got.find("\n[", at);
      std::string entry = got.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
      if (entry.rfind("[title]", 0) != 0) boxes += entry;
      at = next == std::string::npos ? got.size() : next + 1;
    }
    EXPECT_EQ(boxes, c.boxes);
  }
}

// Data missing after the screen came up: the box names the file beside the
// system's line, as standard error does.
TEST_F(DesktopWayIn, MissingDataIsNamedInTheMessageBox) {
  const fs::path prefix = temp / "prefix", data = prefix / "share" / "plimedit";
  fs::create_directories(prefix / "bin");
  fs::create_directories(data);
  fs::copy_file(PLIM_HEADLESS_EXE, prefix / "bin" / "plimedit-headless");
  for (const char* folder : {"boxgfx", "plimgfx"})
    fs::copy(plimtest::source_path(folder), data / folder, fs::copy_options::recursive);
  fs::remove(data / "plimgfx" / "map_x180.pcx");
  const fs::path messages = temp / "messages.txt";
  plimtest::RunResult r = plimtest::run_program(
      (prefix / "bin" / "plimedit-headless").string(),
      {"--no-terminal", "--messages", messages.string(), "--script", script.string(), "--", "../games/SAVE1.SAV"},
      home, 60, {"PLIMEDIT_DATA=", "XDG_DATA_HOME=" + (temp / "nothing").string()});
  EXPECT_EQ(r.status, STATUS_DIALOG_FAILED) << r.err;
  const std::string cant_load = "plimedit: can't load " + (data / "plimgfx" / "map_x180.pcx").string() +
                                ": No such file or directory";
  EXPECT_NE(r.err.find(cant_load + "\n"), std::string::npos) << r.err;
  EXPECT_NE(messages_of(messages).find("[message box] PLIM Save Game Editor\nFile not found or error in file\n" +
                                       cant_load + "\n"),
            std::string::npos)
      << messages_of(messages);
}

// The window's title tells the last write in few words; standard error
// tells the same with the full paths.
TEST_F(DesktopWayIn, TitleTellsTheLastWrite) {
  const fs::path messages = temp / "messages.txt";
  // York's dialog by keyboard, OK; then the first sound extracted.
  plimtest::write_file(script, std::string("idle 3\n") + "key tab\nidle 1\n" + std::string("key enter\nidle 2\nkey enter\nidle 2\n") +
                                   kExtractFirstSound);
  plimtest::RunResult r = run({"--choose", (games / "SAVE1.SAV").string()}, {"HOME=" + temp.path().string()},
                              {"--messages", messages.string()});
  ASSERT_EQ(r.status, STATUS_DONE) << r.err;
  const std::string folder = fs::canonical(games).string();
  const std::string home_folder = fs::canonical(temp.path()).string();
  ASSERT_EQ(folder.rfind(home_folder, 0), 0u);
  const std::string shortened = "~" + folder.substr(home_folder.size());
  std::string got = messages_of(messages);
  std::vector<std::string> lines;
  for (size_t at = 0; at < got.size();) {
    size_t end = got.find('\n', at);
    lines.push_back(got.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 3u) << got;
  EXPECT_EQ(lines[0], "[title] SAVE1.SAV - PLIM Save Game Editor");
  ASSERT_EQ(lines[1].size(), std::string("[title] SAVE1.SAV - saved 12:03").size()) << lines[1];
  EXPECT_EQ(lines[1].substr(0, 26), "[title] SAVE1.SAV - saved ");
  EXPECT_EQ(lines[1][28], ':');
  EXPECT_EQ(lines[2], "[title] SAVE1.SAV - FANFARE.WAV written to " + shortened);
  const std::string when = lines[1].substr(26);
  EXPECT_EQ(r.err, "plimedit: " + folder + "/SAVE1.SAV - saved " + when + "\n" + "plimedit: " + folder +
                       "/SAVE1.SAV - FANFARE.WAV written to " + folder + "\n");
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
