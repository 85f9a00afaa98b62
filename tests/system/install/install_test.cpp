// The installed program finds its own data from a folder that holds none:
// once installed into a prefix of its own, and once unpacked from the Debian
// package. Each run opens a copy of the sample save on the headless runner
// and shows the main screen as its reference frame has it, then takes the
// desktop's ways in (--choose, the game beside the save).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"
#include "tests/support/xserver.h"

namespace fs = std::filesystem;

namespace {

// Runs bin/plimedit-headless under prefix from a folder holding only a copy of
// the sample save, and checks its first frame against the main screen's.
void expect_main_screen_from_empty_folder(const fs::path& prefix) {
  plimtest::TempDir run;
  fs::copy_file(plimtest::source_path("samples/SAMPLE.SAV"), run / "SAMPLE.SAV");
  plimtest::write_file(run / "script.txt", "move 200 40\nidle 2\nsnap main.png\nkey esc\n");
  // Nothing from the environment may point the program at the source tree.
  const std::vector<std::string> env = {"PLIMEDIT_DATA="};
  plimtest::RunResult r = plimtest::run_program((prefix / "bin" / "plimedit-headless").string(),
                                                {"--script", "script.txt", "--", "SAMPLE.SAV"}, run.path(),
                                                60, env);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  ASSERT_TRUE(plimtest::read_png_rgb((run / "main.png").string(), &rgb, &width, &height));
  ASSERT_EQ(width, 320);
  ASSERT_EQ(height, 240);
  plimtest::expect_rgb_matches_golden(rgb.data(), width, height, "tests/golden/editor/main_screen.png");
  EXPECT_FALSE(fs::exists(run / "SAMPLE.SAV.bak"));   // nothing was changed, so nothing backed up

  plimtest::RunResult help =
      plimtest::run_program((prefix / "bin" / "plimedit").string(), {"--help"}, run.path(), 60, env);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("\n  " + fs::canonical(prefix / "share" / "plimedit").string() + "\n"),
            std::string::npos)
      << help.out;
}

// As a desktop starts it, from a folder unrelated to the game: --choose, and
// the save browser walked to the game's folder to open the save there (the
// program then works there), and a save named with no game folder given (the game is
// found beside it, outputs stay in the current folder). Either way Get sounds
// finds the game and extracts its first stored sound.
void expect_desktop_ways_in(const fs::path& prefix) {
  plimtest::TempDir temp;
  fs::path games = temp / "games", home = temp / "home", bin = temp / "bin";
  fs::create_directories(home);
  fs::create_directories(bin);
  fs::copy(plimtest::source_path("samples/game"), games, fs::copy_options::recursive);
  fs::copy_file(plimtest::source_path("samples/SAMPLE.SAV"), games / "SAVE1.SAV");
  // From home up, down to games/ (after bin/), where the save is selected.
  const std::string browse = "idle 3\nkey enter\nidle 2\nkey down\nkey down\nkey enter\nidle 2\nkey enter\n";
  const std::string sounds = "idle 3\nmove 285 56\npress\nrelease\nidle 3\nmove 205 110\npress\nrelease\n"
                             "idle 3\nkey esc\nidle 3\nkey esc\n";
  plimtest::write_file(temp / "browse.txt", browse + sounds);
  plimtest::write_file(temp / "script.txt", sounds);
  const std::vector<std::string> env = {"PLIMEDIT_DATA=", "PATH=" + bin.string(), "DISPLAY=:99"};
  const std::string headless = (prefix / "bin" / "plimedit-headless").string();
  const std::string script = (temp / "script.txt").string();

  const std::string browse_script = (temp / "browse.txt").string();
  plimtest::RunResult chosen =
      plimtest::run_program(headless, {"--script", browse_script, "--", "--choose"}, home, 60, env);
  EXPECT_EQ(chosen.status, 0) << chosen.out << chosen.err;
  EXPECT_TRUE(fs::is_regular_file(games / "FANFARE.WAV"));
  EXPECT_TRUE(fs::is_empty(home));

  plimtest::RunResult named =
      plimtest::run_program(headless, {"--script", script, "--", "../games/SAVE1.SAV"}, home, 60, env);
  EXPECT_EQ(named.status, 0) << named.out << named.err;
  EXPECT_EQ(plimtest::read_file(home / "FANFARE.WAV"), plimtest::read_file(games / "FANFARE.WAV"));

  for (const char* option : {"--help", "--version"}) {
    plimtest::RunResult answer = plimtest::run_program(headless, {option}, home, 60, env);
    EXPECT_EQ(answer.status, 0) << option;
  }
}

