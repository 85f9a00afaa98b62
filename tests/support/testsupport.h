// What the test programs share: golden-image comparison, a temporary
// directory (tests/support/tempdir.h), running a built program, and where
// the source tree and the programs are. Beside it: the rule checks of a screen's look in
// tests/support/look.h, the PCX reader in pcx.h, the little-endian byte
// helpers and the save-file comparison in bytes.h, and what the real-window tests share (Xvfb, child
// processes, xdotool and import) in xserver.h.
//
// Link `plim_testsupport`; it brings GoogleTest, the platform and the compile
// definitions PLIM_SOURCE_DIR, PLIM_BINARY_DIR, PLIM_HEADLESS_EXE and
// PLIM_SDL_EXE. A test that runs a program should also
// add_dependencies(its_tests plimedit-headless) so the program is built.
//
//   // Golden images: PNGs under tests/golden/, compared on decoded RGB pixels.
//   // On a mismatch the test fails and writes what it drew as NAME-ACTUAL.png
//   // under BUILD/golden-actual/, in the reference's own folders.
//   // PLIM_UPDATE_GOLDEN=1 rewrites a reference that differs instead, and
//   // fails all the same ("rewrote NAME; look at it, commit it, run again"),
//   // so a run that rewrites references never passes. Beside each whole-frame
//   // comparison stand checks worked out from rules (tests/support/look.h),
//   // which a rewritten reference cannot change; tests/golden/README.md says
//   // how to update a reference.
//   headless::install(); ... draw ...
//   plimtest::expect_frame_matches_golden(plimtest::page_frame(2),
//                                         "tests/golden/fenwy/bevel.png");
//   plimtest::expect_frame_matches_golden(headless::last_frame(), "tests/golden/...");
//   EXPECT_TRUE(plimtest::rgb_matches_golden(rgb, 320, 240, "tests/golden/..."));
//
//   // A fresh directory, removed with everything in it at the end of scope.
//   plimtest::TempDir dir;
//   plimtest::write_file(dir / "GAME.SAV", bytes);
//
//   // Run a program in a directory; stdout and stderr are captured as bytes.
//   plimtest::RunResult r = plimtest::run_program(
//       PLIM_HEADLESS_EXE, {"--script", script.string(), "--", "GAME.SAV"}, dir.path());
//   EXPECT_EQ(r.status, 0);   // exit status, 128 + signal, or -1 when it could not start
//   EXPECT_EQ(r.out, "\n...\r\n");
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backends/headless/host_headless.h"
#include "tests/support/tempdir.h"

namespace plimtest {

namespace fs = std::filesystem;

// --- golden images ---
// A relative path is taken from the source tree's top.
::testing::AssertionResult rgb_matches_golden(const uint8_t* rgb, int width, int height,
                                              const std::string& golden_path);
::testing::AssertionResult frame_matches_golden(const headless::Frame& frame,
                                                const std::string& golden_path);
void expect_frame_matches_golden(const headless::Frame& frame, const std::string& golden_path);
void expect_rgb_matches_golden(const uint8_t* rgb, int width, int height,
                               const std::string& golden_path);
// The top-left 320 x 240 of a video page through the DAC as it is now, as a
// frame (number 0), for pages that are not on screen such as DRAW_PAGE.
const headless::Frame& page_frame(int page);
// Decodes a PNG into 8-bit RGB; false when it cannot be read.
bool read_png_rgb(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height);
bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height);

// --- files ---
bool write_file(const fs::path& path, const std::string& bytes);
std::string read_file(const fs::path& path);   // empty when unreadable
fs::path source_path(const std::string& relative);  // PLIM_SOURCE_DIR / relative

// --- programs ---
struct RunResult {
  std::string out;     // stdout bytes
  std::string err;     // stderr bytes
  int status = -1;     // exit status; 128 + signal when killed; -1 when it could not start
  bool timed_out = false;
};
// Runs exe with args in cwd, stdin from /dev/null; waits (without spinning)
// at most timeout_seconds, then kills it. extra_env entries are "NAME=value"
// and replace inherited ones of the same name ("NAME=" leaves it empty).
RunResult run_program(const std::string& exe, const std::vector<std::string>& args,
                      const fs::path& cwd, int timeout_seconds = 60,
                      const std::vector<std::string>& extra_env = {});

}  // namespace plimtest
