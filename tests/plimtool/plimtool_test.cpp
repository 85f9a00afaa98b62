// plimtool run as a user runs it, on copies of saves in a fresh folder. Its
// edits are compared byte for byte with the same edits made in the dialogs by
// the headless runner on another copy; its JSON dump goes back through apply
// unchanged; diff, check, restore, and the bad inputs that must each end with
// their exit status, one line on standard error and no byte changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/bytes.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

using plimtest::differences;
using plimtest::distinct_bytes;
using plimtest::put_word;

// Distinct bytes wherever no check looks, plausible owners and locations
// where one does. The territories' second copies and knight 1's own +10 and
// attributes differ from what a save makes of them, so that every quirk of
// the record writes shows.
Bytes mixed_save() {
  Bytes bytes = distinct_bytes(1024);
  for (int t = 0; t < 18; ++t) put_word(bytes, 240 + 16 * size_t(t) + 2, t % 6 - 1);
  put_word(bytes, 44 + 8, 3);   // knight 1's home castle, from slot 0
  for (int n = 1; n <= 5; ++n) {
    size_t at = 44 + 28 * size_t(n);
    put_word(bytes, at + 10, 2 * n);
    put_word(bytes, at + 22, 3 * n);
  }
  return bytes;
}

// ---- The dialogs, as a script for the headless runner ---------------------------------

// A pixel of the territory's own colour on the main screen's map.
constexpr int TERRITORY_0_XY[2] = {78, 73}, TERRITORY_17_XY[2] = {52, 213};
constexpr int PORTRAIT_XY[5][2] = {{185, 94}, {235, 94}, {160, 154}, {210, 154}, {260, 154}};

// The territory dialog stands at (47, 64) - (271, 163), the knight dialog at
// (67, 51) - (251, 175).
constexpr int T_OWNER_X = 166, T_OWNER_UP_Y = 81, T_OWNER_DOWN_Y = 88;
constexpr int T_LEFT_X = 140, T_PEASANTS_Y = 100, T_CASTLE_Y = 115;
constexpr int T_RIGHT_X = 245, T_KNIGHTS_Y = 85, T_FOOTMEN_Y = 100, T_BOWMEN_Y = 115, T_CATAPULTS_Y = 130;
constexpr int T_OK_X = 130, T_OK_Y = 154;
constexpr int K_LEFT_X = 130, K_GOLD_Y = 72, K_STRENGTH_Y = 87, K_CHARISMA_Y = 102, K_HONOR_Y = 117,
              K_LUCK_Y = 132;
constexpr int K_RIGHT_X = 225, K_KNIGHTS_Y = 87, K_FOOTMEN_Y = 102, K_BOWMEN_Y = 117, K_CATAPULTS_Y = 132;
constexpr int K_LOCATION_X = 241, K_LOCATION_UP_Y = 68, K_LOCATION_DOWN_Y = 75;
constexpr int K_OK_X = 130, K_OK_Y = 166;

struct Script {
  std::ostringstream text;
  void move(int x, int y) { text << "move " << x << " " << y << "\n"; }
  // The button is held a few frames, as a hand does.
  void click(int x, int y) {
    move(x, y);
    text << "press\nidle 2\nrelease\nidle 2\n";
  }
  void clicks(int x, int y, int times) {
    for (int i = 0; i < times; ++i) click(x, y);
  }
  void number(int x, int y, const std::string& value) {
    click(x, y);
    for (int i = 0; i < 7; ++i) text << "key backspace\n";
    text << "type " << value << "\nidle 1\nkey enter\nidle 1\n";
  }
  void open_knight(int n) { click(PORTRAIT_XY[n - 1][0] + 20, PORTRAIT_XY[n - 1][1] + 20); }
};

// One edit made both ways: the dialog steps, then OK, and plimtool's
// assignments. A row whose status is not 0 is refused by plimtool and has no
// dialog steps: the file must stay as it was.
struct EditRow {
  const char* what;
  void (*dialog)(Script&);
  std::vector<std::string> assignments;
  int status;
};

