// The headless backend: its virtual clock, the delivery of script steps,
// the end of a script, frame capture as a CRT would show it (the power-on
// palette in a PNG, by rule and against its reference), script files,
// and that a scripted run always gives the same frames and file bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/bios.h"
#include "platform/dos/dosfile.h"
#include "platform/backends/headless/host_headless.h"
#include "platform/host/host.h"
#include "platform/pc/modex.h"
#include "platform/pc/mouse.h"
#include "platform/pc/vga.h"
#include "tests/support/look.h"
#include "tests/support/testsupport.h"

namespace {

struct Seen {
  uint16_t events = 0, buttons = 0, x = 0, y = 0;
};
Seen seen;
void remember(uint16_t events, uint16_t buttons, uint16_t x, uint16_t y) {
  seen = {events, buttons, x, y};
}

void start_screen() {
  ASSERT_EQ(modex_set_mode(MODEX_320X240, 340, 260, 3), -1);
  mouse_reset();
  mouse_set_handler(MOUSE_ALL_EVENTS, remember);
  mouse_set_x_range(0, 639);
  mouse_set_y_range(0, 239);
  seen = {};
}

TEST(Headless, FramesPassAtRetracesAndIdlePollsOnly) {
  headless::install();
  start_screen();
  headless::idle(100);
  EXPECT_EQ(headless::frame_count(), 0u);
  modex_set_display_page(1);
  EXPECT_EQ(headless::frame_count(), 1u);
  bios_read_key();  // right after a flip: no wait
  EXPECT_EQ(headless::frame_count(), 1u);
  bios_read_key();  // nothing pending, no flip since the last poll
  bios_read_key();
  EXPECT_EQ(headless::frame_count(), 3u);
  const uint8_t c[3] = {1, 2, 3};
  modex_load_dac(c, 0, 0, 1);
  EXPECT_EQ(headless::frame_count(), 4u);
}

TEST(Headless, StepsArriveOnePerFrameInOrder) {
  headless::install();
  start_screen();
  headless::move(100, 50);
  headless::press();
  headless::key(KEY_F1);
  headless::idle(2);
  headless::type("é!");
  headless::release(1);  // not held: no event
  headless::release();

  modex_set_display_page(0);
  EXPECT_EQ(seen.events, 1);
  EXPECT_EQ(seen.x, 200);  // screen x 100 in driver units
  EXPECT_EQ(seen.y, 50);
  modex_set_display_page(0);
  EXPECT_EQ(seen.events, 2);
  EXPECT_EQ(seen.buttons, 1);
  EXPECT_EQ(bios_kbd_pending(), 0);
  modex_set_display_page(0);
  EXPECT_EQ(bios_read_key(), KEY_F1);
  modex_set_display_page(0);
  modex_set_display_page(0);
  EXPECT_EQ(bios_kbd_pending(), 0);  // the two idle frames
  modex_set_display_page(0);
  modex_set_display_page(0);
  EXPECT_EQ(bios_read_key(), 0x82);
  EXPECT_EQ(bios_read_key(), '!');
  modex_set_display_page(0);
  EXPECT_EQ(seen.events, 2);
  modex_set_display_page(0);
  EXPECT_EQ(seen.events, 4);
  EXPECT_TRUE(headless::script_done());
  EXPECT_FALSE(host_break_requested());
}

TEST(Headless, UsedUpScriptOrFrameCapRaisesTheBreak) {
  // Once the steps are used up, the next idle wait ends the run...
  headless::install();
  headless::idle(3);
  for (int i = 0; i < 3; ++i) modex_set_display_page(0);
  modex_set_display_page(0);
  bios_read_key();  // right after a flip: not a wait
  EXPECT_FALSE(host_break_requested());
  bios_read_key();
  EXPECT_TRUE(host_break_requested());

  // ...or, for a loop that flips at every pass, the 60th frame after them.
  headless::install();
  headless::key(13);
  for (int i = 0; i < 1 + 60; ++i) {
    EXPECT_FALSE(host_break_requested()) << i;
    modex_set_display_page(0);
  }
  EXPECT_TRUE(host_break_requested());

  headless::install();
  headless::set_max_frames(10);
  headless::idle(1000);
  for (int i = 0; i < 9; ++i) modex_set_display_page(0);
  EXPECT_FALSE(host_break_requested());
  modex_set_display_page(0);
  EXPECT_TRUE(host_break_requested());
}

TEST(Headless, ScreenShowsChangesWithoutAFlip) {
  headless::install();
  start_screen();
  headless::idle(100);
  std::vector<uint64_t> numbers;
  headless::on_frame([](const headless::Frame& f, void* c) {
    static_cast<std::vector<uint64_t>*>(c)->push_back(f.number);
  }, &numbers);

  modex_set_display_page(0);     // frame 1 shows the cleared page
  modex_set_display_page(0);     // frame 2: nothing changed, nothing captured
  EXPECT_EQ(numbers, std::vector<uint64_t>{1});

  // Drawing on the page on screen, then a DAC load: each is seen at the
  // next frame, with no flip.
  modex_set_point(5, 5, 1);
  bios_read_key();
  bios_read_key();               // idle: frame 3
  EXPECT_EQ(headless::last_frame().pixels[5 * 320 + 5], 1);
  const uint8_t red[3] = {63, 0, 0};
  modex_load_dac(red, 1, 1, 0);
  bios_read_key();               // frame 4
  EXPECT_EQ(headless::last_frame().dac[3], 63);
  EXPECT_EQ(headless::last_frame().number, 4u);

  // Drawing elsewhere is not seen until that page is shown.
  modex_set_active_page(1);
  modex_set_point(6, 6, 2);
  modex_set_display_page(0);
  EXPECT_EQ(headless::last_frame().pixels[6 * 320 + 6], 0);
  modex_set_display_page(1);
  EXPECT_EQ(headless::last_frame().pixels[6 * 320 + 6], 2);
  EXPECT_EQ(numbers, (std::vector<uint64_t>{1, 3, 4, 6}));
}

TEST(Headless, DefaultPaletteFrameAsPng) {
  headless::install();
  start_screen();
  for (int c = 0; c < 256; ++c)
    modex_fill_block(static_cast<int16_t>(c % 16 * 20), static_cast<int16_t>(c / 16 * 15),
                     static_cast<int16_t>(c % 16 * 20 + 19), static_cast<int16_t>(c / 16 * 15 + 14),
                     static_cast<uint8_t>(c));
  headless::idle(1);
  modex_set_display_page(0);
  plimtest::expect_frame_matches_golden(headless::last_frame(),
                                        "tests/golden/platform/default_palette.png");
  // What write_png writes shows each block in its DAC colour, 6-bit levels
  // scaled to 8 bits as tests/support/look.h says...
  plimtest::TempDir dir;
  ASSERT_TRUE(headless::write_png((dir / "f.png").c_str(), headless::last_frame()));
  plimtest::Screen shot = plimtest::read_screen(dir / "f.png");
  ASSERT_TRUE(shot.ok());
  const uint8_t* dac = vga::dac();
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      int c = y / 15 * 16 + x / 20;
      ASSERT_EQ(shot.at(x, y), plimtest::rgb6(dac[3 * c], dac[3 * c + 1], dac[3 * c + 2]))
          << "(" << x << ", " << y << ")";
    }
  // ...and the DAC holds the power-on palette: the 16 text colours, a grey
  // ramp from black to white, six hues at full strength to start the colour
  // blocks, and black at the end.
  auto block = [&](int c) { return shot.at(c % 16 * 20 + 10, c / 16 * 15 + 7); };
  for (int c = 0; c < 16; ++c) EXPECT_EQ(block(c), plimtest::text_colour(c)) << c;
  EXPECT_EQ(block(16), plimtest::rgb6(0, 0, 0));
  EXPECT_EQ(block(31), plimtest::rgb6(63, 63, 63));
  for (int c = 17; c < 32; ++c) {
    EXPECT_TRUE(block(c).r == block(c).g && block(c).g == block(c).b) << c;
    EXPECT_GT(block(c).r, block(c - 1).r) << c;
  }
  const plimtest::Rgb hues[6] = {plimtest::rgb6(0, 0, 63),  plimtest::rgb6(63, 0, 63),
                                 plimtest::rgb6(63, 0, 0),  plimtest::rgb6(63, 63, 0),
                                 plimtest::rgb6(0, 63, 0),  plimtest::rgb6(0, 63, 63)};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(block(32 + 4 * i), hues[i]) << 32 + 4 * i;
  for (int c = 248; c < 256; ++c) EXPECT_EQ(block(c), plimtest::INK_RGB) << c;
}

