// DOS files over the host's: DOS paths with any spelling of case, missing
// components, long paths, handle numbers, creation without following links,
// and the wildcard search over 8.3 names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dosfile.h"
#include "tests/support/testsupport.h"

namespace fs = std::filesystem;

namespace {

// A game folder and our own data folders, as they lie on disk; the tests run
// in it, since DOS paths are taken from the current directory.
class DosFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "boxgfx");
    fs::create_directories(dir / "GAME" / "SUBDIR");
    plimtest::write_file(dir / "boxgfx" / "small.fnt", "font");
    plimtest::write_file(dir / "GAME" / "PLIM_DAT.001", "one");
    plimtest::write_file(dir / "GAME" / "PLIM_DAT.002", "two!");
    plimtest::write_file(dir / "GAME" / "plim_dat.x", "x");
    plimtest::write_file(dir / "GAME" / "PLIM.SND", "snd");
    plimtest::write_file(dir / "GAME" / "README", "r");
    plimtest::write_file(dir / "GAME" / "longfilename.txt", "long");
    plimtest::write_file(dir / "GAME" / "two.dots.x", "dots");
    plimtest::write_file(dir / "GAME" / "Save.sav", "lower");
    plimtest::write_file(dir / "GAME" / "SAVE.SAV", "upper");
    old_cwd = fs::current_path();
    fs::current_path(dir.path());
  }
  void TearDown() override {
    fs::current_path(old_cwd);
    for (int16_t h = 5; h < 64; ++h) dos_close(h);
  }
  static std::string read_all(const char* path) {
    int16_t h = dos_open(path, DOS_READ);
    if (h < 0) return "<missing>";
    char buffer[64];
    uint16_t n = dos_read(h, buffer, sizeof buffer);
    dos_close(h);
    return std::string(buffer, n);
  }
  plimtest::TempDir dir;
  fs::path old_cwd;
};

TEST_F(DosFile, PathsMatchWhateverTheCase) {
  struct Case {
    std::string path;
    std::string content;
  };
  const Case cases[] = {
      {"boxgfx\\small.fnt", "font"},
      {"BOXGFX\\SMALL.FNT", "font"},
      {"BoxGfx\\Small.Fnt", "font"},
      {".\\game\\plim_dat.001", "one"},
      {"game\\\\PLIM_DAT.002", "two!"},
      {"game/plim.snd", "snd"},            // host paths from the command line
      {"GAME\\SUBDIR\\..\\PLIM.SND", "snd"},
      {"game\\Save.sav", "lower"},         // the exact spelling wins
      {"game\\save.SAV", "upper"},         // else the first in name order
      {dir.path().string() + "\\GAME\\readme", "r"},
      {"missing\\small.fnt", "<missing>"},
      {"boxgfx\\missing.fnt", "<missing>"},
      {"boxgfx\\small.fnt\\more", "<missing>"},
      {"game\\subdir", "<missing>"},       // a directory is no file
      {"", "<missing>"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.path.c_str()), c.content) << c.path;
}

// The name search keeps each folder's listing: a file another program adds
// or removes, in the same moment or later, is seen at the next lookup, and
// the layer's own outputs are found in any case, and so never replaced by a
// second file of another case.
TEST_F(DosFile, KeptFolderListingsSeeEveryChange) {
  EXPECT_FALSE(dos_exists("game\\new.txt"));
  plimtest::write_file(dir / "GAME" / "NEW.TXT", "added");
  EXPECT_EQ(read_all("game\\new.txt"), "added");
  fs::remove(dir / "GAME" / "NEW.TXT");
  EXPECT_FALSE(dos_exists("game\\new.txt"));
  for (const char* name : {"Out.Wav", "OUT.WAV", "out.wav"}) {
    int16_t out = dos_create_output((std::string("game\\") + name).c_str());
    ASSERT_GE(out, 0) << name;
    dos_write(out, name, 7);
    ASSERT_EQ(dos_close(out), 0) << name;
  }
  std::vector<std::string> outs;
  for (const auto& e : fs::directory_iterator(dir / "GAME"))
    if (e.path().filename().string().find("ut") != std::string::npos) outs.push_back(e.path().filename().string());
  EXPECT_EQ(outs, std::vector<std::string>{"Out.Wav"});
  EXPECT_EQ(read_all("GAME\\OUT.WAV"), "out.wav");
  EXPECT_TRUE(dos_exists("game\\OUT.wav"));
  EXPECT_FALSE(dos_exists("game\\OUT.wa"));
}