const EditRow edit_rows[] = {
    {"territory 0: owner by name, peasants and castle at the 16-bit limits",
     [](Script& s) {
       s.click(TERRITORY_0_XY[0], TERRITORY_0_XY[1]);
       s.clicks(T_OWNER_X, T_OWNER_DOWN_Y, 5);   // None .. Gawain
       s.number(T_LEFT_X, T_PEASANTS_Y, "32767");
       s.number(T_LEFT_X, T_CASTLE_Y, "32768");  // a number box wraps it
       s.click(T_OK_X, T_OK_Y);
     },
     {"territory.bennevis.owner=Gawain", "territory.0.peasants=32767", "territory.0.castle_strength=-32768"},
     0},
    {"territory 17: owner by number, the army",
     [](Script& s) {
       s.click(TERRITORY_17_XY[0], TERRITORY_17_XY[1]);
       s.clicks(T_OWNER_X, T_OWNER_UP_Y, 5);     // Gawain .. None
       s.number(T_RIGHT_X, T_KNIGHTS_Y, "-7");
       s.number(T_RIGHT_X, T_FOOTMEN_Y, "0");
       s.number(T_RIGHT_X, T_BOWMEN_Y, "65535");
       s.number(T_RIGHT_X, T_CATAPULTS_Y, "12");
       s.click(T_OK_X, T_OK_Y);
     },
     {"territory.17.owner=-1", "territory.darthmouth.knights=-7", "territory.17.footmen=0",
      "territory.17.bowmen=-1", "territory.17.catapults=12"},
     0},
    {"knight 1: slot 0 takes part",
     [](Script& s) {
       s.open_knight(1);
       s.number(K_LEFT_X, K_GOLD_Y, "500");
       s.number(K_LEFT_X, K_STRENGTH_Y, "21");
       s.number(K_LEFT_X, K_CHARISMA_Y, "-22");
       s.number(K_LEFT_X, K_HONOR_Y, "23");
       s.number(K_LEFT_X, K_LUCK_Y, "32767");
       s.number(K_RIGHT_X, K_KNIGHTS_Y, "3");
       s.clicks(K_LOCATION_X, K_LOCATION_DOWN_Y, 2);   // 3 .. 5
       s.click(K_OK_X, K_OK_Y);
     },
     {"knight.1.gold=500", "knight.lancelot.strength=21", "knight.1.charisma=-22", "knight.1.honor=23",
      "knight.1.luck=32767", "knight.1.knights=3", "knight.1.army_location=5"},
     0},
    {"knight 5: army, location by name, the lowest word",
     [](Script& s) {
       s.open_knight(5);
       s.number(K_RIGHT_X, K_FOOTMEN_Y, "32768");
       s.number(K_RIGHT_X, K_BOWMEN_Y, "1");
       s.number(K_RIGHT_X, K_CATAPULTS_Y, "-1");
       s.clicks(K_LOCATION_X, K_LOCATION_UP_Y, 15);    // 15 .. 0
       s.click(K_OK_X, K_OK_Y);
     },
     {"knight.Gawain.footmen=-32768", "knight.5.bowmen=1", "knight.5.catapults=-1",
      "knight.5.army_location=Ben Nevis"},
     0},
    {"a number beyond 16 bits", nullptr, {"knight.1.gold=40000"}, 1},
    {"a number below 16 bits", nullptr, {"territory.0.peasants=-32769"}, 1},
    {"an owner out of range", nullptr, {"territory.3.owner=5"}, 1},
    {"an army location out of range", nullptr, {"knight.2.army_location=18"}, 1},
    {"the home castle, which no dialog edits", nullptr, {"knight.2.home_castle=1"}, 1},
    {"the home castle even at its own value: set takes only what a dialog edits", nullptr,
     {"knight.2.home_castle=4"}, 1},
    {"a good edit beside a refused one writes neither", nullptr,
     {"knight.3.gold=7", "knight.3.luck=x"}, 1},
};

class Tool : public ::testing::Test {
 protected:
  fs::path at(const std::string& name) const { return dir / name; }
  void put(const std::string& name, const Bytes& bytes) { ASSERT_TRUE(plimtest::write_file(at(name), bytes)); }
  Bytes bytes_of(const std::string& name) const { return plimtest::read_file(at(name)); }

  plimtest::RunResult tool(const std::vector<std::string>& args) {
    return plimtest::run_program(PLIMTOOL_EXE, args, dir.path());
  }
  plimtest::RunResult editor(const std::string& save, const std::string& script) {
    for (const char* folder : {"boxgfx", "plimgfx"})
      if (!fs::exists(at(folder))) fs::copy(plimtest::source_path(folder), at(folder), fs::copy_options::recursive);
    plimtest::write_file(at("script.txt"), script + "key esc\nidle 2\n");
    return plimtest::run_program(PLIM_HEADLESS_EXE, {"--script", at("script.txt").string(), "--", save},
                                 dir.path());
  }

  plimtest::TempDir dir;
};

TEST_F(Tool, EachEditWritesWhatTheDialogsOkWrites) {
  const Bytes original = mixed_save();
  for (const EditRow& row : edit_rows) {
    SCOPED_TRACE(row.what);
    put("CLI.SAV", original);
    put("GUI.SAV", original);
    std::vector<std::string> args{"set", "CLI.SAV"};
    args.insert(args.end(), row.assignments.begin(), row.assignments.end());
    args.push_back("--no-backup");
    plimtest::RunResult r = tool(args);
    EXPECT_EQ(r.status, row.status) << r.err;
    if (row.status != 0) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(differences(bytes_of("CLI.SAV"), original), "");
      continue;
    }
    Script script;
    row.dialog(script);
    plimtest::RunResult g = editor("GUI.SAV", script.text.str());
    ASSERT_EQ(g.status, 0) << g.err;
    ASSERT_NE(bytes_of("GUI.SAV"), original) << "the dialogs changed nothing";
    EXPECT_EQ(differences(bytes_of("CLI.SAV"), bytes_of("GUI.SAV")), "");
  }
}

