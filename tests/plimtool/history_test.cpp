// Undo and redo across runs and across the two programs: edits made in the
// editor (the headless runner) and by plimtool, taken back and put again with
// Ctrl+Z and Ctrl+Y in later editor runs and with plimtool undo and redo, the
// refusals when the game changed a record since, the history that a new edit
// cuts, a torn journal line, --no-history, a journal that cannot be written,
// a step set aside when its record changed, hostile journals, and plimtool's
// listing of the history. Each test keeps its histories in a
// state folder of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fenwy/fenwy.h"
#include "records/journal.h"
#include "tests/support/bytes.h"
#include "tests/support/look.h"
#include "tests/support/pcx.h"
#include "tests/support/testsupport.h"
#include "tests/support/xserver.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

constexpr uid_t NOBODY = 65534;

// York (territory 8) and Lancelot (knight 1) in the file: York's peasants in
// both copies, Lancelot's gold in his record and in slot 0.
constexpr int YORK = 8;
constexpr size_t YORK_PEASANTS[2] = {240 + 16 * YORK + 4, 640 + 16 * YORK + 4};
constexpr size_t LANCELOT_GOLD[2] = {44 + 28 + 20, 44 + 20};
constexpr int EDITED_PEASANTS = 1234, GAME_PEASANTS = 4321, EDITED_GOLD = 999;

// The main screen and the territory and knight dialogs, as the other tests of
// the dialogs place them.
constexpr int MAP_X = 10, MAP_Y = 31;
constexpr int T_PEASANTS_XY[2] = {140, 100}, T_OK_XY[2] = {130, 154};
constexpr int LANCELOT_XY[2] = {205, 114}, K_GOLD_XY[2] = {130, 72}, K_OK_XY[2] = {130, 166};
constexpr int BODY_XY[2] = {200, 20};   // the main screen's body, where no widget is

// A pixel in York's colour: the middle one of its pixels in reading order.
std::pair<int, int> york_point() {
  static plimtest::PcxPicture map = plimtest::read_pcx(plimtest::source_path("plimgfx/map_x180.pcx"));
  std::vector<std::pair<int, int>> points;
  for (int y = 0; y < map.height; ++y)
    for (int x = 0; x < map.width; ++x)
      if (map.pixels[size_t(y) * map.width + x] == 200 + YORK) points.push_back({MAP_X + x, MAP_Y + y});
  return points.at(points.size() / 2);
}

// What the file holds of the three changes a row makes.
struct Holds {
  bool york = false;   // the editor's edit of York's peasants
  bool gold = false;   // plimtool's edit of Lancelot's gold
  bool game = false;   // the game's own change of York's peasants, over the editor's
};

Bytes expected_save(const Bytes& original, Holds holds) {
  Bytes bytes = original;
  if (holds.york || holds.game)
    for (size_t at : YORK_PEASANTS) plimtest::put_word(bytes, at, holds.game ? GAME_PEASANTS : EDITED_PEASANTS);
  if (holds.gold)
    for (size_t at : LANCELOT_GOLD) plimtest::put_word(bytes, at, EDITED_GOLD);
  return bytes;
}

