// The keyboard focus on a dialog of each kind of stop: the order Tab and
// Shift+Tab take, the wrap at the ends, Enter on a button or on the default,
// the arrows on a selector and nowhere else, and typing, which opens an edit
// box's entry only once a focus key was pressed.
#include <cstring>

#include "platform/pc/bios.h"
#include "tests/fenwy/runtime_fixture.h"

namespace runtime_test {
namespace {

// The buttons' clicks and the digits the dialog's own handler saw (it sees
// every key first), in order.
std::vector<std::string> pressed;

// Table order: a button, a label, an edit box, a selector, a button; the
// stops' order is the box, the selector, then A and B.
Button a_button{.dx = 5, .dy = 30, .width = 40, .label = "A",
                .on_click = [] { return pressed.push_back("A"), EventCode{0}; }, .is_default = true};
Button b_button{.dx = 60, .dy = 30, .width = 40, .label = "B",
                .on_click = [] { return pressed.push_back("B"), EventCode{0}; }};
Label label{.dx = 5, .dy = 3, .text = "Label"};
char box_text[8] = "12";
EditBox box{.dx = 40, .dy = 2, .width = 40, .text = box_text, .max_len = 5, .numeric = 1};
const char* const items[] = {"one", "two", "three"};
Selector selector{.dx = 90, .dy = 2, .width = 50, .items = items, .count = 3, .current = 2};
WidgetEntry widgets[] = {
    {.kind = WIDGET_BUTTON, .data = &a_button}, {.kind = WIDGET_LABEL, .data = &label},
    {.kind = WIDGET_EDITBOX, .data = &box},     {.kind = WIDGET_SELECTOR, .data = &selector},
    {.kind = WIDGET_BUTTON, .data = &b_button},
};
Dialog dialog{.width = 160, .height = 60, .widgets = widgets, .widget_count = 5, .flags = DLG_BORDER,
              .title = "Focus", .on_key = [](uint16_t key) {
                if (key >= '0' && key <= '9') pressed.push_back(std::string("key ") + char(key));
                return key == KEY_ESC ? EV_CLOSE : EventCode{0};
              },
              .keyboard_focus = true};

class RuntimeFocus : public Runtime {};

struct Key {
  uint16_t code;
  uint8_t flags = 0;
};

TEST_F(RuntimeFocus, KeysMoveAndUseTheFocusInTableOrderInputsFirst) {
  struct Case {
    const char* name;
    std::vector<Key> keys;   // Esc follows
    std::vector<std::string> pressed;
    uint16_t current;        // the selector's item after
    const char* text;        // the box's text after
  } cases[] = {
      {"Enter with the focus unmoved presses the default", {{KEY_ENTER}}, {"A"}, 2, "12"},
      {"Tab over the box and the selector to A, then B", {{KEY_TAB}, {KEY_TAB}, {KEY_TAB}, {KEY_ENTER}},
       {"B"}, 2, "12"},
      {"Tab past the last stop wraps to the box: Enter is the default's",
       {{KEY_TAB}, {KEY_TAB}, {KEY_TAB}, {KEY_TAB}, {KEY_ENTER}}, {"A"}, 2, "12"},
      {"Shift+Tab from the first stop goes to the last", {{KEY_TAB, SHIFT_LEFT}, {KEY_ENTER}}, {"B"}, 2, "12"},
      {"the BIOS's Shift+Tab too", {{KEY_SHIFT_TAB}, {KEY_SHIFT_TAB}, {KEY_ENTER}}, {"A"}, 2, "12"},
      {"the arrows step the focused selector and stop at its ends",
       {{KEY_TAB}, {KEY_DOWN}, {KEY_RIGHT}, {KEY_DOWN}}, {}, 3, "12"},
      {"Up and Left step it back", {{KEY_TAB}, {KEY_UP}, {KEY_LEFT}, {KEY_UP}}, {}, 1, "12"},
      {"the arrows on another stop change nothing", {{KEY_DOWN}, {KEY_TAB}, {KEY_TAB}, {KEY_UP}}, {}, 2, "12"},
      {"typing on the focused box opens its entry; Enter ends it, the next presses the default",
       {{KEY_TAB}, {KEY_TAB, SHIFT_LEFT}, {'7'}, {'x'}, {KEY_ENTER}, {KEY_ENTER}}, {"key 7", "A"}, 2, "127"},
      {"Tab ends the entry and moves on", {{KEY_TAB}, {KEY_TAB, SHIFT_LEFT}, {KEY_BACKSPACE}, {KEY_TAB}, {KEY_DOWN}},
       {}, 3, "1"},
      {"before any focus key, typing reaches the dialog alone", {{'7'}}, {"key 7"}, 2, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    power_on();
    pressed.clear();
    std::strcpy(box_text, "12");
    selector.current = 2;
    for (const Key& k : c.keys) headless::key(k.code, k.flags);
    headless::key(KEY_ESC);
    EXPECT_EQ(run_dialog(&dialog), 0);
    EXPECT_EQ(quit_calls, 0) << "closed by Esc, not by the script running out";
    EXPECT_EQ(pressed, c.pressed);
    EXPECT_EQ(selector.current, c.current);
    EXPECT_STREQ(box_text, c.text);
  }
}

// A dialog that takes its keys itself (its table leaves keyboard_focus unset)
// gets them all, and no key moves a focus or presses a button there.
TEST_F(RuntimeFocus, ADialogWithoutKeyboardFocusKeepsItsKeys) {
  Dialog own = dialog;
  own.keyboard_focus = false;
  own.on_key = [](uint16_t key) {
    pressed.push_back("key " + std::to_string(key));
    return key == KEY_ESC ? EV_CLOSE : EventCode{0};
  };
  pressed.clear();
  std::strcpy(box_text, "12");
  selector.current = 2;
  for (uint16_t k : {KEY_TAB, KEY_DOWN, uint16_t('7'), KEY_ENTER}) headless::key(k);
  headless::key(KEY_ESC);
  EXPECT_EQ(run_dialog(&own), 0);
  EXPECT_EQ(pressed, (std::vector<std::string>{"key 9", "key 20480", "key 55", "key 13", "key 27"}));
  EXPECT_EQ(selector.current, 2);
  EXPECT_STREQ(box_text, "12");
}

}  // namespace
}  // namespace runtime_test
