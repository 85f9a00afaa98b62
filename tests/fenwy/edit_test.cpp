// The two input widgets: stepping a selector, and the edit box's text entry
// (keys each kind takes, the length limit, the key hook, the blinking
// cursor, ending by a press elsewhere, the tidying of numbers), with the
// conversion between numeric texts and 16-bit values.
#include "platform/pc/bios.h"
#include "tests/fenwy/runtime_fixture.h"

namespace runtime_test {
namespace {

TEST(RuntimeNumbers, TextToValueNeverOverflows) {
  struct Case {
    const char* text;
    int16_t value;
  };
  const Case cases[] = {
      {"", 0}, {"-", 0}, {"+", 0}, {"007", 7}, {"12-3", 12}, {" \t-42", -42}, {"+9x", 9},
      {"- 5", 0}, {"x1", 0}, {"32767", 32767}, {"32768", -32768}, {"65535", -1}, {"65536", 0},
      {"-65537", -1}, {"4294967297", 1},
      {"123456789012345678901234567890", 0x0AD2},
  };
  for (const Case& c : cases) EXPECT_EQ(edit_text_value(c.text), c.value) << '"' << c.text << '"';
}

TEST(RuntimeNumbers, ValueToText) {
  struct Case {
    int16_t value;
    const char* text;
  };
  const Case cases[] = {{0, "0"}, {7, "7"}, {-1, "-1"}, {32767, "32767"}, {-32768, "-32768"}, {1000, "1000"}};
  for (const Case& c : cases) {
    char text[8] = "garbage";
    format_number(c.value, text);
    EXPECT_STREQ(text, c.text);
  }
}

using RuntimeSelector = Runtime;

TEST_F(RuntimeSelector, StepsOnlyFromItsStepStrip) {
  const char* const items[] = {"one", "two", "three"};
  struct Case {
    uint16_t count, current;
    int16_t x, y;
    uint16_t after;
    bool redrawn;
  };
  // The selector spans (115, 110) to (174, 120); its strip is x 166..172,
  // its upper half rows 110..114.
  const Case cases[] = {
      {0, 0, 170, 117, 0, false},   // empty: ignored, not redrawn
      {3, 1, 170, 112, 1, true},    // at the first item, upper: stays
      {3, 3, 170, 117, 3, true},    // at the last item, lower: stays
      {3, 0, 170, 117, 1, true},
      {3, 0, 170, 112, 0, true},
      {3, 2, 166, 114, 1, true},    // strip's left edge, last upper row
      {3, 2, 172, 115, 3, true},    // strip's right edge, first lower row
      {3, 2, 165, 117, 2, false},   // on the item text
      {3, 2, 173, 117, 2, false},
      {3, 5, 170, 117, 5, true},    // above count (from a file): no wrap
      {3, 5, 170, 112, 4, true},
  };
  for (const Case& c : cases) {
    Selector selector{.dx = 5, .dy = 5, .width = 60, .items = items, .count = c.count, .current = c.current};
    WidgetEntry widgets[] = {{.kind = WIDGET_SELECTOR, .data = &selector}};
    Dialog dialog{.width = 100, .height = 40, .widgets = widgets, .widget_count = 1, .title = ""};
    ASSERT_EQ(layout_dialog(&dialog), 0);
    modex_fill_block(115, 110, 174, 120, 3);
    fenwy.cur_x = c.x;
    fenwy.cur_y = c.y;
    step_selector(&widgets[0]);
    EXPECT_EQ(selector.current, c.after) << c.count << " " << c.current << " " << c.x << "," << c.y;
    EXPECT_EQ(draw_point(115, 110) == 8, c.redrawn) << c.count << " " << c.current << " " << c.x;
  }
}

TEST_F(RuntimeSelector, CurrentAboveCountShowsNoItem) {
  // The array holds more than count: an item past count would show.
  const char* const items[] = {"one", "two", "three"};
  Selector selector{.width = 60, .items = items, .count = 2, .current = 3};
  WidgetEntry entry{.kind = WIDGET_SELECTOR, .data = &selector, .x1 = 10, .y1 = 10, .x2 = 69, .y2 = 20};
  auto text_pixels = [] {
    int n = 0;
    for (int y = 11; y < 20; ++y)
      for (int x = 11; x < 60; ++x) n += draw_point(x, y) == 0;
    return n;
  };
  draw_selector(&entry);
  EXPECT_EQ(text_pixels(), 0);
  selector.current = 2;
  draw_selector(&entry);
  EXPECT_GT(text_pixels(), 0);
}

// A 150 x 50 dialog at (85, 89) with one edit box at (95, 104)..(154, 114) and
// an OK button at (165, 104)..(204, 114); (220, 125) is an empty spot.
std::vector<std::string> seen;   // dialog keys and OK clicks
char box_text[16];
EditBox box{.dx = 10, .dy = 4, .width = 60, .text = box_text};
Button ok{.dx = 80, .dy = 4, .width = 40, .label = "OK", .help = "",
          .on_click = [] {
            seen.push_back(std::string("OK ") + box_text);
            return EV_CLOSE;
          }};
WidgetEntry widgets[] = {{.kind = WIDGET_EDITBOX, .data = &box}, {.kind = WIDGET_BUTTON, .data = &ok}};
Dialog dialog{.width = 150, .height = 50, .widgets = widgets, .widget_count = 2,
              .flags = DLG_BORDER | DLG_RAISED, .title = "Edit",
              .on_key = [](uint16_t key) {
                seen.push_back("key " + std::to_string(key));
                return EventCode{0};
              }};

class RuntimeEdit : public Runtime {
 protected:
  void SetUp() override {
    Runtime::SetUp();
    seen.clear();
    box = EditBox{.dx = 10, .dy = 4, .width = 60, .text = box_text};
  }
  static void click_box() {
    headless::move(140, 108);
    headless::press();
    headless::release();
  }
  static void keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t code : codes) headless::key(code);
  }
};