std::string differences(const Bytes& actual, const Bytes& expected) {
  std::ostringstream out;
  if (actual.size() != expected.size()) out << "length " << actual.size() << " not " << expected.size() << "; ";
  for (size_t i = 0, shown = 0; i < std::min(actual.size(), expected.size()) && shown < 8; ++i)
    if (actual[i] != expected[i]) {
      out << "byte " << i << " is " << int(uint8_t(actual[i])) << " not " << int(uint8_t(expected[i])) << "; ";
      ++shown;
    }
  return out.str();
}

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"boxgfx", "plimgfx"})
      fs::copy(plimtest::source_path(folder), dir / folder, fs::copy_options::recursive);
    original = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
    ASSERT_FALSE(original.empty());
    ASSERT_TRUE(plimtest::write_file(save_path(), original));
  }

  fs::path save_path() const { return dir / "GAME.SAV"; }
  Bytes save() const { return plimtest::read_file(save_path()); }
  std::vector<std::string> env() const { return {"XDG_STATE_HOME=" + (dir / "state").string()}; }
  fs::path journal_folder() const { return dir / "state" / "plimedit"; }
  // The one journal the test's save has, or "" when there is none.
  fs::path journal() const {
    if (!fs::exists(journal_folder())) return {};
    // The state folder holds the editor's recent list beside the journals.
    for (const auto& e : fs::directory_iterator(journal_folder()))
      if (e.path().extension() == ".journal") return e.path();
    return {};
  }

  // Runs the program, as nobody when as_nobody is set and we are root.
  plimtest::RunResult run(const std::string& exe, std::vector<std::string> args, bool as_nobody = false) {
    if (as_nobody && geteuid() == 0) {
      std::string setpriv = plimtest::find_in_path("setpriv");
      if (setpriv.empty()) {
        ADD_FAILURE() << "a root test needs setpriv to run as nobody";
        return {};
      }
      args.insert(args.begin(), {"--reuid=" + std::to_string(NOBODY), "--regid=" + std::to_string(NOBODY),
                                 "--clear-groups", exe});
      return plimtest::run_program(setpriv, args, dir.path(), 60, env());
    }
    return plimtest::run_program(exe, args, dir.path(), 60, env());
  }
  plimtest::RunResult tool(const std::vector<std::string>& args, bool as_nobody = false) {
    return run(PLIMTOOL_EXE, args, as_nobody);
  }
  // The script's steps, then Esc; options go before the save.
  plimtest::RunResult editor(const std::string& steps, std::vector<std::string> options = {},
                             bool as_nobody = false) {
    plimtest::write_file(dir / "script.txt", steps + "key esc\nidle 2\n");
    std::vector<std::string> args = {"--script", (dir / "script.txt").string(), "--"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("GAME.SAV");
    return run(PLIM_HEADLESS_EXE, args, as_nobody);
  }

  static std::string click(int x, int y) {
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\npress\nidle 2\nrelease\nidle 2\n";
  }
  static std::string number(const int xy[2], int value) {
    std::string s = click(xy[0], xy[1]);
    for (int i = 0; i < 7; ++i) s += "key backspace\n";
    return s + "type " + std::to_string(value) + "\nidle 1\nkey enter\nidle 1\n";
  }
  static std::string edit_york() {
    auto [x, y] = york_point();
    return click(x, y) + number(T_PEASANTS_XY, EDITED_PEASANTS) + click(T_OK_XY[0], T_OK_XY[1]);
  }
  static std::string edit_gold() {
    return click(LANCELOT_XY[0], LANCELOT_XY[1]) + number(K_GOLD_XY, EDITED_GOLD) + click(K_OK_XY[0], K_OK_XY[1]);
  }
  // Each key, then a picture of the screen as it leaves the status line.
  std::string keys_with_shots(const std::vector<std::string>& keys) {
    std::string s = "move " + std::to_string(BODY_XY[0]) + " " + std::to_string(BODY_XY[1]) + "\nidle 2\n";
    for (size_t i = 0; i < keys.size(); ++i)
      s += "key " + keys[i] + "\nidle 2\nsnap " + shot(i).string() + "\nidle 1\n";
    return s;
  }
  fs::path shot(size_t i) const { return dir / ("key" + std::to_string(i) + ".png"); }

  ::testing::AssertionResult status_shows(size_t i, const std::string& text) {
    return plimtest::shows_text(plimtest::read_screen(shot(i)), TEXT_INDENT, STATUS_TOP + TEXT_DROP, 318, text);
  }

  plimtest::TempDir dir;
  Bytes original;
};

enum class Act {
  editor_edits_york,       // in the editor, accepted with OK
  tool_sets_gold,          // plimtool set
  editor_keys,             // Ctrl+Z and the like on the main screen of a new editor run
  game_changes_york,       // the game writes the record, behind the history's back
  tool_undoes,
  tool_undoes_skipping,    // plimtool undo --skip
  tool_redoes,
  journal_torn,            // a power cut in the middle of an entry's line
};

