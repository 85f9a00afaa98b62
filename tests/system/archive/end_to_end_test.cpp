// The whole program on the headless machine, driven by a script through the
// main screen's Get sounds and Pictures buttons with the sample game folder:
// a sound is extracted byte for byte, a picture is viewed full-screen and
// saved; and a directory too big for memory ends the program.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "shell/exit_status.h"
#include "tests/support/bytes.h"
#include "tests/support/look.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory set up as `make run` does: the program's data, a save
// file and the sample game folder.
struct RunDir {
  plimtest::TempDir dir;
  RunDir() {
    fs::copy(plimtest::source_path("boxgfx"), dir / "boxgfx", fs::copy_options::recursive);
    fs::copy(plimtest::source_path("plimgfx"), dir / "plimgfx", fs::copy_options::recursive);
    fs::copy(plimtest::source_path("samples/game"), dir / "game", fs::copy_options::recursive);
    plimtest::write_file(dir / "GAME.SAV", std::string(2000, '\0'));
  }
  plimtest::RunResult run(const std::string& script, const std::vector<std::string>& options = {}) {
    plimtest::write_file(dir / "steps.txt", script);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--script", (dir / "steps.txt").string(), "--", "GAME.SAV", "game"});
    return plimtest::run_program(PLIM_HEADLESS_EXE, args, dir.path());
  }
};

// The bytes of a stored file of the sample PLIM.SND, found through its directory.
std::string stored_file(const std::string& archive, const char* name) {
  size_t count = plimtest::u16_at(archive, 0);
  for (size_t i = 0; i < count; ++i) {
    size_t entry = 2 + 25 * i;
    if (std::strcmp(archive.c_str() + entry + 12, name) == 0)
      return archive.substr(plimtest::u32_at(archive, entry + 8), plimtest::u32_at(archive, entry));
  }
  return {};
}

// The sample picture decoded straight from its pairs, top row first.
std::vector<uint8_t> sample_picture(const std::string& file) {
  std::vector<uint8_t> pixels(320 * 240);
  int row = 239, column = 0;
  for (size_t i = 0; i + 1 < file.size() && row >= 0; i += 2)
    for (int n = 0; n < uint8_t(file[i + 1]) && row >= 0; ++n) {
      pixels[size_t(row * 320 + column)] = uint8_t(file[i]);
      if (++column == 320) column = 0, --row;
    }
  return pixels;
}

std::vector<uint8_t> png_rgb(const fs::path& path) {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  EXPECT_TRUE(plimtest::read_png_rgb(path.string(), &rgb, &w, &h)) << path;
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  return rgb;
}

// Screen points of the buttons: Get sounds and Pictures on the main screen,
// Extract in the sound dialog, View and Save in the picture dialog.
const char* const script = R"(idle 3
move 285 56
press
release
idle 3
move 205 110
press
release
idle 3
snap after-extract.png
key esc
idle 3
move 285 71
press
release
idle 3
move 205 100
idle 2
snap before-view.png
press
release
idle 3
snap during-view.png
key f1
idle 3
snap after-view.png
move 205 115
press
release
idle 3
snap after-save.png
key esc
idle 3
key esc
)";

// The status line of a frame the script took.
::testing::AssertionResult status_shows(const fs::path& png, const std::string& text) {
  return plimtest::shows_text(plimtest::read_screen(png), TEXT_INDENT, STATUS_TOP + TEXT_DROP, 318, text);
}

TEST(ArchiveEndToEnd, ExtractViewAndSaveFromTheMainScreen) {
  RunDir run;
  plimtest::RunResult r = run.run(script);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  std::string archive = plimtest::read_file(run.dir / "game" / "PLIM.SND");
  std::string fanfare = stored_file(archive, "FANFARE.WAV");
  ASSERT_FALSE(fanfare.empty());
  EXPECT_EQ(plimtest::read_file(run.dir / "FANFARE.WAV"), fanfare);
  EXPECT_TRUE(status_shows(run.dir / "after-extract.png", "File extracted..."));

  // The view shows the first picture through the palette, every pixel.
  std::vector<uint8_t> picture = sample_picture(plimtest::read_file(run.dir / "game" / "PLIM_DAT.000"));
  std::string palette = plimtest::read_file(run.dir / "plimgfx" / "plim.pal");
  ASSERT_EQ(palette.size(), 768u);
  static headless::Frame expected;
  std::memcpy(expected.pixels, picture.data(), picture.size());
  for (size_t i = 0; i < 768; ++i) expected.dac[i] = uint8_t(uint8_t(palette[i]) >> 2);
  std::vector<uint8_t> expected_rgb(320 * 240 * 3);
  headless::frame_rgb(expected, expected_rgb.data());
  EXPECT_EQ(png_rgb(run.dir / "during-view.png"), expected_rgb);

  // A key brings back the dialog under the DAC it had before.
  EXPECT_EQ(png_rgb(run.dir / "after-view.png"), png_rgb(run.dir / "before-view.png"));

  std::string tga = plimtest::read_file(run.dir / "PLIM000.TGA");
  ASSERT_EQ(tga.size(), 77586u);
  for (int y = 0; y < 240; ++y)
    ASSERT_EQ(std::memcmp(tga.data() + 786 + (239 - y) * 320, picture.data() + y * 320, 320), 0) << y;
}

