// Bringing the library up and down from the power-on machine: the console
// lines byte for byte, every road on which start-up fails and its code, the
// drawing page it leaves, the first pointer, and what shutdown undoes.
#include <fcntl.h>

#include <fstream>

#include "platform/pc/dosmem.h"
#include "tests/fenwy/runtime_fixture.h"

namespace runtime_test {
namespace {

// Runs f with file descriptor 1 sent to a file, and gives back what it wrote.
std::string capture_stdout(const std::function<void()>& f) {
  std::fflush(stdout);
  plimtest::TempDir scratch;
  const std::string path = (scratch / "stdout").string();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int saved = dup(1);
  dup2(fd, 1);
  f();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(fd);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kBanner =
    "\nFenwy - dialogs, text and pictures on the 256-colour screen\r\n"
    "Version 0.1 - Aug 10 1995\n\r\n";
const std::string kInitiating = "Initiating...\r\n";
const std::string kMouse = "Initializing mouse...";

bool no_screen() { return false; }

class RuntimeStartup : public Runtime {
 protected:
  void SetUp() override {
    Runtime::SetUp();
    cold_machine();
  }
  // The power-on machine (text mode, no handler, library down) with the
  // library's pointer and font files in place.
  void cold_machine() {
    headless::install();
    fenwy_reset_runtime();
    std::filesystem::create_directory("boxgfx");
    write_pcx("boxgfx/defptr.pcx", 6, 8, [](int x, int y) { return test_pointer()[y * 6 + x]; });
    load_test_font();
    std::ofstream("boxgfx/small.fnt", std::ios::binary)
        .write(reinterpret_cast<const char*>(fenwy.font_table), sizeof(fenwy.font_table));
    std::memset(fenwy.font_table, 0, sizeof(fenwy.font_table));
  }
  // True when the driver still calls the library's handler.
  static bool handler_installed() {
    fenwy.mouse_state.events = 0;
    mouse_hw_move_to(100, 50);
    mouse_hw_move_to(102, 52);
    return fenwy.mouse_state.events != 0;
  }
};

TEST_F(RuntimeStartup, FailureRoads) {
  static HostBackend blind;
  blind = *host_backend();
  blind.open_screen = no_screen;
  struct Case {
    const char* name;
    void (*arrange)(const HostBackend* blind);
    bool callback;
    ErrorCode code;
    std::string out;
    bool handler;
  };
  const Case cases[] = {
      {"no quit callback", [](const HostBackend*) {}, false, ERR_PARAMETER, kBanner, false},
      {"no pointer picture", [](const HostBackend*) { std::filesystem::remove("boxgfx/defptr.pcx"); }, true,
       ERR_FILE, kBanner + kInitiating, false},
      {"no font", [](const HostBackend*) { std::filesystem::remove("boxgfx/small.fnt"); }, true, ERR_FILE,
       kBanner + kInitiating, false},
      {"no mouse driver", [](const HostBackend*) { mouse_hw_reset(false); }, true, ERR_MOUSE,
       kBanner + kInitiating + kMouse + "\aNot found!\r\n", false},
      // The program ends on this road without a shutdown, so start-up itself
      // switches the handler off again.
      {"no 256-colour screen", [](const HostBackend* b) { host_install(b); }, true, ERR_SCREEN,
       kBanner + kInitiating + kMouse + "OK\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cold_machine();
    c.arrange(&blind);
    ErrorCode code = -1;
    std::string out = capture_stdout([&] { code = fenwy_init(c.callback ? &Runtime::count_quit : nullptr); });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(out, c.out);
    EXPECT_FALSE(vga::in_graphics_mode());
    EXPECT_EQ(handler_installed(), c.handler);
    EXPECT_EQ(headless::frame_count(), 0u);
  }
}

TEST_F(RuntimeStartup, UpRunAndDown) {
  const uint32_t blocks = dos_mem_used_blocks();
  ErrorCode code = -1;
  std::string out = capture_stdout([&] { code = fenwy_init(&Runtime::count_quit); });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(out, kBanner + kInitiating + kMouse + "OK\r\n");
  EXPECT_EQ(fenwy.quit_callback, &Runtime::count_quit);
  EXPECT_TRUE(vga::in_graphics_mode());
  EXPECT_EQ(vga::active_page(), DRAW_PAGE);
  EXPECT_EQ(fenwy.pointer_width, 6);
  EXPECT_EQ(fenwy.pointer_height, 8);
  EXPECT_EQ(fenwy.pointer_pixels, fenwy.pointer_image.pixels);
  EXPECT_EQ(fenwy.font_table['A'].width, 5);

  // Grey everywhere, margin included, but for the empty status bar.
  const uint8_t* page = vga::page(DRAW_PAGE);
  int wrong = 0;
  for (int y = 0; y < MODEX_PAGE_HEIGHT; ++y) {
    for (int x = 0; x < MODEX_PAGE_WIDTH; ++x) {
      uint8_t expected = COLOUR_FACE;
      if (x < 320 && y >= STATUS_TOP && y < 240) {
        if (y == STATUS_TOP || (x == 0 && y < 239)) expected = COLOUR_LIGHT;
        else if (x == 319 || y == 239) expected = COLOUR_SHADE;
      }
      wrong += page[y * MODEX_PAGE_WIDTH + x] != expected;
    }
  }
  EXPECT_EQ(wrong, 0);

  // The first dialog shows the pointer where start-up put it.
  FrameLog log([](const headless::Frame& f) {
    return std::to_string(f.pixels[119 * 320 + 159]) + "," + std::to_string(f.pixels[121 * 320 + 160]);
  });
  Dialog dialog{.width = 100, .height = 40, .title = "First"};
  EXPECT_EQ(run_dialog(&dialog), 0);   // no script: the host stops it at once
  ASSERT_FALSE(log.every().empty());
  EXPECT_EQ(log.every().front(), "8,15");
  EXPECT_EQ(quit_calls, 1);

  out = capture_stdout([&] { code = fenwy_shutdown(); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "Cleaning...Ready!\r\n");
  EXPECT_FALSE(vga::in_graphics_mode());
  EXPECT_FALSE(handler_installed());
  EXPECT_EQ(dos_mem_used_blocks(), blocks);
}

}  // namespace
}  // namespace runtime_test