struct Step {
  Act act;
  Holds holds;                          // what the file holds afterwards
  std::vector<std::string> keys = {};   // editor_keys
  std::vector<std::string> status = {}; // the status line after each key
  int exit = 0;                         // the program's exit status
  std::vector<std::string> options = {};// before the save: --no-history
};

struct Row {
  const char* name;
  std::vector<Step> steps;
};

const Row rows[] = {
    {"the editor's and plimtool's edits undone in a new run, and redone",
     {{Act::editor_edits_york, {.york = true}},
      {Act::tool_sets_gold, {.york = true, .gold = true}},
      {Act::editor_keys, {}, {"ctrl+z", "ctrl+z"}, {"Undone: Lancelot", "Undone: York"}},
      {Act::editor_keys, {.york = true}, {"ctrl+y"}, {"Redone: York"}},
      {Act::editor_keys, {.york = true, .gold = true}, {"ctrl+shift+z", "ctrl+y"},
       {"Redone: Lancelot", "Nothing to redo"}},
      {Act::tool_undoes, {.york = true}},
      {Act::tool_redoes, {.york = true, .gold = true}}}},
    {"undo refused once the game changed the record",
     {{Act::editor_edits_york, {.york = true}},
      {Act::game_changes_york, {.game = true}},
      {Act::editor_keys, {.game = true}, {"ctrl+z"}, {"Can't undo York - changed since..."}},
      {Act::tool_undoes, {.game = true}, {}, {}, 2}}},
    {"redo refused once the game changed the record",
     {{Act::editor_edits_york, {.york = true}},
      {Act::editor_keys, {}, {"ctrl+z"}, {"Undone: York"}},
      {Act::game_changes_york, {.game = true}},
      {Act::editor_keys, {.game = true}, {"ctrl+y"}, {"Can't redo York - changed since..."}},
      {Act::tool_redoes, {.game = true}, {}, {}, 2}}},
    // The game changed the newest edit's record: that step alone is out of
    // reach, and setting it aside lets the older ones be taken.
    {"a second Ctrl+Z straight after a refusal sets the step aside and undoes the one before",
     {{Act::tool_sets_gold, {.gold = true}},
      {Act::editor_edits_york, {.york = true, .gold = true}},
      {Act::game_changes_york, {.gold = true, .game = true}},
      {Act::editor_keys, {.game = true}, {"ctrl+z", "ctrl+z"},
       {"Can't undo York - changed since...", "Skipped York; Undone: Lancelot"}},
      {Act::editor_keys, {.gold = true, .game = true}, {"ctrl+y", "ctrl+y"}, {"Redone: Lancelot", "Nothing to redo"}}}},
    {"another key between the refusal and Ctrl+Z sets nothing aside",
     {{Act::tool_sets_gold, {.gold = true}},
      {Act::editor_edits_york, {.york = true, .gold = true}},
      {Act::game_changes_york, {.gold = true, .game = true}},
      {Act::editor_keys, {.gold = true, .game = true}, {"ctrl+z", "ctrl+y", "ctrl+z"},
       {"Can't undo York - changed since...", "Nothing to redo", "Can't undo York - changed since..."}}}},
    {"plimtool undo --skip passes the changed record and undoes the one before",
     {{Act::tool_sets_gold, {.gold = true}},
      {Act::editor_edits_york, {.york = true, .gold = true}},
      {Act::game_changes_york, {.gold = true, .game = true}},
      {Act::tool_undoes, {.gold = true, .game = true}, {}, {}, 2},
      {Act::tool_undoes_skipping, {.game = true}},
      {Act::tool_undoes_skipping, {.game = true}, {}, {}, 1},
      {Act::tool_redoes, {.gold = true, .game = true}},
      {Act::tool_redoes, {.gold = true, .game = true}, {}, {}, 1}}},
    {"a new edit after an undo drops what could be redone",
     {{Act::editor_edits_york, {.york = true}},
      {Act::tool_undoes, {}},
      {Act::tool_sets_gold, {.gold = true}},
      {Act::editor_keys, {.gold = true}, {"ctrl+y"}, {"Nothing to redo"}},
      {Act::editor_keys, {}, {"ctrl+z", "ctrl+z"}, {"Undone: Lancelot", "Nothing to undo"}},
      {Act::tool_undoes, {}, {}, {}, 1}}},
    {"a torn last line in the journal is passed over",
     {{Act::editor_edits_york, {.york = true}},
      {Act::tool_sets_gold, {.york = true, .gold = true}},
      {Act::journal_torn, {.york = true, .gold = true}},
      {Act::editor_keys, {}, {"ctrl+z", "ctrl+z", "ctrl+z"}, {"Undone: Lancelot", "Undone: York", "Nothing to undo"}},
      {Act::editor_keys, {.york = true, .gold = true}, {"ctrl+y", "ctrl+y"}, {"Redone: York", "Redone: Lancelot"}}}},
    {"--no-history keeps none and undoes nothing",
     {{Act::editor_edits_york, {.york = true}, {}, {}, 0, {"--no-history"}},
      {Act::tool_sets_gold, {.york = true, .gold = true}, {}, {}, 0, {"--no-history"}},
      {Act::editor_keys, {.york = true, .gold = true}, {"ctrl+z"}, {"No history kept - nothing undone..."}, 0,
       {"--no-history"}},
      {Act::editor_keys, {.york = true, .gold = true}, {"ctrl+z"}, {"Nothing to undo"}},
      {Act::tool_undoes, {.york = true, .gold = true}, {}, {}, 1}}},
};