TEST_F(DosFile, PathsHaveNoLengthLimit) {
  fs::path deep = dir.path();
  std::string dos_path = dir.path().string();
  for (int i = 0; i < 12; ++i) {
    deep /= "Folder_" + std::to_string(i) + "_with_a_long_name";
    dos_path += "\\FOLDER_" + std::to_string(i) + "_WITH_A_LONG_NAME";
  }
  fs::create_directories(deep);
  plimtest::write_file(deep / "deep.bin", "deep");
  dos_path += "\\DEEP.BIN";
  ASSERT_GT(dos_path.size(), 300u);
  EXPECT_EQ(read_all(dos_path.c_str()), "deep");
}

TEST_F(DosFile, HandlesStartAtFiveAndTheLowestFreeIsReused) {
  int16_t a = dos_open("boxgfx\\small.fnt", DOS_READ);
  int16_t b = dos_open("game\\plim.snd", DOS_READ);
  int16_t c = dos_open("game\\readme", DOS_READ);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(dos_close(b), 0);
  EXPECT_EQ(dos_close(b), -1);
  EXPECT_EQ(dos_close(a), 0);
  EXPECT_EQ(dos_open("game\\plim_dat.001", DOS_READ), 5);
  EXPECT_EQ(dos_open("game\\plim_dat.002", DOS_READ), 6);
  // Calls on numbers that are not open fail without touching anything.
  char byte;
  EXPECT_EQ(dos_read(8, &byte, 1), 0);
  EXPECT_EQ(dos_write(8, &byte, 1), 0);
  EXPECT_EQ(dos_seek(8, 0), -1);
  EXPECT_EQ(dos_length(-1), -1);
  EXPECT_EQ(dos_commit(4), -1);
  EXPECT_EQ(dos_close(1), -1);
}

TEST_F(DosFile, ReadWriteSeekAndLength) {
  int16_t h = dos_open("GAME\\plim_dat.002", DOS_READWRITE);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_length(h), 4);
  EXPECT_EQ(dos_seek(h, 1), 1);
  EXPECT_EQ(dos_write(h, "WO", 2), 2);
  EXPECT_EQ(dos_seek(h, 6), 6);       // past the end: the next write extends
  EXPECT_EQ(dos_write(h, "Z", 1), 1);
  EXPECT_EQ(dos_length(h), 7);
  EXPECT_EQ(dos_commit(h), 0);
  // Unbuffered: the host sees the bytes at once.
  EXPECT_EQ(plimtest::read_file(dir / "GAME" / "PLIM_DAT.002"), std::string("tWO!\0\0Z", 7));
  char buffer[16];
  EXPECT_EQ(dos_seek(h, 5), 5);
  EXPECT_EQ(dos_read(h, buffer, sizeof buffer), 2);
  EXPECT_EQ(dos_close(h), 0);

  int16_t r = dos_open("game\\readme", DOS_READ);
  EXPECT_EQ(dos_write(r, "no", 2), 0);
  dos_close(r);
  EXPECT_EQ(plimtest::read_file(dir / "GAME" / "README"), "r");
}