TEST(Installed, IntoAPrefixRunsFromAFolderWithoutData) {
  plimtest::TempDir prefix;
  plimtest::RunResult install = plimtest::run_program(
      PLIM_CMAKE, {"--install", PLIM_BINARY_DIR, "--prefix", prefix.path().string()}, prefix.path(), 120);
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  for (const char* file : {"bin/plimtool", "share/man/man1/plimedit.1.gz", "share/man/man1/plimedit-headless.1.gz",
                           "share/man/man1/plimtool.1.gz", "share/doc/plimedit/copyright",
                           "share/doc/plimedit/changelog.gz", "share/doc/plimedit/README.md",
                           "share/applications/plimedit.desktop",
                           "share/icons/hicolor/128x128/apps/plimedit.png", "share/plimedit/boxgfx/small.fnt",
                           "share/plimedit/plimgfx/map_x180.pcx", "share/bash-completion/completions/plimtool"})
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  // The desktop entry as a desktop reads it: any complaint, even a hint, fails.
  std::string validate = plimtest::find_in_path("desktop-file-validate");
  if (!validate.empty()) {
    plimtest::RunResult entry = plimtest::run_program(
        validate, {(prefix / "share/applications/plimedit.desktop").string()}, prefix.path());
    EXPECT_EQ(entry.status, 0) << entry.out << entry.err;
    EXPECT_EQ(entry.out + entry.err, "");
  }
  // Started from a menu with no file, the editor asks for one.
  EXPECT_NE(plimtest::read_file(prefix / "share/applications/plimedit.desktop").find("\nExec=plimedit --choose %f\n"),
            std::string::npos);
  // Offered by "Open with" for .sav files, claiming no default: our own type's
  // glob weighs less than the desktop's for them, as the database built from
  // the installed entry says.
  EXPECT_NE(plimtest::read_file(prefix / "share/applications/plimedit.desktop")
                .find("\nMimeType=application/x-spss-sav;application/x-plim-save;\n"),
            std::string::npos);
  ASSERT_TRUE(fs::is_regular_file(prefix / "share/mime/packages/plimedit.xml"));
  std::string update_mime = plimtest::find_in_path("update-mime-database");
  if (!update_mime.empty()) {
    plimtest::RunResult built =
        plimtest::run_program(update_mime, {(prefix / "share/mime").string()}, prefix.path(), 60);
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    std::string globs = plimtest::read_file(prefix / "share/mime/globs2");
    size_t at = globs.find(":application/x-plim-save:*.sav");
    ASSERT_NE(at, std::string::npos) << globs;
    size_t line = globs.rfind('\n', at) + 1;
    int weight = std::stoi(globs.substr(line, at - line));
    EXPECT_LT(weight, 50) << "the default weight of every other program's type";
  }
  expect_main_screen_from_empty_folder(prefix.path());
  expect_desktop_ways_in(prefix.path());
}

TEST(Installed, FromTheDebianPackageRunsFromAnEmptyFolder) {
  std::string dpkg_deb = plimtest::find_in_path("dpkg-deb");
  if (dpkg_deb.empty()) GTEST_SKIP() << "dpkg-deb is not installed";
  plimtest::TempDir work;
  plimtest::RunResult pack = plimtest::run_program(
      PLIM_CPACK, {"--config", std::string(PLIM_BINARY_DIR) + "/CPackConfig.cmake", "-B", work.path().string()},
      work.path(), 180);
  ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
  fs::path deb;
  for (const auto& e : fs::directory_iterator(work.path()))
    if (e.path().extension() == ".deb") deb = e.path();
  ASSERT_FALSE(deb.empty()) << pack.out;

  plimtest::RunResult fields = plimtest::run_program(
      dpkg_deb, {"--field", deb.string(), "Package", "Depends", "Recommends", "Suggests"}, work.path());
  EXPECT_EQ(fields.out.rfind("Package: plimedit\n", 0), 0u) << fields.out;
  EXPECT_NE(fields.out.find("libsdl2"), std::string::npos) << fields.out;
  // The save browser finds saves: a native chooser is only suggested.
  EXPECT_EQ(fields.out.find("Recommends:"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("\nSuggests: zenity | kdialog"), std::string::npos) << fields.out;
  // The package as Debian's checker reads it, where it is installed: no error
  // and no warning (compressed man pages, a copyright file, a description
  // with its summary line, one man page per program).
  std::string lintian = plimtest::find_in_path("lintian");
  if (!lintian.empty()) {
    plimtest::RunResult check =
        plimtest::run_program(lintian, {"--fail-on", "error,warning", deb.string()}, work.path(), 120);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
  }

  fs::path root = work / "root";
  plimtest::RunResult unpack = plimtest::run_program(dpkg_deb, {"-x", deb.string(), root.string()}, work.path());
  ASSERT_EQ(unpack.status, 0) << unpack.err;
  EXPECT_TRUE(fs::is_regular_file(root / "usr/share/bash-completion/completions/plimtool"));
  expect_main_screen_from_empty_folder(root / "usr");
  expect_desktop_ways_in(root / "usr");
}

}  // namespace