TEST_F(History, UndoAndRedoAcrossRunsAndProgramsOrRefuseWhenTheSaveChanged) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(plimtest::write_file(save_path(), original));
    fs::remove_all(dir / "state");
    fs::remove(dir / "GAME.SAV.bak");
    for (size_t s = 0; s < row.steps.size(); ++s) {
      const Step& step = row.steps[s];
      SCOPED_TRACE("step " + std::to_string(s + 1));
      plimtest::RunResult r;
      switch (step.act) {
        case Act::editor_edits_york: r = editor(edit_york(), step.options); break;
        case Act::tool_sets_gold: {
          std::vector<std::string> args = {"set", "GAME.SAV", "knight.lancelot.gold=" + std::to_string(EDITED_GOLD)};
          args.insert(args.end(), step.options.begin(), step.options.end());
          r = tool(args);
          break;
        }
        case Act::editor_keys: r = editor(keys_with_shots(step.keys), step.options); break;
        case Act::game_changes_york: {
          Bytes bytes = save();
          for (size_t at : YORK_PEASANTS) plimtest::put_word(bytes, at, GAME_PEASANTS);
          ASSERT_TRUE(plimtest::write_file(save_path(), bytes));
          r.status = 0;
          break;
        }
        case Act::tool_undoes: r = tool({"undo", "GAME.SAV"}); break;
        case Act::tool_undoes_skipping: r = tool({"undo", "--skip", "GAME.SAV"}); break;
        case Act::tool_redoes: r = tool({"redo", "GAME.SAV"}); break;
        case Act::journal_torn: {
          // A whole entry for a write that never happened, but for its end.
          ASSERT_FALSE(journal().empty());
          std::string text = plimtest::read_file(journal());
          size_t last = text.rfind('\n', text.size() - 2);
          std::string line = text.substr(last + 1, text.size() - last - 2);
          std::ofstream(journal(), std::ios::app) << "3" << line.substr(line.find(' '), line.size() - line.find(' ') - 3);
          r.status = 0;
          break;
        }
      }
      EXPECT_EQ(r.status, step.exit) << r.out << r.err;
      EXPECT_EQ(differences(save(), expected_save(original, step.holds)), "");
      for (size_t k = 0; k < step.status.size(); ++k) EXPECT_TRUE(status_shows(k, step.status[k])) << step.keys[k];
      if (std::find(step.options.begin(), step.options.end(), "--no-history") != step.options.end()) {
        EXPECT_TRUE(journal().empty()) << journal();
      }
    }
  }
}