TEST_F(DosFile, CreateFindsTheFolderCreatesTheNameAndTruncatesOnRequest) {
  int16_t h = dos_create("BOXGFX\\OUT.TGA", true);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, "abcdef", 6), 6);
  dos_close(h);
  EXPECT_EQ(plimtest::read_file(dir / "boxgfx" / "OUT.TGA"), "abcdef");

  // An existing file of another spelling is the one written, kept or cut.
  h = dos_create("boxgfx\\out.tga", false);
  EXPECT_EQ(dos_write(h, "XY", 2), 2);
  dos_close(h);
  EXPECT_EQ(plimtest::read_file(dir / "boxgfx" / "OUT.TGA"), "XYcdef");
  h = dos_create("boxgfx\\Out.Tga", true);
  EXPECT_EQ(dos_write(h, "1", 1), 1);
  dos_close(h);
  EXPECT_EQ(plimtest::read_file(dir / "boxgfx" / "OUT.TGA"), "1");
  EXPECT_FALSE(fs::exists(dir / "boxgfx" / "out.tga"));

  EXPECT_EQ(dos_create("nofolder\\OUT.TGA", true), -1);
  EXPECT_EQ(dos_create("game\\subdir", true), -1);
}

TEST_F(DosFile, CreateNeverFollowsALink) {
  plimtest::write_file(dir / "victim", "keep");
  fs::create_symlink(dir / "victim", dir / "LINK.TGA");
  fs::create_symlink(dir / "nowhere", dir / "DANGLE.TGA");
  EXPECT_EQ(dos_create("link.tga", true), -1);
  EXPECT_EQ(dos_create("LINK.TGA", false), -1);
  EXPECT_EQ(dos_create("dangle.tga", true), -1);
  EXPECT_EQ(plimtest::read_file(dir / "victim"), "keep");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// The save file stays open for the whole run; nothing else the program
// writes (an extracted sound, a TGA) may cut or overwrite it meanwhile.
TEST_F(DosFile, AFileOpenForWritingIsRefusedToOtherWriters) {
  int16_t save = dos_open("game\\save.sav", DOS_READWRITE);
  ASSERT_GE(save, 0);
  EXPECT_EQ(dos_create("GAME\\SAVE.SAV", true), -1);
  EXPECT_EQ(dos_create("game/Save.SAV", false), -1);
  EXPECT_EQ(dos_open("GAME\\SAVE.SAV", DOS_WRITE), -1);
  EXPECT_EQ(plimtest::read_file(dir / "GAME" / "SAVE.SAV"), "upper");
  // Reading it, and writing other files, go on as before.
  EXPECT_EQ(read_all("game\\save.sav"), "upper");
  int16_t other = dos_create("GAME\\OTHER.SAV", true);
  EXPECT_GE(other, 0);
  dos_close(other);
  dos_close(save);
  int16_t again = dos_create("GAME\\SAVE.SAV", true);
  EXPECT_GE(again, 0);
  dos_close(again);
  EXPECT_EQ(plimtest::read_file(dir / "GAME" / "SAVE.SAV"), "");
}

std::vector<std::string> find_all(const char* pattern) {
  std::vector<std::string> names;
  DosFind find;
  for (int16_t r = dos_find_first(pattern, &find); r == 0; r = dos_find_next(&find))
    names.push_back(find.name);
  EXPECT_EQ(find.state, nullptr) << "a finished search keeps no state";
  return names;
}

TEST_F(DosFile, WildcardsMatchAsDosDoesOverEightDotThreeNames) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* pattern;
    Names names;
  };
  const Case cases[] = {
      {"game\\plim_dat.*", {"PLIM_DAT.001", "PLIM_DAT.002", "plim_dat.x"}},
      {"GAME\\PLIM_DAT.00?", {"PLIM_DAT.001", "PLIM_DAT.002"}},
      {"game\\*.*", {"PLIM.SND", "PLIM_DAT.001", "PLIM_DAT.002", "README", "SAVE.SAV", "SUBDIR",
                     "Save.sav", "plim_dat.x"}},
      {"game\\*", {"README", "SUBDIR"}},            // no dot: names without an extension
      {"game\\????.snd", {"PLIM.SND"}},             // ? also matches the padding
      {"game\\???.snd", {}},
      {"game\\P*.S*", {"PLIM.SND"}},
      {"game\\plim.snd", {"PLIM.SND"}},
      {"game\\PLIM_DAT.0012", {"PLIM_DAT.001"}},    // past the field's width is ignored
      {"game\\nothing.*", {}},
      {"nofolder\\*.*", {}},
      {"GAME\\SUBDIR\\*.*", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(find_all(c.pattern), c.names) << c.pattern;
}

TEST_F(DosFile, FoundEntriesCarrySizeAndAttributes) {
  DosFind find;
  ASSERT_EQ(dos_find_first("game\\plim_dat.002", &find), 0);
  EXPECT_EQ(find.size, 4u);
  EXPECT_EQ(find.attributes & 0x10, 0);
  EXPECT_EQ(dos_find_next(&find), 18);
  ASSERT_EQ(dos_find_first("game\\subdir", &find), 0);
  EXPECT_EQ(find.attributes & 0x10, 0x10);
  dos_find_end(&find);
  EXPECT_EQ(find.state, nullptr);
  EXPECT_EQ(dos_find_next(&find), 18);
}


// The program's own data falls back to an installed copy: only its own data
// opens (dos_open_data), only paths under a named data folder, only what the
// current folder lacks. A save, a change file or an archive opened by
// dos_open never does, whatever folder it names.
class DosDataFolders : public DosFile {
 protected:
  void SetUp() override {
    DosFile::SetUp();
    fs::create_directories(installed / "boxgfx");
    fs::create_directories(installed / "plimgfx");
    plimtest::write_file(installed / "boxgfx" / "small.fnt", "installed font");
    plimtest::write_file(installed / "boxgfx" / "defptr.pcx", "installed pointer");
    plimtest::write_file(installed / "plimgfx" / "plim.pal", "installed palette");
    plimtest::write_file(installed / "game.sav", "installed save");
    plimtest::write_file(installed / "boxgfx" / "G.SAV", "installed save under boxgfx");
    const char* const folders[] = {"boxgfx", "plimgfx"};
    dos_set_data_folders(folders, 2, installed.path().c_str());
    dos_set_data_notice(record_notice);
    notices.clear();
  }
  void TearDown() override {
    dos_set_data_folders(nullptr, 0, nullptr);
    dos_set_data_notice(nullptr);
    DosFile::TearDown();
  }
  static void record_notice(const char* path, const char* reason) {
    notices.push_back(std::string(path) + ": " + reason);
    errno = 0;   // as a notice that prints may leave it
  }
  static std::vector<std::string> notices;
  plimtest::TempDir installed;
};
std::vector<std::string> DosDataFolders::notices;

TEST_F(DosDataFolders, OnlyReadsOfMissingDataFallBack) {
  constexpr uint8_t OWN_DATA = 0xFF;   // dos_open_data rather than dos_open
  struct Case {
    std::string path;
    uint8_t access;
    std::string content;
  };
  const Case cases[] = {
      {"boxgfx\\small.fnt", OWN_DATA, "font"},                // the current folder's own copy wins
      {"boxgfx\\defptr.pcx", OWN_DATA, "installed pointer"},  // missing here
      {"PLIMGFX\\PLIM.PAL", OWN_DATA, "installed palette"},   // no such folder here
      {"boxgfx/defptr.pcx", OWN_DATA, "installed pointer"},
      {"boxgfx\\defptr.pcx", DOS_READ, "<missing>"},          // any other open never falls back:
      {"boxgfx\\G.SAV", DOS_READ, "<missing>"},               //   a save named under boxgfx/
      {"boxgfx\\defptr.pcx", DOS_READWRITE, "<missing>"},     //   nor a write
      {"boxgfx\\defptr.pcx", DOS_WRITE, "<missing>"},
      {"game.sav", OWN_DATA, "<missing>"},                    // nor paths outside the data
      {"plimgfx", OWN_DATA, "<missing>"},
      {dir.path().string() + "/plimgfx/plim.pal", OWN_DATA, "<missing>"},
  };
  for (const auto& c : cases) {
    int16_t h = c.access == OWN_DATA ? dos_open_data(c.path.c_str()) : dos_open(c.path.c_str(), c.access);
    std::string got = "<missing>";
    if (h >= 0) {
      char buffer[64];
      uint16_t n = c.access == DOS_WRITE ? 0 : dos_read(h, buffer, sizeof buffer);
      got = std::string(buffer, n);
      dos_close(h);
    }
    EXPECT_EQ(got, c.content) << c.path << " access " << int(c.access);
  }
  int16_t out = dos_create("boxgfx\\defptr.pcx", true);
  EXPECT_GE(out, 0);
  dos_close(out);
  EXPECT_EQ(plimtest::read_file(installed / "boxgfx" / "defptr.pcx"), "installed pointer");
  EXPECT_TRUE(fs::exists(dir / "boxgfx" / "defptr.pcx"));
}

TEST_F(DosDataFolders, FailuresOfDataFilesAreToldWithThePathTried) {
  fs::create_directories(dir / "boxgfx" / "face2.pcx");
  // Each failure keeps its reason in errno for the caller.
  EXPECT_LT(dos_open_data("plimgfx\\map_x180.pcx"), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_LT(dos_open_data("boxgfx\\face2.pcx"), 0);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_LT(dos_open("game\\missing.sav", DOS_READ), 0);   // not ours: not told
  EXPECT_LT(dos_open("boxgfx\\missing.sav", DOS_READ), 0);
  int16_t font = dos_open_data("boxgfx\\small.fnt");
  int16_t save = dos_open("game\\save.sav", DOS_READ);
  dos_refuse(font, "too short");
  dos_refuse(save, "not told");
  dos_close(font);
  dos_close(save);
  dos_refuse(font, "a closed handle is not told");
  EXPECT_EQ(notices, (std::vector<std::string>{
                         (installed / "plimgfx" / "map_x180.pcx").string() + ": No such file or directory",
                         "boxgfx/face2.pcx: Is a directory",
                         "boxgfx/small.fnt: too short",
                     }));
}

// Places in layers: each file from the first place that has it, a file none
// has told with the last place tried.
TEST_F(DosDataFolders, EachFileComesFromTheFirstPlaceThatHasIt) {
  plimtest::TempDir own;
  fs::create_directories(own / "plimgfx");
  plimtest::write_file(own / "plimgfx" / "plim.pal", "own palette");
  const std::string own_path = own.path().string(), installed_path = installed.path().string();
  const char* const places[] = {"/no/such/place", own_path.c_str(), installed_path.c_str()};
  dos_set_data_places(places, 3);
  auto read_data = [](const char* path) {
    int16_t h = dos_open_data(path);
    if (h < 0) return std::string("<missing>");
    char buffer[64];
    uint16_t n = dos_read(h, buffer, sizeof buffer);
    dos_close(h);
    return std::string(buffer, n);
  };
  EXPECT_EQ(read_data("plimgfx\\plim.pal"), "own palette");
  EXPECT_EQ(read_data("boxgfx\\defptr.pcx"), "installed pointer");
  EXPECT_EQ(read_data("boxgfx\\small.fnt"), "font");   // the current folder still comes first
  EXPECT_EQ(read_data("plimgfx\\map_x180.pcx"), "<missing>");
  EXPECT_EQ(notices, (std::vector<std::string>{
                         (installed / "plimgfx" / "map_x180.pcx").string() + ": No such file or directory"}));
}

TEST_F(DosDataFolders, WithoutADataFolderNothingFallsBack) {
  const char* const folders[] = {"boxgfx"};
  dos_set_data_folders(folders, 1, "");
  EXPECT_LT(dos_open_data("boxgfx\\defptr.pcx"), 0);
  EXPECT_EQ(notices, (std::vector<std::string>{"boxgfx/defptr.pcx: No such file or directory"}));
}

}  // namespace