// The program's data in layers, as a player sets it up: no data in the
// current folder, the game's palette alone in a folder of the user's own, all
// else from the installed copy beside the program. The view shows the
// picture through the user's palette; PLIMEDIT_DATA holding only the palette
// stands in front of the rest in the same way and stops nothing.
TEST(ArchiveEndToEnd, AUsersOwnPaletteStandsInFrontOfTheInstalledData) {
  std::string palette(768, '\0');
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = char(uint8_t(255 - i % 256) & 0xFC);
  const std::string view = "idle 3\nmove 285 71\npress\nrelease\nidle 3\nmove 205 100\npress\nrelease\n"
                           "idle 3\nsnap during-view.png\nkey f1\nidle 3\nkey esc\nidle 3\nkey esc\n";
  ASSERT_NE(plimtest::read_file(plimtest::source_path("plimgfx/plim.pal")), palette);
  plimtest::TempDir own;
  fs::create_directories(own / "plimedit" / "plimgfx");
  plimtest::write_file(own / "plimedit" / "plimgfx" / "plim.pal", palette);
  const std::vector<std::string> layers[] = {
      {"XDG_DATA_HOME=" + own.path().string(), "PLIMEDIT_DATA="},
      {"XDG_DATA_HOME=/nowhere", "PLIMEDIT_DATA=" + (own / "plimedit").string()},
  };
  for (const auto& env : layers) {
    SCOPED_TRACE(env[0] + " " + env[1]);
    RunDir run;
    fs::remove_all(run.dir / "boxgfx");
    fs::remove_all(run.dir / "plimgfx");
    plimtest::write_file(run.dir / "steps.txt", view);
    plimtest::RunResult r =
        plimtest::run_program(PLIM_HEADLESS_EXE, {"--script", (run.dir / "steps.txt").string(), "--", "GAME.SAV", "game"},
                              run.dir.path(), 60, env);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<uint8_t> picture = sample_picture(plimtest::read_file(run.dir / "game" / "PLIM_DAT.000"));
    std::vector<uint8_t> shot = png_rgb(run.dir / "during-view.png");
    ASSERT_EQ(shot.size(), picture.size() * 3);
    // The DAC keeps six bits of each colour; the palette's low two are 0.
    for (size_t at : {size_t(0), size_t(160 * 320 + 100), picture.size() - 1}) {
      uint8_t colour = picture[at];
      std::vector<uint8_t> seen(shot.begin() + long(at * 3), shot.begin() + long(at * 3 + 3));
      static headless::Frame one;
      one = {};
      one.pixels[0] = colour;
      for (int c = 0; c < 3; ++c) one.dac[colour * 3 + c] = uint8_t(uint8_t(palette[colour * 3 + c]) >> 2);
      std::vector<uint8_t> want(320 * 240 * 3);
      headless::frame_rgb(one, want.data());
      EXPECT_EQ(seen, std::vector<uint8_t>(want.begin(), want.begin() + 3)) << "pixel " << at << ", colour " << int(colour);
    }
  }
}