TEST_F(RuntimeEdit, KeysEachKindTakesAndTheLengthLimit) {
  struct Case {
    const char* name;
    int16_t numeric;
    uint16_t max_len;
    const char* text;
    std::vector<uint16_t> keys;   // Enter follows
    const char* after;
  };
  const Case cases[] = {
      {"free text", 0, 0, "ab", {'x', ' ', '~', 31, KEY_RUBOUT, 128, 200, KEY_LEFT, KEY_F1}, "abx ~"},
      {"numeric", 1, 0, "5", {'1', '-', 'a', '+', ' ', '9'}, "51"},          // 51-9 tidied to 51
      {"numeric 2 takes nothing", 2, 0, "7", {'1', 'a', '-'}, "7"},
      {"at the limit", 1, 5, "1234", {'5', '6'}, "12345"},
      {"backspace", 1, 5, "12345", {KEY_BACKSPACE, '9'}, "12349"},
      {"backspace on empty", 0, 0, "a", {KEY_BACKSPACE, KEY_BACKSPACE, 'b'}, "b"},
      {"esc keeps the text", 0, 0, "a", {'c', KEY_ESC, 'd'}, "ac"},            // 'd' reaches the dialog
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    power_on();
    seen.clear();
    std::strcpy(box_text, c.text);
    box.numeric = c.numeric;
    box.max_len = c.max_len;
    click_box();
    for (uint16_t k : c.keys) headless::key(k);
    headless::key(KEY_ENTER);
    EXPECT_EQ(run_dialog(&dialog), 0);
    EXPECT_STREQ(box_text, c.after);
  }
  // Esc ended the entry only: the dialog stayed and took the next keys.
  EXPECT_EQ(seen, (std::vector<std::string>{"key 100", "key 13"}));
}