// Undoing both edits in the editor gives back the very bytes the save had.
TEST_F(History, UndoingEveryEditGivesBackTheSaveByteForByte) {
  ASSERT_EQ(editor(edit_york() + edit_gold()).status, 0);
  ASSERT_EQ(tool({"set", "GAME.SAV", "territory.york.owner=Gawain", "knight.gareth.luck=-5"}).status, 0);
  ASSERT_NE(save(), original);
  // The set of two records is one step: two undos take it and the gold.
  ASSERT_EQ(tool({"undo", "GAME.SAV", "2"}).status, 0);
  ASSERT_EQ(editor(keys_with_shots({"ctrl+z", "ctrl+z"})).status, 0);
  EXPECT_TRUE(status_shows(0, "Undone: York"));
  EXPECT_TRUE(status_shows(1, "Nothing to undo"));
  EXPECT_EQ(differences(save(), original), "");
}

// Root writes into any folder, so the read-only state folder is nobody's
// and the programs run as nobody.
TEST_F(History, AJournalThatCannotBeWrittenWritesNothingAndSaysSo) {
  fs::create_directories(journal_folder());
  if (geteuid() == 0) {
    ASSERT_EQ(lchown(dir.path().c_str(), NOBODY, NOBODY), 0);
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      ASSERT_EQ(lchown(e.path().c_str(), NOBODY, NOBODY), 0) << e.path();
  }
  fs::permissions(journal_folder(), fs::perms::owner_read | fs::perms::owner_exec);

  plimtest::RunResult e = editor(edit_york() + "idle 2\nsnap " + shot(0).string() + "\n", {}, true);
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_TRUE(status_shows(0, "Can't keep history - nothing written..."));
  EXPECT_NE(e.err.find("plimedit: can't keep the history: " + journal_folder().string() + "/GAME.SAV-"), std::string::npos)
      << e.err;
  EXPECT_NE(e.err.find("Permission denied"), std::string::npos) << e.err;
  EXPECT_EQ(differences(save(), original), "");

  plimtest::RunResult t = tool({"set", "GAME.SAV", "knight.lancelot.gold=5"}, true);
  EXPECT_EQ(t.status, 2);
  EXPECT_EQ(std::count(t.err.begin(), t.err.end(), '\n'), 1) << t.err;
  EXPECT_NE(t.err.find("Can't keep history - nothing written..."), std::string::npos) << t.err;
  EXPECT_NE(t.err.find("Permission denied"), std::string::npos) << t.err;
  EXPECT_EQ(differences(save(), original), "");
  fs::permissions(journal_folder(), fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(journal_folder()));
}

TEST_F(History, ListsTheEntriesNewestFirstByFieldNameAndClears) {
  ASSERT_EQ(editor(edit_york()).status, 0);
  ASSERT_EQ(tool({"set", "GAME.SAV", "knight.lancelot.gold=999", "knight.lancelot.luck=3"}).status, 0);
  ASSERT_EQ(tool({"undo", "GAME.SAV"}).status, 0);

  plimtest::RunResult h = tool({"history", "GAME.SAV"});
  ASSERT_EQ(h.status, 0) << h.err;
  // "#SEQ TIME PROGRAM WHAT RECORD", then each field changed, old -> new.
  std::vector<std::string> lines;
  std::istringstream in(h.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 8u) << h.out;
  auto head = [](const std::string& line) {   // the line without its time
    std::istringstream words(line);
    std::string seq, time, rest;
    words >> seq >> time;
    std::getline(words, rest);
    return seq + rest;
  };
  EXPECT_EQ(head(lines[0]), "#3 plimtool undo of #2 knight.lancelot");
  EXPECT_EQ(lines[1], "  knight.lancelot.luck: 3 -> " + std::to_string(plimtest::word_at(original, 44 + 18)));
  EXPECT_EQ(lines[2], "  knight.lancelot.gold: 999 -> " + std::to_string(plimtest::word_at(original, LANCELOT_GOLD[0])));
  // The edits the next redo and the next undo take are marked so.
  EXPECT_EQ(head(lines[3]), "#2 plimtool edit knight.lancelot  [next redo]");
  EXPECT_EQ(head(lines[6]), "#1 plimedit edit territory.york  [next undo]");
  EXPECT_EQ(lines[7], "  territory.york.peasants: " + std::to_string(plimtest::word_at(original, YORK_PEASANTS[0])) +
                          " -> " + std::to_string(EDITED_PEASANTS));

  plimtest::RunResult j = tool({"history", "GAME.SAV", "--json"});
  ASSERT_EQ(j.status, 0) << j.err;
  for (const char* part : {"\"action\": \"undo\"", "\"of\": 2", "\"name\": \"Lancelot\"", "\"mark\": \"next undo\"",
                           "\"path\": \"territory.york.peasants\"", "\"new\": 1234", "\"program\": \"plimedit\""})
    EXPECT_NE(j.out.find(part), std::string::npos) << part << "\n" << j.out;

  ASSERT_EQ(tool({"history", "GAME.SAV", "--clear"}).status, 0);
  EXPECT_TRUE(journal().empty());
  EXPECT_EQ(tool({"undo", "GAME.SAV"}).status, 1);
  EXPECT_EQ(tool({"history", "GAME.SAV"}).out.find("GAME.SAV: no history"), 0u);

  // Owners by name in the JSON too, as show and diff give them.
  ASSERT_EQ(tool({"set", "GAME.SAV", "territory.york.owner=Gawain"}).status, 0);
  j = tool({"history", "GAME.SAV", "--json"});
  ASSERT_EQ(j.status, 0) << j.err;
  EXPECT_NE(j.out.find("\"new\": \"gawain\""), std::string::npos) << j.out;
}