// The same run on a disk that takes 8 KB: the extract and the TGA fail, and
// the older files of their names are kept whole, with nothing left beside them.
TEST(ArchiveEndToEnd, FullDiskKeepsOlderOutputsWhole) {
  RunDir run;
  plimtest::write_file(run.dir / "FANFARE.WAV", "older sound");
  plimtest::write_file(run.dir / "PLIM000.TGA", "older picture");
  auto before = fs::directory_iterator(run.dir.path());
  size_t entries = size_t(std::distance(before, fs::directory_iterator()));
  plimtest::RunResult r = run.run(script, {"--write-fault", "bytes:8192:enospc"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(plimtest::read_file(run.dir / "FANFARE.WAV"), "older sound");
  EXPECT_EQ(plimtest::read_file(run.dir / "PLIM000.TGA"), "older picture");
  // Each failure stays on the screen the user sees, not only for a frame.
  EXPECT_TRUE(status_shows(run.dir / "after-extract.png", "Can't write file - disk full?..."));
  EXPECT_TRUE(status_shows(run.dir / "after-save.png", "Can't write file - disk full?..."));
  // The script's file and its five frames are all that is new.
  auto after = fs::directory_iterator(run.dir.path());
  EXPECT_EQ(size_t(std::distance(after, fs::directory_iterator())), entries + 6);
}

// A real full file system: a small tmpfs (where the machine lets a root test
// mount one), filled until 8 KB are left. Skipped elsewhere.
TEST(ArchiveEndToEnd, RealFullFileSystemKeepsOlderOutputsWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  plimtest::TempDir base;
  fs::path disk = base / "disk";
  fs::create_directory(disk);
  if (mount("plimtest", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};

  // The program's data and the game are read from the source tree.
  for (const char* data : {"boxgfx", "plimgfx"}) fs::create_directory_symlink(plimtest::source_path(data), disk / data);
  fs::create_directory_symlink(plimtest::source_path("samples/game"), disk / "game");
  plimtest::write_file(disk / "GAME.SAV", std::string(2000, '\0'));
  plimtest::write_file(disk / "FANFARE.WAV", "older sound");
  // The frames go beside the script, off the full disk.
  std::string steps = script;
  for (size_t at = 0; (at = steps.find("snap ", at)) != std::string::npos; at += 5)
    steps.insert(at + 5, base.path().string() + "/");
  plimtest::write_file(base / "steps.txt", steps);

  // Filled to the last byte, then 8 KB given back.
  {
    std::FILE* filler = std::fopen((disk / "FILLER").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    std::setvbuf(filler, nullptr, _IONBF, 0);
    std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    std::fclose(filler);
    fs::resize_file(disk / "FILLER", fs::file_size(disk / "FILLER") - 8192);
  }
  plimtest::RunResult r = plimtest::run_program(
      PLIM_HEADLESS_EXE, {"--script", (base / "steps.txt").string(), "--", "GAME.SAV", "game"}, disk);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(plimtest::read_file(disk / "FANFARE.WAV"), "older sound");
  EXPECT_TRUE(status_shows(base / "after-extract.png", "Can't write file - disk full?..."));
  EXPECT_TRUE(status_shows(base / "after-save.png", "Can't write file - disk full?..."));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(disk)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // No TGA and no temporary file.
  EXPECT_EQ(names, (std::vector<std::string>{"FANFARE.WAV", "FILLER", "GAME.SAV", "boxgfx", "game", "plimgfx"}));
}

// An archive whose directory takes a 64 KB block, with memory left for the
// main screen but not for that block: the program ends as the dialog opens.
TEST(ArchiveEndToEnd, NoMemoryForTheDirectoryEndsTheProgram) {
  RunDir run;
  std::string big(2 + 25 * 2621, '\0');
  plimtest::put_word(big, 0, 2621);
  for (size_t i = 0; i < 2621; ++i) std::memcpy(&big[2 + 25 * i + 12], "X.WAV", 5);
  plimtest::write_file(run.dir / "game" / "PLIM.SND", big);

  // The least memory with which the main screen comes up and quits cleanly.
  const std::string quit = "idle 2\nkey esc\n";
  uint32_t low = 0, high = 400 * 1024;
  ASSERT_EQ(run.run(quit, {"--mem", std::to_string(high)}).status, 0);
  while (high - low > 512) {
    uint32_t mid = (low + high) / 2;
    (run.run(quit, {"--mem", std::to_string(mid)}).status == 0 ? high : low) = mid;
  }
  plimtest::RunResult r =
      run.run("idle 3\nmove 285 56\npress\nrelease\nidle 3\n", {"--mem", std::to_string(high + 4096)});
  EXPECT_EQ(r.status, STATUS_DIALOG_FAILED);
  EXPECT_NE(r.out.find("Event returned error\r\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 22), "Event returned error\r\n");

  // With memory to spare the same archive opens and lists its entries.
  EXPECT_EQ(run.run("idle 3\nmove 285 56\npress\nrelease\nidle 3\nkey esc\nidle 3\nkey esc\n").status, 0);
}

}  // namespace