TEST(Headless, ScriptFilesGiveStepsOrSayWhichLineIsWrong) {
  plimtest::TempDir dir;
  plimtest::write_file(dir / "good.txt",
                       "# a comment\n"
                       "\n"
                       "move 10 20\r\n"
                       "  press   left\n"
                       "release\n"
                       "press right\n"
                       "key 0x3B00\n"
                       "key esc\n"
                       "key f10\n"
                       "key 65\n"
                       "type a b\n"
                       "idle 2\n"
                       "snap " + (dir / "s.png").string() + "\n");
  headless::install();
  start_screen();
  std::string error;
  ASSERT_TRUE(headless::load_script((dir / "good.txt").c_str(), &error)) << error;
  std::vector<uint16_t> events;
  for (int i = 0; i < 4; ++i) {
    modex_set_display_page(0);
    mouse_hw_polled();   // as a program's keyboard poll would
    events.push_back(seen.events);
  }
  EXPECT_EQ(events, (std::vector<uint16_t>{1, 2, 4, 8}));
  EXPECT_EQ(seen.x, 20);
  EXPECT_EQ(seen.y, 20);
  for (int i = 0; i < 7; ++i) modex_set_display_page(0);
  std::vector<uint16_t> keys;
  while (uint16_t k = bios_read_key()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<uint16_t>{KEY_F1, 27, KEY_F10, 'A', 'a', ' ', 'b'}));
  for (int i = 0; i < 3; ++i) modex_set_display_page(0);
  EXPECT_TRUE(headless::script_done());
  EXPECT_TRUE(std::filesystem::exists(dir / "s.png"));

  struct Bad {
    const char* text;
    const char* where;
  };
  const Bad bad[] = {
      {"move 1\n", ":1:"},        {"idle 1\nmove a b\n", ":2:"}, {"press middle\n", ":1:"},
      {"key 0\n", ":1:"},         {"key 0x10000\n", ":1:"},      {"key f13\n", ":1:"},
      {"idle -1\n", ":1:"},       {"snap\n", ":1:"},             {"jump 1 2\n", ":1:"},
      {"move 1 2 3\n", ":1:"},     {"write F 1\n", ":1:"},       {"write F x 00\n", ":1:"},
      {"write F -1 00\n", ":1:"},  {"write F 1 0\n", ":1:"},     {"write F 1 zz\n", ":1:"},
      {"write F 1 00 2\n", ":1:"},
  };
  for (const auto& b : bad) {
    plimtest::write_file(dir / "bad.txt", b.text);
    headless::install();
    EXPECT_FALSE(headless::load_script((dir / "bad.txt").c_str(), &error)) << b.text;
    EXPECT_NE(error.find(b.where), std::string::npos) << error;
    EXPECT_TRUE(headless::script_done()) << "a bad script adds no steps";
  }
  EXPECT_FALSE(headless::load_script((dir / "none.txt").c_str(), &error));

  // A write step puts its bytes into the file as it stands, in its frame.
  plimtest::write_file(dir / "F.SAV", "abcdef");
  plimtest::write_file(dir / "write.txt", "write " + (dir / "F.SAV").string() + " 2 4d00fF\n");
  headless::install();
  start_screen();
  ASSERT_TRUE(headless::load_script((dir / "write.txt").c_str(), &error)) << error;
  EXPECT_EQ(plimtest::read_file(dir / "F.SAV"), "abcdef");
  modex_set_display_page(0);
  EXPECT_TRUE(headless::script_done());
  EXPECT_EQ(plimtest::read_file(dir / "F.SAV"), std::string("abM\0\xff" "f", 6));
}