TEST_F(Tool, ShowJsonGoesBackThroughApplyUnchanged) {
  struct Case {
    const char* what;
    Bytes save;
    std::vector<std::string> flags;
  } cases[] = {
      {"the sample save", plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV")), {}},
      // Owners and locations out of range: only --force lets apply at it.
      {"distinct bytes", distinct_bytes(1024), {"--force"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("GAME.SAV", c.save);
    plimtest::RunResult shown = tool({"show", "GAME.SAV", "--json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    ASSERT_TRUE(plimtest::write_file(at("dump.json"), shown.out));
    std::vector<std::string> args{"apply", "GAME.SAV", "dump.json"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    plimtest::RunResult applied = tool(args);
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.out, "GAME.SAV: nothing to change\n");
    EXPECT_EQ(differences(bytes_of("GAME.SAV"), c.save), "");
    EXPECT_FALSE(fs::exists(at("GAME.SAV.bak"))) << "a run that changes nothing needs no backup";
  }
}

TEST_F(Tool, JsonShapeNamesEveryRecordAndField) {
  put("GAME.SAV", plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV")));
  plimtest::RunResult r = tool({"show", "GAME.SAV", "--json"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("{\n  \"version\": 1,\n  \"territories\": [\n    {\n      \"index\": 0,\n"
                        "      \"name\": \"Ben Nevis\",\n      \"owner\": \"none\",\n      \"peasants\": 640,", 0),
            0u)
      << r.out.substr(0, 300);
  EXPECT_NE(r.out.find("\"index\": 5,\n      \"name\": \"Gawain\",\n      \"knights\": 14,"), std::string::npos);
  // An army's place by its territory's name, as an owner is named.
  EXPECT_NE(r.out.find("\"army_location\": \"kendal\"\n"), std::string::npos);
}

TEST_F(Tool, PartialApplyChangesOnlyWhatItNamesAsSetDoes) {
  const Bytes original = mixed_save();
  put("A.SAV", original);
  put("B.SAV", original);
  ASSERT_TRUE(plimtest::write_file(at("edit.json"),
                                   R"({"knights": [{"name": "gawain", "gold": 500}],
                                       "territories": [{"index": 8, "owner": "Tristram"}]})"));
  plimtest::RunResult dry = tool({"apply", "A.SAV", "edit.json", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, "would write territory.york.owner: parzifal -> tristram\nwould write knight.gawain.gold: " +
                         std::to_string(int16_t(uint16_t(uint8_t(original[204]) | uint8_t(original[205]) << 8))) +
                         " -> 500\nA.SAV: would write 2 fields; nothing written (--dry-run)\n");
  EXPECT_EQ(differences(bytes_of("A.SAV"), original), "");
  EXPECT_FALSE(fs::exists(at("A.SAV.bak")));

  EXPECT_EQ(tool({"apply", "A.SAV", "edit.json"}).status, 0);
  EXPECT_EQ(tool({"set", "B.SAV", "knight.5.gold=500", "territory.york.owner=3"}).status, 0);
  EXPECT_EQ(differences(bytes_of("A.SAV"), bytes_of("B.SAV")), "");
  EXPECT_EQ(differences(bytes_of("A.SAV.bak"), original), "") << "the backup holds the file as it was";

  // Every knight 500 gold, in one run.
  put("C.SAV", original);
  std::vector<std::string> args{"set", "C.SAV"};
  for (int n = 1; n <= 5; ++n) args.push_back("knight." + std::to_string(n) + ".gold=500");
  ASSERT_EQ(tool(args).status, 0);
  for (int n = 1; n <= 5; ++n) {
    plimtest::RunResult g = tool({"get", "C.SAV", "knight." + std::to_string(n) + ".gold"});
    EXPECT_EQ(g.out, "500\n") << n;
  }
}

TEST_F(Tool, DiffListsTheFieldsThatDifferAndOtherBytesAsRanges) {
  const Bytes sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  put("GAME.SAV", sample);
  plimtest::RunResult same = tool({"diff", "GAME.SAV", "GAME.SAV"});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "GAME.SAV and GAME.SAV: the same\n");
  EXPECT_EQ(same.err, "");

  ASSERT_EQ(tool({"set", "GAME.SAV", "territory.york.peasants=2500"}).status, 0);
  plimtest::RunResult one = tool({"diff", "GAME.SAV.bak", "GAME.SAV"});
  EXPECT_EQ(one.status, 1);
  // The second copy of York is rewritten with the same bytes: the same edit,
  // not told again.
  EXPECT_EQ(one.out, "territory.york.peasants: 2210 -> 2500\n");

  Bytes other = sample;
  other[10] = char(other[10] ^ 1);
  other[11] = char(other[11] ^ 1);
  other[288] = char(other[288] ^ 1);   // territory 3's first word, never shown
  other += "tail";
  put("OTHER.SAV", other);
  put("SAMPLE.SAV", sample);
  plimtest::RunResult bytes = tool({"diff", "SAMPLE.SAV", "OTHER.SAV"});
  EXPECT_EQ(bytes.status, 1);
  // Only the first copy of territory 3 changed, so its second copy is left
  // disagreeing, which is told as well.
  EXPECT_EQ(bytes.out, "territory.norham: second copy differs from the first\n"
                       "bytes 10..11 (before the records): differ\n"
                       "territory.norham: record bytes 0..0 (not interpreted): differ\n"
                       "length: 1024 -> 1028\n");
  plimtest::RunResult json = tool({"diff", "SAMPLE.SAV", "OTHER.SAV", "--json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("\"same\": false"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"first\": 288"), std::string::npos) << json.out;
}

TEST_F(Tool, CheckNamesEachReasonAFileIsUnlikelyASave) {
  Bytes save = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  put("GOOD.SAV", save);
  plimtest::RunResult good = tool({"check", "GOOD.SAV"});
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out, "GOOD.SAV: looks like a save\n");

  put_word(save, 240 + 16 * 2 + 2, 5);     // territory 2's owner, in both copies
  put_word(save, 640 + 16 * 2 + 2, 5);
  put_word(save, 44 + 28 * 3 + 22, 18);    // knight 3's army location
  put_word(save, 44 + 28 * 4 + 10, -1);    // knight 4's home castle
  save[640 + 16 * 9] = char(save[640 + 16 * 9] ^ 1);  // territory 9's second copy
  put("BAD.SAV", save);
  plimtest::RunResult bad = tool({"check", "BAD.SAV"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "BAD.SAV: territory.greenock.owner is 5, outside -1..4\n"
                     "BAD.SAV: knight.gareth.army_location is 18, outside 0..17\n"
                     "BAD.SAV: knight.tristram.home_castle is -1, outside 0..17\n"
                     "BAD.SAV: the two copies of territory chester differ\n");

  put("SHORT.SAV", save.substr(0, 927));
  plimtest::RunResult short_one = tool({"check", "SHORT.SAV"});
  EXPECT_EQ(short_one.status, 1);
  EXPECT_EQ(short_one.out.rfind("SHORT.SAV: 927 bytes, too short for the records (928 needed)\n", 0), 0u)
      << short_one.out;

  // Differing copies alone are told, and the write goes ahead.
  save = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  save[640] = char(save[640] ^ 1);
  put("COPY.SAV", save);
  plimtest::RunResult note = tool({"set", "COPY.SAV", "territory.0.peasants=1"});
  EXPECT_EQ(note.status, 0);
  EXPECT_NE(note.err.find("note: the two copies of territory bennevis differ"), std::string::npos) << note.err;
}

TEST_F(Tool, RestoreSwapsTheBackupAndTheSaveSoASecondUndoesIt) {
  const Bytes sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  put("GAME.SAV", sample);
  ASSERT_EQ(tool({"set", "GAME.SAV", "knight.2.gold=1", "--no-backup"}).status, 0);
  EXPECT_FALSE(fs::exists(at("GAME.SAV.bak")));
  plimtest::RunResult none = tool({"restore", "GAME.SAV"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(std::count(none.err.begin(), none.err.end(), '\n'), 1) << none.err;

  put("GAME.SAV", sample);
  ASSERT_EQ(tool({"set", "GAME.SAV", "knight.2.gold=1"}).status, 0);
  const Bytes edited = bytes_of("GAME.SAV");
  ASSERT_NE(edited, sample);
  plimtest::RunResult first = tool({"restore", "GAME.SAV"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "GAME.SAV: restored from GAME.SAV.bak; GAME.SAV.bak now holds the save as it was\n");
  EXPECT_EQ(differences(bytes_of("GAME.SAV"), sample), "");
  EXPECT_EQ(differences(bytes_of("GAME.SAV.bak"), edited), "") << "the save as it was is kept";
  EXPECT_EQ(tool({"restore", "GAME.SAV"}).status, 0);
  EXPECT_EQ(differences(bytes_of("GAME.SAV"), edited), "") << "a second restore undoes the first";
  EXPECT_EQ(differences(bytes_of("GAME.SAV.bak"), sample), "");

  // A save reached through a link is restored where the link leads, as set
  // writes through it; the link stays a link.
  fs::create_symlink("GAME.SAV", at("LINK.SAV"));
  put("LINK.SAV.bak", sample);
  plimtest::RunResult link = tool({"restore", "LINK.SAV"});
  EXPECT_EQ(link.status, 0) << link.err;
  EXPECT_TRUE(fs::is_symlink(at("LINK.SAV")));
  EXPECT_EQ(differences(bytes_of("GAME.SAV"), sample), "");
  EXPECT_EQ(differences(bytes_of("LINK.SAV.bak"), edited), "");

  // With no save at all, the backup is copied into its place and stays.
  put("GONE.SAV.bak", sample);
  EXPECT_EQ(tool({"restore", "GONE.SAV"}).status, 0);
  EXPECT_EQ(differences(bytes_of("GONE.SAV"), sample), "");
  EXPECT_EQ(differences(bytes_of("GONE.SAV.bak"), sample), "");
}

// Each backup or save restore refuses: status 2, one line naming the file and
// why, and neither file changed; --force takes only what it names.
TEST_F(Tool, RestoreRefusesABackupOrSaveItCannotTrust) {
  const Bytes sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  const Bytes edited = [&] {
    Bytes b = sample;
    b[200] = char(b[200] ^ 1);
    return b;
  }();
  put("SECRET", "root only\n");
  ::chmod(at("SECRET").c_str(), 0600);
  struct Case {
    const char* what;
    void (*plant)(const fs::path& dir);
    const char* says;
    bool forced_restores;   // with --force the restore goes ahead
  };
  const Case cases[] = {
      {"a backup that is a link", [](const fs::path& d) { fs::create_symlink(d / "SECRET", d / "GAME.SAV.bak"); },
       "GAME.SAV.bak: is a symbolic link", false},
      {"a backup that is a folder", [](const fs::path& d) { fs::create_directory(d / "GAME.SAV.bak"); },
       "GAME.SAV.bak: cannot be read", false},
      {"an empty backup", [](const fs::path& d) { plimtest::write_file(d / "GAME.SAV.bak", ""); },
       "GAME.SAV.bak: does not look like a save game (0 bytes", true},
      {"a save with another hard link",
       [](const fs::path& d) {
         plimtest::write_file(d / "GAME.SAV.bak", plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV")));
         fs::create_hard_link(d / "GAME.SAV", d / "OTHER.SAV");
       },
       "GAME.SAV: has 1 other hard link(s)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"GAME.SAV.bak", "OTHER.SAV"}) fs::remove_all(at(name));
    put("GAME.SAV", edited);
    c.plant(dir.path());
    const Bytes backup = fs::is_regular_file(at("GAME.SAV.bak")) ? bytes_of("GAME.SAV.bak") : "";
    plimtest::RunResult r = tool({"restore", "GAME.SAV"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(differences(bytes_of("GAME.SAV"), edited), "");
    if (fs::is_regular_file(at("GAME.SAV.bak"))) {
      EXPECT_EQ(differences(bytes_of("GAME.SAV.bak"), backup), "");
    }
    plimtest::RunResult forced = tool({"restore", "GAME.SAV", "--force"});
    EXPECT_EQ(forced.status, c.forced_restores ? 0 : 2) << forced.err;
    EXPECT_EQ(differences(bytes_of("GAME.SAV"), c.forced_restores ? backup : edited), "");
  }
  EXPECT_EQ(bytes_of("SECRET"), "root only\n");
}

// A signal while restore writes (with no save to swap, the backup is copied
// into its place): the copy is finished whole, and the line says what the
// save holds.
TEST_F(Tool, ASignalDuringRestoreSaysWhatTheSaveHolds) {
  const Bytes sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  put("GAME.SAV.bak", sample);
  plimtest::RunResult r = tool({"--write-fault", "write:1:sigterm", "restore", "GAME.SAV"});
  EXPECT_EQ(r.status, 143);
  EXPECT_EQ(r.err, "plimtool: interrupted: GAME.SAV: restored; it holds what GAME.SAV.bak holds\n");
  EXPECT_EQ(differences(bytes_of("GAME.SAV"), sample), "");
}

// Under a file size limit below a territory's second copy (ulimit -f 1: 512
// bytes) that write fails: the tool says so, and the territory keeps both
// copies as they were instead of being left with one changed.
TEST_F(Tool, FileSizeLimitFailsTheWriteInsteadOfEndingTheTool) {
  const Bytes sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  put("GAME.SAV", sample);
  plimtest::RunResult r = plimtest::run_program(
      "/bin/sh", {"-c", "ulimit -f 1; exec \"$0\" \"$@\"", PLIMTOOL_EXE, "set", "--no-backup", "GAME.SAV",
                  "territory.york.peasants=5"}, dir.path());
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("could not be written"), std::string::npos) << r.err;
  EXPECT_EQ(differences(bytes_of("GAME.SAV"), sample), "");
}

// Every write past byte 6 failing (--write-fault bytes:6:eio, without the
// backup, whose writes would come first): Ben Nevis's first copy takes six
// bytes and cannot be put back. When those six hold the change, the record is
// left mixed and the line says so, naming it and the backup; when they do
// not, the file reads back as it was and the write is only lost.
TEST_F(Tool, APutBackThatFailsTooIsCalledDamage) {
  const Bytes sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  struct Case {
    const char* assignment;
    bool damaged;
  } cases[] = {{"territory.0.peasants=1", true}, {"territory.0.knights=77", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    put("GAME.SAV", sample);
    plimtest::RunResult r = tool({"--write-fault", "bytes:6:eio", "set", "--no-backup", "GAME.SAV", c.assignment});
    EXPECT_EQ(r.status, 2) << r.err;
    if (c.damaged) {
      EXPECT_EQ(r.err,
                "plimtool: GAME.SAV: territory bennevis may be damaged: a write failed part of the way and putting "
                "the record back failed too; restore the save from its backup GAME.SAV.bak\n");
      Bytes half = sample;
      put_word(half, 240 + 4, 1);   // the six bytes that went down
      EXPECT_EQ(differences(bytes_of("GAME.SAV"), half), "");
    } else {
      EXPECT_NE(r.err.find("territory bennevis could not be written: Error writing save file"), std::string::npos)
          << r.err;
      EXPECT_EQ(differences(bytes_of("GAME.SAV"), sample), "");
    }
  }
}

// A signal at a chosen write (the file layer's hook, which the tool takes as
// --write-fault): the edits are one transaction, which is finished whole once
// begun, every record of it; the run says so and ends with 128 + the signal.
TEST_F(Tool, ASignalFinishesTheWholeWriteOnceItHasBegun) {
  const Bytes sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  const std::vector<std::string> edits{"territory.0.peasants=1", "territory.tain.peasants=2", "knight.1.gold=5"};
  struct Case {
    const char* fault;
    bool backup;
    int status;
  };
  // Territory 0 takes writes 1 and 2, Tain 3 and 4, slot 0 and knight 1 5 and
  // 6; with the backup, its copy is write 1.
  const Case cases[] = {{"write:1:sigint", false, 130},
                        {"write:4:sigterm", false, 143},
                        {"write:6:sighup", false, 129},
                        {"write:1:sigint", true, 130}};
  put("WANT.SAV", sample);
  std::vector<std::string> want{"set", "WANT.SAV", "--no-backup"};
  want.insert(want.end(), edits.begin(), edits.end());
  ASSERT_EQ(tool(want).status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + (c.backup ? " with the backup" : ""));
    put("GAME.SAV", sample);
    fs::remove(at("GAME.SAV.bak"));
    std::vector<std::string> args{"--write-fault", c.fault, "set", "GAME.SAV"};
    args.insert(args.end(), edits.begin(), edits.end());
    if (!c.backup) args.push_back("--no-backup");
    plimtest::RunResult r = tool(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "plimtool: interrupted: GAME.SAV: all 3 records written\n");
    EXPECT_EQ(differences(bytes_of("GAME.SAV"), bytes_of("WANT.SAV")), "");
    if (c.backup) {
      EXPECT_EQ(differences(bytes_of("GAME.SAV.bak"), sample), "");
    }
  }
}

// A real signal from outside while the tool waits for a change file that a
// pipe never fills: it stops there, writes nothing and says so.
TEST_F(Tool, ASignalWhileWaitingForTheChangeFileWritesNothing) {
  const Bytes sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  put("GAME.SAV", sample);
  const fs::path pipe = at("change.json");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  // The pipe's writer below opens once the tool has opened it for reading;
  // should the tool never do so, the runner's own reader lets it open.
  std::promise<void> writer_open;
  plimtest::RunResult r;
  std::thread run([&] {
    r = plimtest::run_program("/bin/sh", {"-c", "echo $$ > pid; exec \"$0\" apply GAME.SAV change.json", PLIMTOOL_EXE},
                              dir.path());
    int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    writer_open.get_future().wait();
    if (reader >= 0) ::close(reader);
  });
  int writer = ::open(pipe.c_str(), O_WRONLY);
  writer_open.set_value();
  const std::string pid = bytes_of("pid");
  if (!pid.empty()) ::kill(std::stoi(pid), SIGINT);
  if (writer >= 0) ::close(writer);
  run.join();

  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.err, "plimtool: interrupted: GAME.SAV: nothing written\n");
  EXPECT_EQ(differences(bytes_of("GAME.SAV"), sample), "");
}

// Each bad input: its status, one line that names the file or path, and no
// byte of any file changed.
TEST_F(Tool, BadInputsEndWithTheirStatusAndOneLine) {
  const Bytes sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* names;   // the line must contain it
  } cases[] = {
      {"missing save", {"show", "NONE.SAV"}, 2, "NONE.SAV"},
      {"missing save to set", {"set", "NONE.SAV", "knight.1.gold=1"}, 2, "NONE.SAV"},
      {"short save shown", {"show", "SHORT.SAV"}, 3, "SHORT.SAV"},
      {"short save set", {"set", "SHORT.SAV", "knight.1.gold=1"}, 3, "--force"},
      {"short save forced, record past its end", {"set", "SHORT.SAV", "territory.17.peasants=1", "--force"}, 3, "SHORT.SAV"},
      {"read-only save", {"set", "RO.SAV", "knight.1.gold=1"}, 2, "RO.SAV"},
      {"a file far larger than a save", {"check", "HUGE.SAV"}, 3, "larger than a save"},
      {"unknown record kind", {"get", "GAME.SAV", "castle.1.gold"}, 1, "territory or knight"},
      {"unknown territory", {"get", "GAME.SAV", "territory.paris.owner"}, 1, "bennevis"},
      {"unknown knight", {"set", "GAME.SAV", "knight.6.gold=1"}, 1, "lancelot"},
      {"unknown field", {"set", "GAME.SAV", "knight.1.wealth=1"}, 1, "gold"},
      {"not a path", {"get", "GAME.SAV", "gold"}, 1, "knight.<1..5"},
      {"no value", {"set", "GAME.SAV", "knight.1.gold"}, 1, "PATH=VALUE"},
      {"bad value", {"set", "GAME.SAV", "knight.1.gold=12x"}, 1, "not a whole number"},
      {"a number beyond any word", {"set", "GAME.SAV", "knight.1.gold=99999999999"}, 1,
       "99999999999 is outside -32768..32767"},
      {"bad owner name", {"set", "GAME.SAV", "territory.1.owner=Arthur"}, 1, "owner name"},
      {"field given twice", {"set", "GAME.SAV", "knight.1.gold=1", "knight.lancelot.gold=2"}, 1, "more than once"},
      {"malformed JSON", {"apply", "GAME.SAV", "broken.json"}, 1, "broken.json"},
      {"JSON value of the wrong type", {"apply", "GAME.SAV", "wrong.json"}, 1, "knights[0].gold"},
      {"JSON fraction", {"apply", "GAME.SAV", "fraction.json"}, 1, "fraction"},
      {"JSON unknown member", {"apply", "GAME.SAV", "member.json"}, 1, "version, territories or knights"},
      {"JSON index and name that disagree", {"apply", "GAME.SAV", "mismatch.json"}, 1, "York"},
      {"JSON nested deep", {"apply", "GAME.SAV", "deep.json"}, 1, "deep"},
      {"JSON member given twice in one item", {"apply", "GAME.SAV", "twice.json"}, 1, "'gold' given twice"},
      {"JSON index far beyond", {"apply", "GAME.SAV", "beyond.json"}, 1, "no knight '18446744073709551615'"},
      {"JSON name with a line break and a terminal escape", {"apply", "GAME.SAV", "control.json"}, 1,
       "no knight 'a?b?[31m'"},
      {"JSON of another version", {"apply", "GAME.SAV", "version.json"}, 1, "version"},
      {"missing JSON", {"apply", "GAME.SAV", "none.json"}, 2, "none.json"},
      {"JSON from a device that never ends", {"apply", "GAME.SAV", "/dev/zero"}, 1, "larger than"},
      {"unknown command", {"frobnicate", "GAME.SAV"}, 1, "frobnicate: no such command"},
      {"JSON number at the top of 64 bits", {"apply", "GAME.SAV", "int64.json"}, 1,
       "knights[0].gold: knight.lancelot.gold: 9223372036854775807 is outside -32768..32767"},
      {"JSON number beyond 64 bits", {"apply", "GAME.SAV", "huge.json"}, 1,
       "knights[0].gold: knight.lancelot.gold: 99999999999999999999 is outside -32768..32767"},
      {"JSON number below 64 bits, named by its record", {"apply", "GAME.SAV", "huge_below.json"}, 1,
       "territories[0].peasants: territory.bennevis.peasants: -99999999999999999999 is outside -32768..32767"},
      {"JSON index beyond 64 bits", {"apply", "GAME.SAV", "huge_index.json"}, 1,
       "territories[0].index: no territory '123456789012345678901234'"},
      {"missing argument", {"get", "GAME.SAV"}, 1, "PATH"},
      {"sounds of a folder without them", {"sounds", "list", "nowhere"}, 2, "PLIM.SND"},
      {"pictures with neither names nor --all", {"pictures", "export", "."}, 1, "--all"},
  };
  put("GAME.SAV", sample);
  put("SHORT.SAV", sample.substr(0, 600));
  put("RO.SAV", sample);
  ::chmod(at("RO.SAV").c_str(), 0444);
  put("HUGE.SAV", sample);
  fs::resize_file(at("HUGE.SAV"), 17u << 20);   // sparse: no 17 MB written
  const std::pair<const char*, std::string> json_files[] = {
      {"broken.json", "{\"knights\": [{\"index\": 1, \"gold\": 5}"},
      {"wrong.json", "{\"knights\": [{\"index\": 1, \"gold\": \"lots\"}]}"},
      {"fraction.json", "{\"knights\": [{\"index\": 1, \"gold\": 5.5}]}"},
      {"member.json", "{\"version\": 1, \"castles\": []}"},
      {"mismatch.json", "{\"territories\": [{\"index\": 8, \"name\": \"Tain\", \"peasants\": 1}]}"},
      {"deep.json", std::string(100, '[')},
      {"twice.json", "{\"knights\": [{\"index\": 1, \"gold\": 5, \"gold\": 6}]}"},
      {"beyond.json", "{\"knights\": [{\"index\": 18446744073709551615, \"gold\": 5}]}"},
      {"control.json", "{\"knights\": [{\"name\": \"a\\nb\\u001b[31m\", \"gold\": 5}]}"},
      {"version.json", "{\"version\": 2}"},
      {"int64.json", "{\"knights\": [{\"index\": 1, \"gold\": 9223372036854775807}]}"},
      {"huge.json", "{\"knights\": [{\"index\": 1, \"gold\": 99999999999999999999}]}"},
      {"huge_below.json", "{\"territories\": [{\"peasants\": -99999999999999999999, \"index\": 0}]}"},
      {"huge_index.json", "{\"territories\": [{\"index\": 123456789012345678901234, \"peasants\": 1}]}"},
  };
  for (const auto& [name, text] : json_files) plimtest::write_file(at(name), text);
  auto all_files = [&] {
    std::string listing;
    for (const auto& e : fs::directory_iterator(dir.path()))
      listing += e.path().filename().string() + ":" +
                 (e.file_size() > (1u << 20) ? std::to_string(e.file_size()) : plimtest::read_file(e.path())) + "\n";
    return listing;
  };
  const std::string before = all_files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plimtest::RunResult r = tool(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("plimtool: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_EQ(all_files(), before);
  }
}

TEST_F(Tool, HelpAndVersionGoToStandardOutput) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"set", "--help"}, {"--version"}}) {
    plimtest::RunResult r = tool(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_NE(r.out.find("plimtool"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_NE(tool({"set", "--help"}).out.find("--dry-run"), std::string::npos);
}

// A first word that names no command is answered with every command there
// is, as the command line itself has them; and every name it lists is one.
// A command added to the tool without a row here fails the test.
TEST_F(Tool, NoSuchCommandListsEveryCommand) {
  const char* const commands[] = {"show", "get", "set", "apply", "diff", "check", "restore",
                                  "sounds", "pictures", "list", "preview", "history", "undo", "redo"};
  std::string names;
  for (const char* name : commands) names += std::string(names.empty() ? "" : ", ") + name;
  plimtest::RunResult unknown = tool({"frobnicate", "GAME.SAV"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "plimtool: frobnicate: no such command; choose one of " + names + " (see plimtool --help)\n");
  for (const char* name : commands) {
    SCOPED_TRACE(name);
    plimtest::RunResult r = tool({name, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(name), std::string::npos) << r.out;
  }
}

// Standard output closed when the tool starts: a command whose output is
// its result fails with one line; set, apply and restore cannot tell their
// report, so they write nothing.
TEST_F(Tool, ClosedStandardOutputIsAFailureForEachCommand) {
  const Bytes sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  put("OTHER.SAV", distinct_bytes(1024));
  plimtest::write_file(at("edit.json"), R"({"knights": [{"index": 2, "gold": 3}]})");
  fs::create_directories(at("game"));
  for (const auto& e : fs::directory_iterator(plimtest::source_path("samples/game")))
    fs::copy(e.path(), at("game") / e.path().filename(), fs::copy_options::overwrite_existing);
  const char* commands[] = {
      "show GAME.SAV",  "show GAME.SAV --json", "get GAME.SAV knight.1.gold", "diff GAME.SAV OTHER.SAV",
      "check GAME.SAV", "sounds list game",     "pictures list game",         "set GAME.SAV knight.2.gold=3",
      "apply GAME.SAV edit.json", "set GAME.SAV knight.2.gold=3 --dry-run",   "restore GAME.SAV",
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    put("GAME.SAV", sample);
    put("GAME.SAV.bak", mixed_save());
    plimtest::RunResult r = plimtest::run_program(
        "/bin/sh", {"-c", std::string("exec '") + PLIMTOOL_EXE + "' " + command + " >&-"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("plimtool: standard output: closed", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(differences(bytes_of("GAME.SAV"), sample), "");
    EXPECT_EQ(differences(bytes_of("GAME.SAV.bak"), mixed_save()), "");
  }
}

// A save named under one of the data folders is the user's file: it never
// answers from the installed data folder, whatever it holds.
TEST_F(Tool, ASaveUnderADataFolderNeverFallsBackToTheInstalledData) {
  plimtest::TempDir installed;
  fs::create_directories(installed / "boxgfx");
  plimtest::write_file(installed / "boxgfx" / "G.SAV",
                       plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV")));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"get", "boxgfx/G.SAV", "knight.1.gold"},
                                               {"set", "boxgfx/G.SAV", "knight.1.gold=1"}}) {
    SCOPED_TRACE(args[0]);
    plimtest::RunResult r =
        plimtest::run_program(PLIMTOOL_EXE, args, dir.path(), 60, {"PLIMEDIT_DATA=" + installed.path().string()});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("boxgfx/G.SAV: cannot be opened"), std::string::npos) << r.err;
  }
}

// A backup that cannot be made: nothing written, and the line says why. A
// save whose name is as long as a name may be (250 characters and ".bak")
// is backed up, since the temporary file's name is short.
TEST_F(Tool, EachFailedBackupSaysWhyAndALongNameIsBackedUp) {
  const Bytes sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  struct Case {
    const char* what;
    void (*plant)(const fs::path& dir);
    std::vector<std::string> fault;
    const char* reason;
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& d) { fs::create_directory(d / "GAME.SAV.bak"); }, {}, "a folder stands at its place"},
      {"a link", [](const fs::path& d) { fs::create_symlink("elsewhere", d / "GAME.SAV.bak"); }, {},
       "a symbolic link stands at its place"},
      {"a read-only backup",
       [](const fs::path& d) {
         plimtest::write_file(d / "GAME.SAV.bak", "old");
         ::chmod((d / "GAME.SAV.bak").c_str(), 0444);
       },
       {}, "it is read-only"},
      {"a full disk", [](const fs::path&) {}, {"--write-fault", "write:1:enospc"}, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(at("GAME.SAV.bak"));
    put("GAME.SAV", sample);
    c.plant(dir.path());
    std::vector<std::string> args = c.fault;
    args.insert(args.end(), {"set", "GAME.SAV", "knight.1.gold=1"});
    plimtest::RunResult r = tool(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("Can't back up save - nothing written... (" + std::string(c.reason)), std::string::npos)
        << r.err;
    EXPECT_EQ(differences(bytes_of("GAME.SAV"), sample), "");
  }

  const std::string long_name = std::string(246, 'L') + ".SAV";
  put(long_name, sample);
  plimtest::RunResult r = tool({"set", long_name, "knight.1.gold=1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(differences(bytes_of(long_name + ".bak"), sample), "");
  EXPECT_NE(bytes_of(long_name), sample);
}

// A dump or a diff redirected into a full disk is a failed run, not a short file
// and status 0.
TEST_F(Tool, StandardOutputThatCannotBeWrittenIsAFailure) {
  put("GAME.SAV", plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV")));
  put("OTHER.SAV", distinct_bytes(1024));
  for (const char* args : {"show GAME.SAV --json", "diff GAME.SAV OTHER.SAV", "--help"}) {
    SCOPED_TRACE(args);
    plimtest::RunResult r =
        plimtest::run_program("/bin/sh", {"-c", std::string("'") + PLIMTOOL_EXE + "' " + args + " > /dev/full"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("plimtool: standard output: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // An edit whose report cannot be told is not made: no backup, no byte.
  const Bytes sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  put("GAME.SAV.bak", mixed_save());
  for (const char* args : {"set GAME.SAV knight.1.gold=1", "restore GAME.SAV"}) {
    SCOPED_TRACE(args);
    put("GAME.SAV", sample);
    plimtest::RunResult r =
        plimtest::run_program("/bin/sh", {"-c", std::string("'") + PLIMTOOL_EXE + "' " + args + " > /dev/full"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("plimtool: standard output: No space left on device", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(differences(bytes_of("GAME.SAV"), sample), "");
    EXPECT_EQ(differences(bytes_of("GAME.SAV.bak"), mixed_save()), "");
  }
}

}  // namespace
