// plimtool's sounds and pictures against the dialogs': the dialogs' Extract
// and Save are called in process on the sample game, plimtool is run on the
// same folder, and every file must hold the same bytes. The PNGs decode to
// the TGAs' indices and palette; hostile names stored in an archive never put
// a file outside --out.
#include <png.h>

#include "tests/editor/archive_fixture.h"
#include "tests/support/testsupport.h"

namespace archive_test {
namespace {

Selector& sound_list() { return *static_cast<Selector*>(sounds_dialog.widgets[2].data); }
Selector& picture_list() { return *static_cast<Selector*>(pictures_dialog.widgets[3].data); }

// Regular files below a folder, relative to it, sorted, with their bytes.
std::map<std::string, Bytes> tree(const fs::path& top) {
  std::map<std::string, Bytes> files;
  for (const auto& e : fs::recursive_directory_iterator(top))
    if (e.is_regular_file()) files[fs::relative(e.path(), top).string()] = read_file(e.path());
  return files;
}

// The dialogs' files, taken from the current folder into a folder of their own.
std::map<std::string, Bytes> move_outputs(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_regular_file()) fs::rename(e.path(), to / e.path().filename());
  return tree(to);
}

class ToolArchives : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    for (const auto& e : fs::directory_iterator(PLIM_SAMPLE_DIR)) fs::copy(e.path(), game() / e.path().filename());
    fs::copy(PLIM_PALETTE, work() / "plimgfx" / "plim.pal");
    fs::create_directories(work() / "dialogs");
  }
  plimtest::RunResult tool(const std::vector<std::string>& args) {
    return plimtest::run_program(PLIMTOOL_EXE, args, work());
  }
};