// A journal or state folder that is no file of ours, or a journal whose
// numbers ran out: each command says so in one line naming the path and what
// stands there, at once, and the save keeps every byte.
TEST_F(History, AHostileJournalOrStateFolderIsRefusedInOneLineAndNothingIsWritten) {
  ASSERT_EQ(tool({"set", "GAME.SAV", "territory.york.peasants=" + std::to_string(EDITED_PEASANTS)}).status, 0);
  const fs::path journal_file = journal();
  ASSERT_FALSE(journal_file.empty());
  const std::string good = plimtest::read_file(journal_file);
  // The same entry, numbered as high as a number goes.
  std::string last_number;
  {
    std::vector<JournalEntry> entries;
    ASSERT_EQ(journal_read(journal_file, &entries), JOURNAL_OK);
    ASSERT_EQ(entries.size(), 1u);
    entries[0].seq = UINT64_MAX;
    ASSERT_EQ(journal_format_line(entries[0], &last_number), JOURNAL_OK);
    last_number = journal_header_line() + last_number + journal_format_mark(UINT64_MAX, JOURNAL_DONE);
  }
  const fs::path folder = journal_folder();
  auto replace = [](const fs::path& path) { fs::remove_all(path); };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    fs::path named;          // the path the line names
    std::string found;       // what it says stands there
    int history_status = 2;  // a journal that is read whole lists
  } cases[] = {
      {"a FIFO", [&] { replace(journal_file); ASSERT_EQ(mkfifo(journal_file.c_str(), 0600), 0); }, journal_file,
       "is a FIFO, not a file"},
      {"a link to /dev/zero", [&] { replace(journal_file), fs::create_symlink("/dev/zero", journal_file); },
       journal_file, "is a device, not a file"},
      {"a link to /dev/full", [&] { replace(journal_file), fs::create_symlink("/dev/full", journal_file); },
       journal_file, "is a device, not a file"},
      {"a folder", [&] { replace(journal_file), fs::create_directory(journal_file); }, journal_file,
       "is a folder, not a file"},
      {"a 100 MB journal",
       [&] {
         replace(journal_file);
         std::ofstream(journal_file) << good;
         fs::resize_file(journal_file, 100u << 20);
       },
       journal_file, "larger than 67108864 bytes"},
      {"a line of 100 KB", [&] { plimtest::write_file(journal_file, good + std::string(100u << 10, 'x') + "\n"); },
       journal_file, "a line longer than 65536 bytes"},
      {"numbers that ran out", [&] { plimtest::write_file(journal_file, last_number); }, journal_file,
       "full: its entry numbers ran out", 0},
      {"a FIFO for the state folder", [&] { replace(folder); ASSERT_EQ(mkfifo(folder.c_str(), 0600), 0); }, folder,
       "history folder is a FIFO, not a folder"},
      {"a link to /dev/null for the state folder", [&] { replace(folder), fs::create_symlink("/dev/null", folder); },
       folder, "history folder is a device, not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    replace(folder);
    fs::create_directories(folder);
    plimtest::write_file(journal_file, good);
    c.arrange();
    const Bytes before = save();
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"history", "GAME.SAV"}, {"undo", "GAME.SAV"}, {"redo", "GAME.SAV"},
          {"set", "GAME.SAV", "territory.york.peasants=7"}}) {
      SCOPED_TRACE(command[0]);
      auto start = std::chrono::steady_clock::now();
      plimtest::RunResult r = tool(command);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
      if (command[0] == "history" && c.history_status == 0) {
        EXPECT_EQ(r.status, 0) << r.err;
        continue;
      }
      // redo has nothing to take where the journal can be read.
      if (command[0] == "redo" && c.history_status == 0) {
        EXPECT_EQ(r.status, 1) << r.err;
        continue;
      }
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find(c.named.string() + ": the history "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.found), std::string::npos) << r.err;
      EXPECT_EQ(differences(save(), before), "");
    }
  }
  replace(folder);
}