TEST_F(RuntimeEdit, NumbersAreTidiedWhenTheEntryEnds) {
  struct Case {
    const char* typed;
    const char* after;
  };
  const Case cases[] = {{"12-3", "12"}, {"32768", "-32768"}, {"65535", "-1"}, {"", "0"}, {"-", "0"}, {"007", "7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    power_on();
    box_text[0] = '\0';        // shown as 0 after layout
    box.numeric = 1;
    box.max_len = 0;
    click_box();
    headless::key(8);
    headless::type(c.typed);
    headless::key(KEY_ENTER);
    EXPECT_EQ(run_dialog(&dialog), 0);
    EXPECT_STREQ(box_text, c.after);
  }
}

TEST_F(RuntimeEdit, TidiedTextLongerThanTheLimitTakesOnlyBackspace) {
  std::strcpy(box_text, "0");
  box.numeric = 1;
  box.max_len = 5;
  click_box();
  keys({KEY_BACKSPACE, '3', '2', '7', '6', '8', KEY_ENTER});   // 32768 -> -32768, six characters
  click_box();
  keys({'1', KEY_ENTER});
  EXPECT_EQ(run_dialog(&dialog), 0);
  EXPECT_STREQ(box_text, "-32768");

  power_on();
  click_box();
  keys({KEY_BACKSPACE, '1', KEY_BACKSPACE, '1', KEY_ENTER});   // at the limit until it is below it
  EXPECT_EQ(run_dialog(&dialog), 0);
  EXPECT_STREQ(box_text, "-3271");
}

TEST_F(RuntimeEdit, KeyHookMayChangeOrSwallowKeys) {
  struct Case {
    const char* name;
    void (*hook)(uint16_t* key);
    std::vector<uint16_t> keys;
    bool press_outside;
    const char* after;
  };
  const Case cases[] = {
      // Enter and Esc are swallowed too: only a press elsewhere ends the entry.
      {"swallow all", [](uint16_t* k) { *k = 0; }, {'1', KEY_ENTER, KEY_ESC, 'a'}, true, "x"},
      {"q swallowed, z ends", [](uint16_t* k) { *k = *k == 'q' ? 0 : *k == 'z' ? KEY_ENTER : *k; }, {'a', 'q', 'b', 'z'},
       false, "xab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    power_on();
    seen.clear();
    std::strcpy(box_text, "x");
    box.on_key = c.hook;
    click_box();
    for (uint16_t k : c.keys) headless::key(k);
    if (c.press_outside) {
      headless::move(220, 125);
      headless::press();
      headless::release();
    }
    headless::key('5');          // the entry is over: this goes to the dialog
    EXPECT_EQ(run_dialog(&dialog), 0);
    EXPECT_STREQ(box_text, c.after);
    EXPECT_EQ(seen, std::vector<std::string>{"key 53"});
  }
}

TEST_F(RuntimeEdit, PressOnOkEndsTheEntryAndPressesOk) {
  FrameLog log([](const headless::Frame& f) {
    return std::string(f.pixels[114 * 320 + 204] == 15 ? "ok held" : "ok normal");
  });
  std::strcpy(box_text, "0");
  box.numeric = 1;
  click_box();
  headless::key(8);
  headless::type("12-3");
  headless::move(170, 108);
  headless::press();
  // A hand holds the button a few frames: a release in the very next frame
  // would overwrite the press before the dialog takes it again.
  headless::idle(3);
  headless::release();
  EXPECT_EQ(run_dialog(&dialog), 0);
  EXPECT_EQ(seen, std::vector<std::string>{"OK 12"});
  EXPECT_EQ(quit_calls, 0);
  EXPECT_EQ(log.states(), (std::vector<std::string>{"ok normal", "ok held", "ok normal"}));
}

TEST_F(RuntimeEdit, PressesInsideTheBoxAndOtherMouseEventsAreConsumed) {
  show_status("busy");           // the entry's end clears the status line
  std::strcpy(box_text, "a");
  click_box();
  headless::key('1');
  headless::move(100, 108);
  headless::press();
  headless::release();
  headless::press(1);
  headless::release(1);
  headless::move(170, 108);      // over OK, left button up
  headless::key('2');
  headless::key(KEY_ENTER);
  EXPECT_EQ(run_dialog(&dialog), 0);
  EXPECT_STREQ(box_text, "a12");
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(status_empty(vga::page(DRAW_PAGE), MODEX_PAGE_WIDTH));
}

TEST_F(RuntimeEdit, CursorBlinksOnFor31PassesAndOffFor11) {
  // The cursor of the text "0" is the 4 pixels (103..106, 112).
  FrameLog log([](const headless::Frame& f) {
    bool on = true;
    for (int x = 103; x <= 106; ++x) on = on && f.pixels[112 * 320 + x] == 0;
    return std::string(on ? "on" : "off");
  });
  std::strcpy(box_text, "0");
  click_box();
  headless::idle(60);
  headless::key(KEY_ENTER);
  EXPECT_EQ(run_dialog(&dialog), 0);

  std::vector<std::pair<std::string, int>> runs;
  for (const std::string& s : log.every()) {
    if (runs.empty() || runs.back().first != s) runs.push_back({s, 0});
    ++runs.back().second;
  }
  ASSERT_GE(runs.size(), 4u);
  EXPECT_EQ(runs[0].first, "off");
  EXPECT_EQ(runs[1], (std::pair<std::string, int>{"on", 31}));
  EXPECT_EQ(runs[2], (std::pair<std::string, int>{"off", 11}));
  EXPECT_EQ(runs[3].first, "on");
  EXPECT_EQ(runs.back().first, "off");   // the face redrawn at the end wipes it
}

TEST_F(RuntimeEdit, HostStopEndsTheEntryAndTheDialogAsAQuit) {
  std::strcpy(box_text, "0");
  box.numeric = 1;
  box.on_key = [](uint16_t* k) {
    if (*k == '2') host_request_break();
  };
  click_box();
  headless::key(8);
  headless::type("12");
  headless::move(170, 108);      // OK would be pressed next, were the entry still going
  headless::press();
  headless::release();
  EXPECT_EQ(run_dialog(&dialog), 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(quit_calls, 1);
}

}  // namespace
}  // namespace runtime_test