// A small program in the shape of the dialog loop: it polls, takes mouse
// events from its handler, draws on a drawing page, copies that to a back
// page with a pointer on it and flips; keys are written to a file.
struct Outcome {
  std::vector<uint64_t> frame_hashes;
  std::string file;
  std::string png;
};

uint64_t fnv(const void* data, size_t n, uint64_t h = 1469598103934665603ull) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

Outcome run_program_once(const plimtest::TempDir& dir) {
  Outcome run;
  headless::install();
  headless::on_frame([](const headless::Frame& f, void* c) {
    uint64_t h = fnv(f.pixels, sizeof f.pixels, fnv(f.dac, sizeof f.dac, f.number));
    static_cast<Outcome*>(c)->frame_hashes.push_back(h);
  }, &run);
  headless::move(40, 30);
  headless::press();
  headless::move(80, 60);
  headless::release();
  headless::type("Hi");
  headless::key(KEY_F1);
  headless::idle(3);
  headless::snap((dir / "shot.png").string());

  start_screen();
  std::string out_path = (dir / "OUT.BIN").string();
  int16_t out = dos_create(out_path.c_str(), true);
  const uint8_t pointer[3 * 3] = {15, 15, 0, 15, 0, 0, 0, 0, 0};
  modex_set_active_page(2);
  modex_clear_page(7);
  int back = 0;
  while (!host_break_requested()) {
    if (uint16_t k = bios_read_key()) {
      dos_write(out, &k, 2);
      modex_fill_block(static_cast<int16_t>(k & 0xFF), 200, static_cast<int16_t>((k & 0xFF) + 3),
                       210, static_cast<uint8_t>(k >> 8 | k));
    }
    if (seen.events) {
      if (seen.buttons & 1) modex_set_point(static_cast<int16_t>(seen.x / 2), seen.y, 4);
      seen.events = 0;
    }
    modex_set_active_page(static_cast<int16_t>(back));
    modex_copy_page(2, static_cast<int16_t>(back));
    modex_draw_bitmap_transparent(pointer, static_cast<int16_t>(seen.x / 2), seen.y, 3, 3);
    modex_set_display_page(static_cast<int16_t>(back));
    back = 1 - back;
    modex_set_active_page(2);
  }
  dos_close(out);
  run.file = plimtest::read_file(out_path);
  run.png = plimtest::read_file(dir / "shot.png");
  return run;
}

TEST(Headless, SameScriptGivesSameFramesAndBytes) {
  plimtest::TempDir first_dir, second_dir;
  Outcome first = run_program_once(first_dir);
  Outcome second = run_program_once(second_dir);
  EXPECT_EQ(first.file, std::string("H\0i\0\0\x3B", 6));
  EXPECT_GT(first.frame_hashes.size(), 5u);
  EXPECT_EQ(first.frame_hashes, second.frame_hashes);
  EXPECT_EQ(first.file, second.file);
  EXPECT_FALSE(first.png.empty());
  EXPECT_EQ(first.png, second.png);
}

}  // namespace
