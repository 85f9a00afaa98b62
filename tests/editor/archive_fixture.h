// What every archive-tool test starts from: the headless machine with the
// screen in Mode X and DRAW_PAGE active, a font whose glyphs differ for every
// character code (so that two status texts look alike only when they are the
// same text), and a scratch directory as the current directory with a game
// folder "game" inside it. Beside it, the check that a tool's output is
// written whole or not at all under write faults.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "fenwy/fenwy.h"
#include "fenwy/fenwy_internal.h"
#include "platform/dos/dosfile.h"
#include "platform/pc/dosmem.h"
#include "platform/backends/headless/host_headless.h"
#include "platform/host/host.h"
#include "platform/pc/modex.h"
#include "platform/pc/vga.h"
#include "editor/session.h"
#include "tests/support/look.h"
#include "tests/support/testsupport.h"

namespace archive_test {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

inline void load_test_font() {
  std::memset(fenwy.font_table, 0, sizeof fenwy.font_table);
  for (int code = 33; code < 128; ++code) {
    FontGlyph& g = fenwy.font_table[code];
    g.width = 6;
    g.rows[0] = 0xF8;
    g.rows[1] = uint8_t(0x80 | (code & 15) << 3);
    g.rows[2] = uint8_t(0x80 | (code >> 4 & 7) << 4);
    g.rows[3] = 0xF8;
  }
  fenwy.font_table[32].width = 3;
}

inline Bytes read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ASSERT_TRUE(file.good()) << path;
}

// The status bar's rows of a page.
inline Bytes status_rows(int page) {
  const uint8_t* p = vga::page(page);
  Bytes rows;
  for (int y = STATUS_TOP; y < MODEX_SCREEN_HEIGHT; ++y)
    rows.insert(rows.end(), p + y * MODEX_PAGE_WIDTH, p + y * MODEX_PAGE_WIDTH + MODEX_SCREEN_WIDTH);
  return rows;
}

// True when the status bar of page shows text: it is drawn there afresh and
// compared, and the page is put back as it was.
inline bool status_shows(int page, const char* text) {
  Bytes before = status_rows(page);
  int active = vga::active_page();
  modex_set_active_page(int16_t(page));
  show_status(text);
  Bytes expected = status_rows(page);
  modex_set_active_page(int16_t(active));
  uint8_t* p = vga::page_for_test(page);
  for (int y = STATUS_TOP; y < MODEX_SCREEN_HEIGHT; ++y)
    std::memcpy(p + y * MODEX_PAGE_WIDTH, before.data() + (y - STATUS_TOP) * MODEX_SCREEN_WIDTH,
                MODEX_SCREEN_WIDTH);
  return before == expected;
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::install();
    fenwy_reset_runtime();
    ASSERT_EQ(modex_set_mode(MODEX_320X240, 340, 260, 3), -1);
    modex_set_active_page(DRAW_PAGE);
    modex_clear_page(7);
    load_test_font();
    show_status("");

    old_dir = fs::current_path();
    // The tools write into the current directory; a folder "work" inside the
    // scratch one lets a test see that nothing lands beside it.
    fs::create_directories(dir / "work" / "game");
    fs::create_directories(dir / "work" / "plimgfx");
    fs::current_path(dir / "work");
    game_dir = "game";
  }
  void TearDown() override {
    free_memory();
    close_sound_archive();
    release_picture_list();
    fs::current_path(old_dir);
    game_dir = ".";
    fenwy_reset_runtime();
    host_clear_break();
    dos_mem_reset();
  }

  // The program's own font in place of the test font, as the rule checks of
  // tests/support/look.h read text; loaded as the program loads it.
  void use_program_font() {
    fs::create_directories(work() / "boxgfx");
    fs::copy_file(plimtest::source_path("boxgfx/small.fnt"), work() / "boxgfx" / "small.fnt",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(load_font(), 0);
  }

  // Takes every unit of DOS memory that is left, until free_memory().
  void exhaust_memory() {
    for (uint32_t n : {65535u, 4096u, 256u, 0u})
      while (void* block = far_alloc(n)) hogged.push_back(block);
  }
  void free_memory() {
    for (void* block : hogged) far_free(block);
    hogged.clear();
  }

  fs::path work() const { return dir / "work"; }
  fs::path game() const { return dir / "work" / "game"; }

  // A tool's output under write faults that cut it short, each with no file
  // of its name before and with an older one: the tool reports the failure,
  // leaves no partial or temporary file, and keeps the older file as it was.
  // Then, without faults, the output is complete.
  struct DiskFault {
    const char* what;
    DosFault fault;
  };
  void expect_whole_or_nothing(EventCode (*tool)(), const char* output, const Bytes& complete,
                               const std::vector<DiskFault>& faults) {
    const Bytes older(5000, 0xEE);
    for (const DiskFault& f : faults)
      for (bool earlier : {false, true}) {
        SCOPED_TRACE(std::string(f.what) + (earlier ? ", over an older file" : ", new file"));
        fs::remove(work() / output);
        if (earlier) write_file(work() / output, older);
        dos_set_fault(f.fault);
        EXPECT_EQ(tool(), 0);
        EXPECT_GE(dos_faults_injected(), 1u);
        dos_set_fault({});
        // On the composed page, which the next frame shows.
        EXPECT_TRUE(status_shows(DRAW_PAGE, "Can't write file - disk full?..."));
        if (earlier) {
          EXPECT_EQ(read_file(work() / output), older);
          EXPECT_EQ(work_files(), std::vector<std::string>{output});
        } else {
          EXPECT_TRUE(work_files().empty());
        }
      }
    EXPECT_EQ(tool(), 0);
    EXPECT_EQ(read_file(work() / output), complete);
    EXPECT_EQ(work_files(), std::vector<std::string>{output});
  }

  // Names in the current directory (hidden ones too), sorted.
  std::vector<std::string> work_files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work())) {
      std::string name = e.path().filename().string();
      if (name != "game" && name != "plimgfx") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  plimtest::TempDir dir;
  fs::path old_dir;
  std::vector<void*> hogged;
};

}  // namespace archive_test
