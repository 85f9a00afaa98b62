// Damaged and hostile files met by the whole program on the headless backend:
// each case puts one malformed file in place of the program's own or the
// game's, drives the program to where it reads it, and checks how the run
// ends, what it prints last, and which files exist afterwards. The run folder
// lies five levels below the folder that is compared, so that a stored name
// with ".." in it would show up there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

const std::string CLOSING = "Cleaning...Ready!\r\n";
const std::string FILE_ERROR = "File not found or error in file\r\n";
const std::string EVENT_ERROR = "Event returned error\r\n";

// Screen points of the widgets the cases use.
const char* const GET_SOUNDS = "move 284 56\npress\nrelease\nidle 2\n";
const char* const PICTURES = "move 284 71\npress\nrelease\nidle 2\n";
const char* const ABOUT = "move 284 41\npress\nrelease\nidle 2\n";
const char* const EXTRACT = "move 204 110\npress\nrelease\nidle 2\n";
const char* const NEXT_SOUND = "move 164 113\npress\nrelease\nidle 2\n";
const char* const SAVE_PICTURE = "move 204 115\npress\nrelease\nidle 2\n";
const char* const VIEW_PICTURE = "move 204 100\npress\nrelease\nidle 3\nkey 32\nidle 2\n";

struct Case {
  const char* name;
  const char* replaced;    // in the run folder
  const char* malformed;   // under tests/data/malformed/
  std::string script;
  int status;
  std::string last_output;         // what the console output ends with
  std::vector<std::string> made;   // files that appear, relative to the compared folder
};

std::vector<std::string> tree(const fs::path& top) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(top))
    if (!e.is_directory()) names.push_back(fs::relative(e.path(), top).generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::string RUN = "d1/d2/d3/d4/run/";

TEST(MalformedProgram, EndsAsDefinedAndWritesOnlyWhereItShould) {
  const std::string sounds4 = std::string(GET_SOUNDS) + EXTRACT + NEXT_SOUND + EXTRACT + NEXT_SOUND + EXTRACT +
                              NEXT_SOUND + EXTRACT;
  const Case cases[] = {
      {"pointer with a short header", "boxgfx/defptr.pcx", "pcx/short-header.pcx", "", 2, FILE_ERROR, {}},
      {"pointer longer than 64,000 bytes", "boxgfx/defptr.pcx", "pcx/one-byte-too-long.pcx", "", 2, FILE_ERROR, {}},
      {"map of too many pixels", "plimgfx/map_x180.pcx", "pcx/too-many-pixels.pcx", "", 3, FILE_ERROR, {}},
      {"map wider than its scan lines", "plimgfx/map_x180.pcx", "pcx/window-wider-than-line.pcx", "", 3,
       FILE_ERROR, {}},
      {"map whose data ends early", "plimgfx/map_x180.pcx", "pcx/data-ends-early.pcx", "move 60 100\n", 0, CLOSING, {}},
      {"portrait whose runs cross every line", "plimgfx/knight2.pcx", "pcx/runs-past-every-line.pcx",
       "move 170 160\n", 0, CLOSING, {}},
      {"about face with an inverted window", "boxgfx/face2.pcx", "pcx/inverted-window.pcx", ABOUT, 3, EVENT_ERROR, {}},
      {"about face without a palette", "boxgfx/face2.pcx", "pcx/no-palette-mark.pcx", std::string(ABOUT) + "key 27\n",
       0, CLOSING, {}},
      {"empty font", "boxgfx/small.fnt", "font/empty.fnt", "move 60 100\n", 0, CLOSING, {}},
      {"oversized font", "boxgfx/small.fnt", "font/oversized.fnt", "move 60 100\n", 0, CLOSING, {}},
      {"font of 255-pixel glyphs", "boxgfx/small.fnt", "font/every-glyph-255-wide.fnt", std::string(ABOUT) + "key 27\n",
       0, CLOSING, {}},
      // The first name fills its 13-byte field, so its last letter is cut.
      {"sound names with paths", "game/PLIM.SND", "sounds/names-with-paths.snd", sounds4, 0, CLOSING,
       {RUN + "W", RUN + "X.WA", RUN + "Y.WAV", RUN + "Z.WAV"}},
      {"sound names . and ..", "game/PLIM.SND", "sounds/names-dot-dot.snd", sounds4, 0, CLOSING, {}},
      {"sound entries past the archive's end", "game/PLIM.SND", "sounds/entry-past-end.snd",
       std::string(GET_SOUNDS) + EXTRACT + NEXT_SOUND + EXTRACT + NEXT_SOUND + EXTRACT, 0, CLOSING, {}},
      {"sound offset that wraps", "game/PLIM.SND", "sounds/offset-wraps.snd", std::string(GET_SOUNDS) + EXTRACT, 0,
       CLOSING, {}},
      {"sound count far above the entries", "game/PLIM.SND", "sounds/huge-count.snd",
       std::string(GET_SOUNDS) + EXTRACT, 0, CLOSING, {RUN + "A.WAV"}},
      {"empty sound archive", "game/PLIM.SND", "sounds/empty.snd", std::string(GET_SOUNDS) + EXTRACT, 0, CLOSING, {}},
      {"empty picture file", "game/PLIM_DAT.001", "pictures/empty.dat",
       std::string(PICTURES) + VIEW_PICTURE + SAVE_PICTURE, 0, CLOSING, {RUN + "PLIM001.TGA"}},
      {"oversized picture file", "game/PLIM_DAT.001", "pictures/oversized.dat",
       std::string(PICTURES) + VIEW_PICTURE + SAVE_PICTURE, 0, CLOSING, {RUN + "PLIM001.TGA"}},
      {"picture file of odd length", "game/PLIM_DAT.001", "pictures/odd-length.dat",
       std::string(PICTURES) + SAVE_PICTURE, 0, CLOSING, {RUN + "PLIM001.TGA"}},
  };

  const std::string save = plimtest::read_file(plimtest::source_path("samples/SAMPLE.SAV"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plimtest::TempDir top;
    fs::path run = top / RUN;
    fs::create_directories(run / "game");
    fs::copy(plimtest::source_path("boxgfx"), run / "boxgfx", fs::copy_options::recursive);
    fs::copy(plimtest::source_path("plimgfx"), run / "plimgfx", fs::copy_options::recursive);
    // The game folder holds only the one archive or picture under test.
    plimtest::write_file(run / "SAMPLE.SAV", save);
    plimtest::write_file(run / c.replaced,
                         plimtest::read_file(plimtest::source_path(std::string("tests/data/malformed/") + c.malformed)));
    plimtest::write_file(run / "script.txt", c.script + "idle 2\n");
    std::vector<std::string> before = tree(top.path());

    plimtest::RunResult r =
        plimtest::run_program(PLIM_HEADLESS_EXE, {"--script", "script.txt", "--", "SAMPLE.SAV", "game"}, run, 60);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, c.status) << r.err;
    ASSERT_GE(r.out.size(), c.last_output.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.last_output.size()), c.last_output) << r.out;
    EXPECT_EQ(plimtest::read_file(run / "SAMPLE.SAV"), save);

    std::vector<std::string> expected = before;
    expected.insert(expected.end(), c.made.begin(), c.made.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree(top.path()), expected);
    for (const auto& made : c.made) {
      if (made.find(".TGA") != std::string::npos) {
        EXPECT_EQ(fs::file_size(top / made), 77586u);
      }
    }
  }
}

}  // namespace