TEST_F(ToolArchives, AllSoundsAreTheDialogsBytes) {
  ASSERT_EQ(open_sound_archive(), 0);
  ASSERT_GT(sound_list().count, 0);
  for (uint16_t i = 1; i <= sound_list().count; ++i) {
    sound_list().current = i;
    ASSERT_EQ(extract_sound(), 0);
  }
  close_sound_archive();
  std::map<std::string, Bytes> dialogs = move_outputs(work(), dir / "from_dialogs");
  ASSERT_EQ(dialogs.size(), size_t(sound_list().count ? sound_list().count : dialogs.size()));

  plimtest::RunResult r = tool({"sounds", "extract", "game", "--all", "--out", "out"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "no progress line without a terminal";
  EXPECT_EQ(tree(work() / "out"), dialogs);

  // Once more: the files exist, and only --force replaces them.
  r = tool({"sounds", "extract", "game", "--all", "--out", "out"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  EXPECT_EQ(tool({"sounds", "extract", "game", "--all", "--out", "out", "--force"}).status, 0);
  EXPECT_EQ(tree(work() / "out"), dialogs);

  plimtest::RunResult list = tool({"sounds", "list", "game"});
  EXPECT_EQ(list.status, 0);
  for (const auto& [name, bytes] : dialogs) EXPECT_NE(list.out.find(name), std::string::npos) << list.out;
}

// The indices and palette of an indexed PNG, top row first.
bool read_indexed_png(const fs::path& path, Bytes* indices, Bytes* palette, int* width, int* height) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  bool ok = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8;
  *width = int(png_get_image_width(png, info));
  *height = int(png_get_image_height(png, info));
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  palette->clear();
  for (int i = 0; i < count; ++i) palette->insert(palette->end(), {colours[i].red, colours[i].green, colours[i].blue});
  indices->assign(size_t(*width) * size_t(*height), 0);
  std::vector<png_bytep> rows(static_cast<size_t>(*height));
  for (int y = 0; y < *height; ++y) rows[size_t(y)] = indices->data() + size_t(y) * size_t(*width);
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

TEST_F(ToolArchives, AllPicturesAreTheDialogsTgasAndThePngsHoldTheSame) {
  ASSERT_EQ(list_picture_archives(), 0);
  ASSERT_GT(picture_list().count, 0);
  for (uint16_t i = 1; i <= picture_list().count; ++i) {
    picture_list().current = i;
    ASSERT_EQ(save_picture_tga(), 0);
  }
  release_picture_list();
  std::map<std::string, Bytes> dialogs = move_outputs(work(), dir / "from_dialogs");
  ASSERT_FALSE(dialogs.empty());

  plimtest::RunResult r = tool({"pictures", "export", "game", "--all", "--out", "tga"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tree(work() / "tga"), dialogs);

  r = tool({"pictures", "export", "game", "--all", "--format", "png", "--out", "png"});
  ASSERT_EQ(r.status, 0) << r.err;
  bool magick = r.status == 0 && plimtest::run_program("/bin/sh", {"-c", "convert -version"}, work()).out.find("ImageMagick") != std::string::npos;
  for (const auto& [tga_name, tga] : dialogs) {
    SCOPED_TRACE(tga_name);
    std::string png_name = tga_name.substr(0, tga_name.size() - 4) + ".PNG";
    Bytes indices, palette;
    int width = 0, height = 0;
    ASSERT_TRUE(read_indexed_png(work() / "png" / png_name, &indices, &palette, &width, &height));
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 240);
    ASSERT_EQ(palette.size(), 768u);
    for (size_t k = 0; k < 768; k += 3) {
      ASSERT_EQ(palette[k], tga[18 + k + 2]) << k;
      ASSERT_EQ(palette[k + 1], tga[18 + k + 1]) << k;
      ASSERT_EQ(palette[k + 2], tga[18 + k]) << k;
    }
    // The TGA's rows run from the bottom up.
    for (size_t y = 0; y < 240; ++y)
      ASSERT_TRUE(std::equal(indices.begin() + long(y * 320), indices.begin() + long(y * 320 + 320),
                             tga.begin() + long(786 + (239 - y) * 320)))
          << "row " << y;
    if (!magick) continue;
    fs::path rgb = work() / (png_name + ".rgb");
    plimtest::RunResult c = plimtest::run_program("/bin/sh", {"-c", "convert png/" + png_name + " -depth 8 rgb:" + rgb.string()}, work());
    ASSERT_EQ(c.status, 0) << c.err;
    Bytes pixels = read_file(rgb);
    ASSERT_EQ(pixels.size(), 320u * 240u * 3u);
    for (size_t i = 0; i < indices.size(); ++i)
      ASSERT_TRUE(std::equal(pixels.begin() + long(3 * i), pixels.begin() + long(3 * i + 3),
                             palette.begin() + long(3 * indices[i])))
          << "pixel " << i;
  }
}

// A signal at a chosen write of a batch (the file layer's hook, which the
// tool takes as --write-fault): the file being written when it comes is given
// up whole, so that no temporary file is left and an earlier file of its name
// stays as it was; the files before it are whole, and no later one is begun.
TEST_F(ToolArchives, ASignalStopsABatchLeavingOnlyWholeFiles) {
  const std::vector<std::string> pictures{"pictures", "export", "game", "--all", "--force", "--out"};
  const std::vector<std::string> sounds{"sounds", "extract", "game", "--all", "--force", "--out"};
  struct Case {
    const char* what;
    const std::vector<std::string>& command;
    const char* fault;
    int status;
    std::vector<std::string> whole;   // written before the signal came
    std::string cut;                  // being written when it came
  };
  // A picture's TGA takes three writes, a sound one.
  const Case cases[] = {
      {"as the second picture begins", pictures, "write:4:sigint", 130, {"PLIM000.TGA"}, "PLIM001.TGA"},
      {"inside the first picture", pictures, "write:2:sighup", 129, {}, "PLIM000.TGA"},
      {"as the third sound begins", sounds, "write:3:sigterm", 143, {"FANFARE.WAV", "CLASH.WAV"}, "HOOVES.WAV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work() / "want");
    fs::remove_all(work() / "out");
    std::vector<std::string> args = c.command;
    args.push_back("want");
    ASSERT_EQ(tool(args).status, 0);
    const std::map<std::string, Bytes> want = tree(work() / "want");
    fs::create_directories(work() / "out");
    write_file(work() / "out" / c.cut, Bytes{'o', 'l', 'd'});

    args.back() = "out";
    args.insert(args.begin(), {"--write-fault", c.fault});
    plimtest::RunResult r = tool(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "plimtool: interrupted: " + std::to_string(c.whole.size()) + " of 3 files written into out\n");
    std::map<std::string, Bytes> expected{{c.cut, Bytes{'o', 'l', 'd'}}};
    for (const std::string& name : c.whole) expected[name] = want.at(name);
    EXPECT_EQ(tree(work() / "out"), expected);
  }
}

// Stored names that would steer the output path: only their last part is
// used, and those that leave nothing are skipped with status 3.
TEST_F(ToolArchives, HostileNamesNeverLeaveTheOutputFolder) {
  const char* names[] = {"..\\..\\EV.VOC", "/tmp/ABS.VOC", "C:DRIVE.VOC", "..", "a/..", "OK.VOC", "\x01X.VOC"};
  Bytes archive{uint8_t(std::size(names)), 0};
  uint32_t offset = uint32_t(2 + 25 * std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) {
    for (uint32_t v : {uint32_t(4), uint32_t(0), offset + uint32_t(4 * i)})
      for (int b = 0; b < 4; ++b) archive.push_back(uint8_t(v >> (8 * b)));
    for (size_t k = 0; k < 13; ++k) archive.push_back(k < std::strlen(names[i]) ? uint8_t(names[i][k]) : 0);
  }
  for (size_t i = 0; i < std::size(names); ++i) archive.insert(archive.end(), 4, uint8_t('a' + i));
  write_file(game() / "PLIM.SND", archive);

  std::map<std::string, Bytes> before = tree(dir);
  plimtest::RunResult s = tool({"sounds", "extract", "game", "--all", "--out", "out"});
  EXPECT_EQ(s.status, 3) << s.err;
  EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 3) << s.err;   // "..", "a/..", and the control byte

  std::map<std::string, Bytes> after = tree(dir);
  std::vector<std::string> added;
  for (const auto& [name, bytes] : after)
    if (!before.count(name)) added.push_back(name);
  EXPECT_EQ(added, (std::vector<std::string>{"work/out/ABS.VOC", "work/out/DRIVE.VOC", "work/out/EV.VOC",
                                             "work/out/OK.VOC"}));
  EXPECT_EQ(after["work/out/EV.VOC"], Bytes(4, 'a'));
}

// A sound archive of the given entries, each stored after the directory in
// order.
Bytes sound_archive(const std::vector<std::pair<std::string, Bytes>>& entries) {
  Bytes archive{uint8_t(entries.size()), uint8_t(entries.size() >> 8)};
  uint32_t offset = uint32_t(2 + 25 * entries.size());
  for (const auto& [name, bytes] : entries) {
    for (uint32_t v : {uint32_t(bytes.size()), uint32_t(0), offset})
      for (int b = 0; b < 4; ++b) archive.push_back(uint8_t(v >> (8 * b)));
    for (size_t k = 0; k < 13; ++k) archive.push_back(k < name.size() ? uint8_t(name[k]) : 0);
    offset += uint32_t(bytes.size());
  }
  for (const auto& entry : entries) archive.insert(archive.end(), entry.second.begin(), entry.second.end());
  return archive;
}

// One rule for whether an output exists: the name is matched as the file
// layer's writer matches it, without regard to case, so no existing file of
// any case is replaced without --force, and two entries of one batch that
// land on one file never write over each other: the later is refused with a
// line naming both, the rest are written, and the run ends with status 1.
TEST_F(ToolArchives, NoOutputReplacesAFileOfAnyCase) {
  const Bytes old_bytes{'o', 'l', 'd'};
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> sounds;   // the archive; none: the sample pictures
    std::vector<std::string> args;                       // after the command and "game"
    std::map<std::string, Bytes> before;                 // in work/, relative
    int status;
    const char* says;
    std::map<std::string, Bytes> after;                  // the files of out/ (or of work/ for "--out .")
  };
  const Bytes one{'1'}, two{'2'}, three{'3'};
  const Case cases[] = {
      {"the exact name", {{"FANFARE.WAV", one}}, {"--out", "out"}, {{"out/FANFARE.WAV", old_bytes}}, 2,
       "out/FANFARE.WAV: not written: already exists; give --force", {{"FANFARE.WAV", old_bytes}}},
      {"another case", {{"fanfare.wav", one}, {"CLASH.WAV", two}}, {"--out", "out"}, {{"out/FANFARE.WAV", old_bytes}},
       2, "out/fanfare.wav: not written: already exists; give --force",
       {{"FANFARE.WAV", old_bytes}, {"CLASH.WAV", two}}},
      {"another case, forced", {{"fanfare.wav", one}}, {"--out", "out", "--force"}, {{"out/FANFARE.WAV", old_bytes}},
       0, "", {{"FANFARE.WAV", one}}},
      {"two entries alike", {{"CASE.WAV", one}, {"case.wav", two}, {"OTHER.WAV", three}}, {"--out", "out"}, {}, 1,
       "out/case.wav: not written: case.wav lands on the same file as CASE.WAV, written before it",
       {{"CASE.WAV", one}, {"OTHER.WAV", three}}},
      {"two entries alike, forced", {{"CASE.WAV", one}, {"case.wav", two}}, {"--out", "out", "--force"}, {}, 1,
       "case.wav lands on the same file as CASE.WAV", {{"CASE.WAV", one}}},
      {"an entry named like the player's save", {{"sample.sav", one}}, {"--out", "."},
       {{"SAMPLE.SAV", old_bytes}}, 2, "./sample.sav: not written: already exists", {{"SAMPLE.SAV", old_bytes}}},
      {"a picture's TGA in another case", {}, {"--out", "out"}, {{"out/plim000.tga", old_bytes}}, 2,
       "out/PLIM000.TGA: not written: already exists", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"out", "SAMPLE.SAV"}) fs::remove_all(work() / name);
    fs::create_directories(work() / "out");
    for (const auto& [name, bytes] : c.before) write_file(work() / name, bytes);
    bool sounds = !c.sounds.empty();
    if (sounds) write_file(game() / "PLIM.SND", sound_archive(c.sounds));
    std::vector<std::string> args{sounds ? "sounds" : "pictures", sounds ? "extract" : "export", "game", "--all"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    plimtest::RunResult r = tool(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 0 ? 0 : 1) << r.err;
    if (!sounds) {
      EXPECT_EQ(read_file(work() / "out" / "plim000.tga"), old_bytes);
      EXPECT_FALSE(fs::exists(work() / "out" / "PLIM000.TGA") &&
                   fs::equivalent(work() / "out" / "PLIM000.TGA", work() / "out" / "plim000.tga"));
      continue;
    }
    bool here = c.args[1] == ".";
    std::map<std::string, Bytes> after = here ? std::map<std::string, Bytes>{} : tree(work() / "out");
    if (here) after["SAMPLE.SAV"] = read_file(work() / "SAMPLE.SAV");
    EXPECT_EQ(after, c.after);
  }
}

// Two pictures whose names differ only in case have one TGA name: the later
// is refused, naming both.
TEST_F(ToolArchives, TwoPicturesOfOneTgaNameAreNotWrittenOverEachOther) {
  plimtest::RunResult want = tool({"pictures", "export", "game", "PLIM_DAT.000", "--out", "want"});
  ASSERT_EQ(want.status, 0) << want.err;
  fs::copy_file(game() / "PLIM_DAT.001", game() / "plim_dat.000");
  plimtest::RunResult r = tool({"pictures", "export", "game", "--all", "--out", "out"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "plimtool: out/PLIM000.TGA: not written: plim_dat.000 lands on the same file as PLIM_DAT.000, "
                   "written before it\n");
  EXPECT_EQ(read_file(work() / "out" / "PLIM000.TGA"), read_file(work() / "want" / "PLIM000.TGA"));
  EXPECT_EQ(tree(work() / "out").size(), 3u);
}

// The command reads the archive's whole directory, past the dialog's limit
// of 2,621 entries, and says so when the file holds fewer than it claims.
TEST_F(ToolArchives, AnArchiveOfFiveThousandSoundsIsReadWhole) {
  constexpr size_t COUNT = 5000;
  std::vector<std::pair<std::string, Bytes>> entries;
  for (size_t i = 0; i < COUNT; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%04zu.VOC", i);
    entries.push_back({name, Bytes{uint8_t(i), uint8_t(i >> 8)}});
  }
  const Bytes archive = sound_archive(entries);
  write_file(game() / "PLIM.SND", archive);
  plimtest::RunResult list = tool({"sounds", "list", "game"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), long(COUNT));
  EXPECT_NE(list.out.find("S4999.VOC"), std::string::npos);

  plimtest::RunResult r = tool({"sounds", "extract", "game", "--all", "--out", "out"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, Bytes> out = tree(work() / "out");
  EXPECT_EQ(out.size(), COUNT);
  EXPECT_EQ(out["S4999.VOC"], (Bytes{uint8_t(4999 & 0xFF), uint8_t(4999 >> 8)}));

  // A directory cut off after 3,000 entries: refused, with both numbers.
  write_file(game() / "PLIM.SND", Bytes(archive.begin(), archive.begin() + 2 + 25 * 3000 + 10));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"sounds", "list", "game"},
                                               {"sounds", "extract", "game", "--all", "--out", "cut"}}) {
    SCOPED_TRACE(args[1]);
    plimtest::RunResult cut = tool(args);
    EXPECT_EQ(cut.status, 3);
    EXPECT_EQ(cut.out, "");
    EXPECT_EQ(cut.err, "plimtool: game/PLIM.SND: its directory holds 5000 entries, of which 3000 could be read; "
                       "damaged\n");
  }
  EXPECT_FALSE(fs::exists(work() / "cut"));
}

}  // namespace
}  // namespace archive_test
