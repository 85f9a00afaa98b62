// What plimtool says, case by case, as a user reads it: the folder and the
// file it looked for when an archive is not there, owners by name, whole
// records, JSON errors with their line and column, arguments the wrong way
// round, dry runs, runs that change nothing, a good check, a batch's summary,
// diffs that fold the mirrors of a record, and restore without a backup. Each
// row is the whole of standard output and standard error, and the status.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// One run of the tool and everything it must say. Both texts are compared whole, so an empty
// string means that stream must stay silent.
struct Said {
  const char* what;
  std::vector<std::string> args;
  int status;
  std::string out, err;
};

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string sample = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
    // G.SAV stays as the unedited sample. The refusals, the dry runs and the diffs all measure
    // against it.
    plimtest::write_file(dir / "G.SAV", sample);
    fs::copy(plimtest::source_path("samples/game"), dir / "game", fs::copy_options::recursive);
    fs::create_directories(dir / "empty");
    // This name exists but cannot be opened as a file, which must read differently from the
    // missing archive in the empty folder. The call also makes odd itself, which the copy below
    // needs.
    fs::create_directories(dir / "odd" / "PLIM.SND");   // a folder where the archive should be
    fs::create_directories(dir / "odd" / "PLIM_DAT.001");   // and where a picture should be
    // One real picture beside the folder posing as the second lets the export write 1 of 2 files
    // before it reports the error.
    fs::copy_file(dir / "game" / "PLIM_DAT.000", dir / "odd" / "PLIM_DAT.000");
    // An edit made by the tool itself, and a second copy changed alone.
    plimtest::write_file(dir / "E.SAV", sample);
    // Besides changing E.SAV, this run leaves E.SAV.bak with the old content and an entry in the
    // history; the diff test needs both. It is fatal because without them the rows there would
    // fail for the wrong reason.
    ASSERT_EQ(tool({"set", "E.SAV", "territory.tain.owner=gawain", "knight.1.strength=90", "knight.2.army_location=12"})
                  .status,
              0);
    std::string mirror = sample;
    // York is territory 8, so this byte is at 640 + 128 + 4 = 772, while the first copy's byte at
    // 372 is left alone. Flipping a bit makes the two differ whatever value the sample holds.
    mirror[640 + 16 * 8 + 4] = char(mirror[640 + 16 * 8 + 4] ^ 1);   // York's second copy, peasants
    plimtest::write_file(dir / "M.SAV", mirror);
    plimtest::write_file(dir / "comma.json", "{\n  \"territories\": [\n    {\"name\": \"York\", \"owner\": \"none\"},\n  ]\n}\n");
    // York has no owner in the sample, so applying this file has nothing to write. The next file
    // names lancelot and so is a real change.
    plimtest::write_file(dir / "same.json", "{\"territories\": [{\"name\": \"York\", \"owner\": \"none\"}]}");
    plimtest::write_file(dir / "owner.json", "{\"territories\": [{\"name\": \"York\", \"owner\": \"lancelot\"}]}");
  }
  // The history of the edits stays in the test's folder.
  plimtest::RunResult tool(const std::vector<std::string>& args) {
    // The calls within a test share this state folder, which is how history finds the edit made in
    // SetUp.
    return plimtest::run_program(PLIMTOOL_EXE, args, dir.path(), 60, {"XDG_STATE_HOME=" + (dir / "state").string()});
  }
  // Uses only non-fatal checks, so one failing row reports its status and both texts, and the rows
  // after it still run. The trace adds the row's description to each failure.
  void expect(const Said& c) {
    SCOPED_TRACE(c.what);
    plimtest::RunResult r = tool(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  plimtest::TempDir dir;
};

TEST_F(Messages, ArchiveFoldersAreNamedWithWhatWasLookedFor) {
  // Status 2 goes with folders and files that are missing or unreadable, and status 1 with a sound
  // name the archive does not hold. A partly failed export uses both streams: the count of files
  // written on standard output, the reason on standard error.
  const Said cases[] = {
      {"pictures of a missing folder", {"pictures", "list", "misspelt"}, 2, "",
       "plimtool: misspelt: no such folder (looked there for PLIM_DAT.*)\n"},
      {"export from a missing folder", {"pictures", "export", "misspelt", "--all", "--out", "nothing"}, 2, "",
       "plimtool: misspelt: no such folder (looked there for PLIM_DAT.*)\n"},
      {"sounds of a missing folder", {"sounds", "list", "misspelt"}, 2, "",
       "plimtool: misspelt: no such folder (looked there for PLIM.SND)\n"},
      {"pictures of a file", {"pictures", "list", "G.SAV"}, 2, "",
       "plimtool: G.SAV: not a folder (looked in it for PLIM_DAT.*)\n"},
      {"sounds of a file", {"sounds", "extract", "G.SAV", "--all"}, 2, "",
       "plimtool: G.SAV: not a folder (looked in it for PLIM.SND)\n"},
      {"pictures of a folder without them", {"pictures", "list", "empty"}, 2, "",
       "plimtool: empty: holds no PLIM_DAT.* (is it the game's folder?)\n"},
      {"sounds of a folder without them", {"sounds", "list", "empty"}, 2, "",
       "plimtool: empty: holds no PLIM.SND (is it the game's folder?)\n"},
      {"an archive that cannot be opened", {"sounds", "list", "odd"}, 2, "",
       "plimtool: odd/PLIM.SND: cannot be opened: Is a directory\n"},
      {"a picture that cannot be read", {"pictures", "export", "odd", "--all", "--out", "some"}, 2,
       "wrote 1 of 2 TGA files to some/\n", "plimtool: odd/PLIM_DAT.001: cannot be read: Is a directory\n"},
      {"a name the archive does not hold", {"sounds", "extract", "game", "BELL.WAV"}, 1, "",
       "plimtool: game/PLIM.SND: holds no file called 'BELL.WAV'; choose one of: FANFARE.WAV, CLASH.WAV, "
       "HOOVES.WAV\n"},
      {"an export's summary", {"pictures", "export", "game", "--all", "--format", "png", "--out", "pics"}, 0,
       "wrote 3 PNG files to pics/\n", ""},
      {"an extract's summary", {"sounds", "extract", "game", "CLASH.WAV", "--out", "sounds/"}, 0,
       "wrote 1 sound file to sounds/\n", ""},
  };
  for (const Said& c : cases) expect(c);
  // Looking into a folder that does not exist must not create it.
  EXPECT_FALSE(fs::exists(dir / "misspelt"));
  EXPECT_FALSE(fs::exists(dir / "nothing")) << "an export that found nothing made its folder";
  // The summary only claims 3 files, so this looks for one on disk.
  EXPECT_TRUE(fs::exists(dir / "pics" / "PLIM002.PNG"));
}

TEST_F(Messages, ValuesRecordsAndRefusals) {
  // Two numberings meet in these rows. Knights in a path count from 1, so knight.3 is gareth, but
  // owner words count from 0 with -1 for none, so gareth as an owner is 2. Army locations count
  // territories from 0, which makes tain 1. Status 1 marks a bad path, value or JSON text, 2 a
  // missing backup, and 3 a file given as the save that is not one.
  const Said cases[] = {
      {"an owner by name", {"get", "G.SAV", "territory.tain.owner"}, 0, "gareth\n", ""},
      {"no owner", {"get", "G.SAV", "territory.york.owner"}, 0, "none\n", ""},
      {"the raw word", {"get", "G.SAV", "territory.tain.owner", "--numeric"}, 0, "2\n", ""},
      {"a whole territory, its path as completion leaves it", {"get", "G.SAV", "territory.tain."}, 0,
       "territory.tain.owner: gareth\nterritory.tain.peasants: 1250\nterritory.tain.castle_strength: 60\n"
       "territory.tain.knights: 4\nterritory.tain.footmen: 40\nterritory.tain.bowmen: 20\n"
       "territory.tain.catapults: 1\n",
       ""},
      {"a whole knight", {"get", "G.SAV", "knight.3"}, 0,
       "knight.gareth.knights: 10\nknight.gareth.footmen: 75\nknight.gareth.bowmen: 30\n"
       "knight.gareth.catapults: 2\nknight.gareth.home_castle: tain\nknight.gareth.strength: 70\n"
       "knight.gareth.charisma: 58\nknight.gareth.honor: 74\nknight.gareth.luck: 62\nknight.gareth.gold: 1900\n"
       "knight.gareth.army_location: tain\n",
       ""},
      {"an army location by its territory's name", {"get", "G.SAV", "knight.gareth.army_location"}, 0, "tain\n", ""},
      {"an army location's raw word", {"get", "G.SAV", "knight.gareth.army_location", "--numeric"}, 0, "1\n", ""},
      {"an army location set by name, shown by name", {"set", "G.SAV", "knight.3.army_location=london", "--dry-run"}, 0,
       "would write knight.gareth.army_location: tain -> london\nG.SAV: would write 1 field; nothing written (--dry-run)\n",
       ""},
      {"a record that is not there", {"get", "G.SAV", "knight.mordred"}, 1, "",
       "plimtool: knight.mordred: no knight 'mordred'; choose 1..5 or one of: lancelot, parzifal, gareth, "
       "tristram, gawain\n"},
      {"an owner that is not there", {"set", "G.SAV", "territory.york.owner=mordred"}, 1, "",
       "plimtool: territory.york.owner=mordred: territory.york.owner: 'mordred' is not a whole number or an owner "
       "name; choose -1..4 or one of: none, lancelot, parzifal, gareth, tristram, gawain\n"},
      {"a dry run", {"set", "G.SAV", "territory.york.owner=lancelot", "knight.3.gold=5", "--dry-run"}, 0,
       "would write territory.york.owner: none -> lancelot\nwould write knight.gareth.gold: 1900 -> 5\n"
       "G.SAV: would write 2 fields; nothing written (--dry-run)\n",
       ""},
      {"a dry run of raw words", {"apply", "G.SAV", "owner.json", "--dry-run", "--numeric"}, 0,
       "would write territory.york.owner: -1 -> 0\nG.SAV: would write 1 field; nothing written (--dry-run)\n", ""},
      {"an apply that changes nothing", {"apply", "G.SAV", "same.json"}, 0, "G.SAV: nothing to change\n", ""},
      {"a good check", {"check", "G.SAV"}, 0, "G.SAV: looks like a save\n", ""},
      {"a trailing comma", {"apply", "G.SAV", "comma.json"}, 1, "",
       "plimtool: comma.json: not valid JSON at line 4, column 3: unexpected ']'; expected '[', '{', or a "
       "literal\n"},
      {"a save given as the change file", {"apply", "owner.json", "G.SAV"}, 1, "",
       "plimtool: G.SAV: not JSON but a save game, it seems; the arguments may be swapped (plimtool apply SAVE "
       "FILE.json)\n"},
      {"a change file given as the save", {"apply", "same.json", "owner.json"}, 3, "",
       "plimtool: same.json: holds JSON, not a save game; the arguments may be swapped (plimtool apply SAVE "
       "FILE.json)\n"},
      {"restore without a backup", {"restore", "G.SAV"}, 2, "",
       "plimtool: no backup of G.SAV yet (G.SAV.bak); nothing to restore\n"},
  };
  // Read before the rows run, so the check after them covers the dry runs, the refused edits and
  // the apply with nothing to change together.
  const std::string before = plimtest::read_file(dir / "G.SAV");
  // The rows share one G.SAV and run in order. The restore row comes last and expects no backup,
  // so a row added before it must not really write to the save.
  for (const Said& c : cases) expect(c);
  EXPECT_EQ(plimtest::read_file(dir / "G.SAV"), before);
  // A backup belongs to a real write only, so a dry run or an apply that changes nothing must not
  // leave one.
  EXPECT_FALSE(fs::exists(dir / "G.SAV.bak"));

  // show --json names the owners too, and apply takes the names back.
  plimtest::RunResult shown = tool({"show", "G.SAV", "--json"});
  // The search text includes the line break and the six spaces, so it also pins the indentation
  // and that the owner directly follows the name.
  EXPECT_NE(shown.out.find("\"name\": \"Tain\",\n      \"owner\": \"gareth\","), std::string::npos) << shown.out;
  // With --numeric the owner is a bare number, not a quoted string: 2 for gareth.
  EXPECT_NE(tool({"show", "G.SAV", "--json", "--numeric"}).out.find("\"name\": \"Tain\",\n      \"owner\": 2,"),
            std::string::npos);
}

// An edit writes a territory's two copies, and slot 0 with knight 1: diff
// lists the fields alone. A mirror changed on its own is named by its record.
TEST_F(Messages, DiffFoldsTheMirrorsOfARecord) {
  // Differing saves give status 1 and equal ones 0, as with the diff command. The backup from
  // SetUp is the old side. Three settings were changed, and exactly three lines must come out
  // although the save holds more changed copies. M.SAV differs in one byte of a second copy, so no
  // field changes and the line names the record without values.
  const Said cases[] = {
      {"an edit of a territory and of knights 1 and 2", {"diff", "E.SAV.bak", "E.SAV"}, 1,
       "territory.tain.owner: gareth -> gawain\nknight.lancelot.strength: 78 -> 90\n"
       "knight.parzifal.army_location: milford -> harwich\n",
       ""},
      {"the raw words", {"diff", "E.SAV.bak", "E.SAV", "--numeric"}, 1,
       "territory.tain.owner: 2 -> 4\nknight.lancelot.strength: 78 -> 90\nknight.parzifal.army_location: 13 -> 12\n",
       ""},
      {"a second copy changed alone", {"diff", "G.SAV", "M.SAV"}, 1,
       "territory.york: second copy differs from the first\n", ""},
      {"equal saves", {"diff", "G.SAV", "G.SAV"}, 0, "G.SAV and G.SAV: the same\n", ""},
  };
  for (const Said& c : cases) expect(c);
  // The history of the edit names the owners and the army's place too.
  plimtest::RunResult history = tool({"history", "E.SAV"});
  EXPECT_EQ(history.status, 0) << history.err;
  // Searched for and not compared whole, because history prints more than these lines. The leading
  // line break and two spaces make sure the field starts its own indented line.
  EXPECT_NE(history.out.find("\n  territory.tain.owner: gareth -> gawain\n"), std::string::npos) << history.out;
  EXPECT_NE(history.out.find("\n  knight.parzifal.army_location: milford -> harwich\n"), std::string::npos) << history.out;
  // The same entry must print either way: tain's owner as gareth to gawain or 2 to 4, and the
  // army's move as milford to harwich or 13 to 12.
  plimtest::RunResult raw = tool({"history", "E.SAV", "--numeric"});
  EXPECT_NE(raw.out.find("\n  territory.tain.owner: 2 -> 4\n"), std::string::npos) << raw.out;
  EXPECT_NE(raw.out.find("\n  knight.parzifal.army_location: 13 -> 12\n"), std::string::npos) << raw.out;
}

}  // namespace
