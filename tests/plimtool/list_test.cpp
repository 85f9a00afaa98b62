// plimtool list and preview run as a user runs them, on a folder of saves,
// files that are not saves and a subfolder: what list prints (and its JSON),
// its odd mark against plimtool check, and preview's PNG against the owners
// rule. The PNG is compared with the browser's own preview in
// tests/system/editor/browser_test.cpp.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "records/save_preview.h"
#include "tests/support/bytes.h"
#include "tests/support/look.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// The modification time write() gives each file. It is 20811 days of 86400 seconds plus 36000
// seconds, which gives the 10:00 in the expected output. The printed form has no seconds, and this
// is a whole minute.
constexpr int64_t FILE_TIME = 1798106400;   // 2026-12-24 10:00:00 UTC

Bytes sample_save() { return plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV")); }

class SaveList : public ::testing::Test {
 protected:
  void SetUp() override {
    Bytes gawain = sample_save();
    // Each of the 18 territories has a 16-byte record in two copies, at 240 and at 640, with the
    // owner word 2 bytes in. Both copies are set to 4, gawain, so they still agree and the save is
    // not marked odd. The last pair is at 514 and 914.
    for (int t = 0; t < 18; ++t)
      for (size_t base : {240u, 640u}) plimtest::put_word(gawain, base + 16 * size_t(t) + 2, 4);
    // Knight records are 28 bytes from offset 44, with gold 20 bytes in. Slot 5 is gawain, so the
    // word is at 44 + 140 + 20 = 204.
    plimtest::put_word(gawain, 44 + 28 * 5 + 20, 30000);
    Bytes odd = sample_save();
    // Only the first copy of the first territory changes, so this save has a bad owner and also
    // two copies that disagree.
    plimtest::put_word(odd, 240 + 2, 9);   // an owner no knight is
    write("A.SAV", sample_save());
    write("GAWAIN.SAV", gawain);
    write("ODD.SAV", odd);
    write("README.TXT", "These are my saves.\n");
    // The name ends in .SAV but the content stops after 100 bytes, so a list that went by the name
    // alone would show it.
    write("TINY.SAV", sample_save().substr(0, 100));
    write("PICTURE.PNG", Bytes("\x89PNG\r\n\x1A\n", 8) + Bytes(2000, '\0'));
    fs::create_directory(dir / "old");
    write("old/B.SAV", sample_save());
    // Neither listed nor waited on: a hidden save, a FIFO, a dangling link.
    write(".HIDDEN.SAV", sample_save());
    // Opening a FIFO to read blocks until a writer appears, so a list that opened this name like
    // the others would hang.
    ASSERT_EQ(mkfifo((dir / "PIPE.SAV").c_str(), 0600), 0);
    fs::create_symlink(dir / "GONE.SAV", dir / "LINK.SAV");
  }
  // Sets the time as well as the bytes, because list prints it. The file clock's epoch depends on
  // the platform, hence the conversion from system time. A failed assertion returns from this
  // helper only, but GoogleTest then skips the test body.
  void write(const std::string& name, const Bytes& bytes) {
    ASSERT_TRUE(plimtest::write_file(dir / name, bytes));
    auto when = std::chrono::sys_seconds(std::chrono::seconds(FILE_TIME));
    fs::last_write_time(dir / name, std::chrono::file_clock::from_sys(when));
  }
  // Runs in the test's folder, so the relative names in args are the files made above. TZ=UTC
  // keeps the printed times the same on any machine.
  plimtest::RunResult tool(const std::vector<std::string>& args) {
    return plimtest::run_program(PLIMTOOL_EXE, args, dir.path(), 60, {"TZ=UTC"});
  }
  plimtest::TempDir dir;
};

TEST_F(SaveList, PrintsTheSavesWithOwnersAndGold) {
  plimtest::RunResult r = tool({"list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Comparing the whole text also proves what is left out: the text file, the picture, the short
  // save, the subfolder's save and the three special entries. Each territories line adds up to 18.
  // ODD.SAV keeps the counts of A.SAV although its first owner word is now 9.
  EXPECT_EQ(r.out,
            "A.SAV  2026-12-24 10:00\n"
            "  territories: lancelot 2 parzifal 1 gareth 1 tristram 3 gawain 2 none 9\n"
            "  gold: lancelot 2400 parzifal 1650 gareth 1900 tristram 2100 gawain 2750\n"
            "GAWAIN.SAV  2026-12-24 10:00\n"
            "  territories: lancelot 0 parzifal 0 gareth 0 tristram 0 gawain 18 none 0\n"
            "  gold: lancelot 2400 parzifal 1650 gareth 1900 tristram 2100 gawain 30000\n"
            "ODD.SAV  2026-12-24 10:00  (odd: see plimtool check)\n"
            "  territories: lancelot 2 parzifal 1 gareth 1 tristram 3 gawain 2 none 9\n"
            "  gold: lancelot 2400 parzifal 1650 gareth 1900 tristram 2100 gawain 2750\n");
  // The same list from elsewhere, with the folder named.
  plimtest::RunResult named = plimtest::run_program(PLIMTOOL_EXE, {"list", dir.path().string()}, "/", 60, {"TZ=UTC"});
  EXPECT_EQ(named.out, r.out);
}

TEST_F(SaveList, JsonNamesEverySaveAndItsMarkIsChecks) {
  plimtest::RunResult r = tool({"list", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json saves = nlohmann::json::parse(r.out);
  // Fatal, because the checks after the loop index the array by position.
  ASSERT_EQ(saves.size(), 3u);
  std::vector<std::string> names;
  for (const auto& save : saves) {
    names.push_back(save["name"]);
    // The tool reports a path with symbolic links resolved, so the temporary folder must be
    // resolved the same way before comparing.
    EXPECT_EQ(save["path"], (fs::canonical(dir.path()) / save["name"].get<std::string>()).string());
    EXPECT_EQ(save["modified"], "2026-12-24 10:00");
    EXPECT_EQ(save["modified_unix"], FILE_TIME);
    // The mark is plimtool check's verdict.
    EXPECT_EQ(save["odd"].get<bool>(), tool({"check", save["name"]}).status != 0) << save["name"];
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A.SAV", "GAWAIN.SAV", "ODD.SAV"}));
  // Positions follow the name order checked above: 0 is A.SAV and 1 is GAWAIN.SAV.
  EXPECT_EQ(saves[1]["territories"]["gawain"], 18);
  EXPECT_EQ(saves[1]["gold"]["gawain"], 30000);
  EXPECT_EQ(saves[0]["territories"]["none"], 9);
}

TEST_F(SaveList, FailuresAreOneLineAndAStatus) {
  // err_has is only a part of the message, so a row can leave out wording it does not pin. Each
  // row needs at least two arguments, since the failure text prints args[1].
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_has;
  } cases[] = {
      {{"list", "nowhere"}, 2, "plimtool: nowhere: cannot be listed: No such file or directory\n"},
      {{"preview", "NONE.SAV", "--out", "x.png"}, 2, "plimtool: NONE.SAV: cannot be read"},
      {{"preview", "A.SAV", "--out", "README.TXT"}, 2, "plimtool: README.TXT: "},
      {{"preview", "A.SAV"}, 1, "--out"},
  };
  for (const Case& c : cases) {
    plimtest::RunResult r = tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // The refused preview must leave the existing file as it was, and the preview of a save that is
  // not there must not create its output.
  EXPECT_EQ(plimtest::read_file(dir / "README.TXT"), "These are my saves.\n");
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

// Every territory pixel of the PNG is its owner's colour of the power-on
// palette; --force replaces an earlier picture.
TEST_F(SaveList, PreviewPaintsEachTerritoryInItsOwnersColour) {
  ASSERT_EQ(tool({"preview", "GAWAIN.SAV", "--out", "map.png"}).status, 0);
  ASSERT_EQ(tool({"preview", "A.SAV", "--out", "map.png"}).status, 2) << "kept without --force";
  // The picture switches from GAWAIN.SAV to A.SAV here. A leftover first picture would show gawain
  // everywhere and fail the pixel check below.
  ASSERT_EQ(tool({"preview", "A.SAV", "--out", "map.png", "--force"}).status, 0);
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  ASSERT_TRUE(plimtest::read_png_rgb((dir / "map.png").string(), &rgb, &w, &h));
  plimtest::PcxPicture map = plimtest::read_pcx(plimtest::source_path("plimgfx/map_x180.pcx"));
  // The sizes must match before the loop, which uses one index for both pictures.
  ASSERT_EQ(w, map.width);
  ASSERT_EQ(h, map.height);
  Bytes save = sample_save();
  for (int i = 0; i < w * h; ++i) {
    int c = map.pixels[size_t(i)];
    plimtest::Rgb shown{rgb[3 * size_t(i)], rgb[3 * size_t(i) + 1], rgb[3 * size_t(i) + 2]};
    plimtest::Rgb expected = plimtest::text_colour(c == 0 ? OWNERS_MAP_OUTSIDE : OWNERS_MAP_LINES);
    // Map pixels 200 to 217 stand for territories 0 to 17. Pixel 205 is territory 5, whose owner
    // word is at 240 + 80 + 2 = 322. Pixel 0 is outside the map, and other values take the line
    // colour.
    if (c >= 200 && c <= 217) {
      int owner = plimtest::word_at(save, 240 + 16 * size_t(c - 200) + 2);
      // Owners run from -1 for none to 4 for gawain, so adding 1 turns them into indexes 0 to 5.
      expected = plimtest::text_colour(OWNER_COLOURS[owner + 1]);
    }
    // Fatal, so a wrong picture reports its first bad pixel and not thousands.
    ASSERT_EQ(shown, expected) << "pixel " << i;
  }
}

}  // namespace