// N that is no number of steps: one short line, and nothing is undone.
TEST_F(History, AStepCountThatIsNoNumberOfStepsIsOneShortLine) {
  ASSERT_EQ(tool({"set", "GAME.SAV", "knight.lancelot.gold=5"}).status, 0);
  const Bytes edited = save();
  for (const char* n : {"0", "-1", "x", "2.5", "", "99999999999999999999"}) {
    SCOPED_TRACE(n);
    for (const char* command : {"undo", "redo"}) {
      plimtest::RunResult r = tool({command, "GAME.SAV", n});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_LT(r.err.size(), 100u) << r.err;
      EXPECT_EQ(save(), edited);
    }
  }
}

// Twenty runs of plimtool at once (sets of several records, undos and
// redos) beside the editor pressing Ctrl+Z and Ctrl+Y and making an edit:
// every step is chosen and written under the save's lock, so the history
// matches the file throughout, and undoing everything gives back the very
// bytes the save had.
TEST_F(History, TwentyRunsAtOnceBesideTheEditorThenUndoingEverythingGivesBackTheSave) {
  constexpr int RUNS = 20;
  std::vector<std::vector<std::string>> commands;
  for (int i = 0; i < RUNS; ++i) {
    switch (i % 4) {
      case 0:
      case 1:
        commands.push_back({"set", "GAME.SAV", "territory.york.peasants=" + std::to_string(100 + i),
                            "knight.lancelot.gold=" + std::to_string(200 + i)});
        break;
      case 2: commands.push_back({"undo", "GAME.SAV"}); break;
      case 3: commands.push_back({"redo", "GAME.SAV"}); break;
    }
  }
  std::vector<plimtest::RunResult> results(RUNS + 1);
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    results[RUNS] = editor(keys_with_shots({"ctrl+z", "ctrl+y", "ctrl+z"}) + edit_york() +
                           keys_with_shots({"ctrl+z", "ctrl+y"}));
  });
  for (int i = 0; i < RUNS; ++i) threads.emplace_back([&, i] { results[i] = tool(commands[i]); });
  for (std::thread& t : threads) t.join();
  for (const plimtest::RunResult& r : results) {
    EXPECT_FALSE(r.timed_out);
    // A set whose record another run changed between its read and its write
    // is refused, as is a step with nothing to take: never a crash.
    EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << r.status << r.err;
    EXPECT_EQ(r.err.find("changed since"), std::string::npos) << r.err;
  }

  // The runs may leave nothing done (their undos can take back every set
  // that landed), so the end is "nothing to undo" or "nothing more to undo".
  plimtest::RunResult undone = tool({"undo", "GAME.SAV", "1000"});
  EXPECT_EQ(undone.status, 1) << undone.err;
  EXPECT_NE(undone.err.find("to undo"), std::string::npos) << undone.err;
  EXPECT_EQ(differences(save(), original), "");
}

}  // namespace
