// The modal loop and the dispatch of pointer and key events, driven by
// scripted input on the headless machine: button presses and slides, clicks
// that end outside, motion over empty parts of a dialog, right-button and
// outside events, keys, nested dialogs ending each way, the host's stop
// request, and a custom widget kind receiving all of its calls.
#include "platform/pc/dosmem.h"
#include "editor/session.h"
#include "tests/fenwy/runtime_fixture.h"
#include "platform/pc/bios.h"
#include "platform/pc/mouse.h"

namespace runtime_test {
namespace {

std::vector<std::string> events;   // what the handlers saw, in order

// A 150 x 50 dialog at (85, 89); its button spans (95, 104) to (144, 114).
// (200, 120) is an empty spot of the dialog and (10, 10) lies outside it.
EventCode button_result = 0;
Button button{.dx = 10, .dy = 4, .width = 50, .label = "OK", .help = "Help",
              .on_click = [] {
                // Drawn normal again, and the status line cleared, before the click runs.
                bool normal = draw_point(144, 114) == 8 && draw_point(95, 104) == 15;
                bool empty = status_empty(vga::page(DRAW_PAGE), MODEX_PAGE_WIDTH);
                events.push_back(std::string("click") + (normal ? " normal" : " held") +
                                 (empty ? "" : " status"));
                return button_result;
              }};
WidgetEntry button_widgets[] = {{.kind = WIDGET_BUTTON, .data = &button}};
Dialog button_dialog{.width = 150, .height = 50, .widgets = button_widgets, .widget_count = 1,
                     .flags = DLG_BORDER | DLG_RAISED, .title = "Buttons",
                     .on_move = [](int16_t x, int16_t y, int16_t b) {
                       events.push_back("move " + std::to_string(x) + "," + std::to_string(y) + " " +
                                        std::to_string(b));
                       return EventCode{0};
                     }};

// Button look (normal or held, from its bottom-right corner) and status line.
std::string button_state(const headless::Frame& frame) {
  uint8_t corner = frame.pixels[114 * 320 + 144];
  std::string look = corner == 8 ? "normal" : corner == 15 ? "held" : "?";
  return look + (status_empty(frame.pixels, 320) ? "" : " help");
}

class RuntimeDispatch : public Runtime {
 protected:
  void SetUp() override {
    Runtime::SetUp();
    events.clear();
    button_result = 0;
  }
};

TEST_F(RuntimeDispatch, PressSlideOffSlideBackRelease) {
  FrameLog log(button_state);
  headless::move(100, 107);
  headless::press();
  headless::move(200, 120);   // off the button, still held
  headless::move(101, 108);   // back on it
  headless::release();
  EXPECT_EQ(run_dialog(&button_dialog), 0);   // the script runs out: a quit
  EXPECT_EQ(log.states(), (std::vector<std::string>{"normal", "held help", "normal", "held help", "normal"}));
  EXPECT_EQ(events, std::vector<std::string>{"click normal"});
  EXPECT_EQ(quit_calls, 1);
}

TEST_F(RuntimeDispatch, ReleaseOffTheButtonClicksNothingAndTheNextPressStartsAfresh) {
  headless::move(100, 107);
  headless::press();
  headless::move(200, 120);
  headless::release();        // inside the dialog, off the button
  headless::move(100, 107);
  headless::press();
  headless::move(10, 10);
  headless::release();        // outside the dialog: this release is never seen
  headless::move(100, 107);   // button up over the held widget: it is forgotten,
  headless::move(200, 120);   // so a press elsewhere that slides onto the button
  headless::press();          // neither holds it nor clicks it
  headless::move(100, 107);
  headless::release();
  headless::press();
  headless::release();
  EXPECT_EQ(run_dialog(&button_dialog), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"move 200,120 0", "click normal"}));
}

TEST_F(RuntimeDispatch, MotionOverEmptySpotsAndWhatStartsNothing) {
  FrameLog log(button_state);
  headless::move(200, 120);   // empty spot: on_move
  headless::press();          // no widget under it: nothing
  headless::move(201, 121);   // still empty, button held
  headless::release();
  headless::move(100, 107);   // over the button: it shows nothing
  headless::press(1);         // right button: only the pointer moves
  headless::release(1);
  headless::move(10, 10);     // outside the dialog
  headless::move(200, 120);
  EXPECT_EQ(run_dialog(&button_dialog), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"move 200,120 0", "move 201,121 1", "move 200,120 0"}));
  EXPECT_EQ(log.states(), std::vector<std::string>{"normal"});
}

TEST_F(RuntimeDispatch, KeysReachOnKeyOnlyWhenThereIsOne) {
  static std::vector<uint16_t> keys;
  keys.clear();
  Dialog with_key = button_dialog;
  with_key.on_key = [](uint16_t key) {
    keys.push_back(key);
    return dialog_on_key_esc(key);
  };
  headless::key('a');
  headless::key(0x4800);
  headless::key(KEY_ESC);
  headless::key('b');         // the dialog has closed
  EXPECT_EQ(run_dialog(&with_key), 0);
  EXPECT_EQ(keys, (std::vector<uint16_t>{'a', KEY_UP, KEY_ESC}));
  EXPECT_EQ(quit_calls, 0);   // closed by Esc, not by the script running out

  power_on();
  headless::key(KEY_ESC);          // no on_key: dropped, the dialog stays
  EXPECT_EQ(run_dialog(&button_dialog), 0);
  EXPECT_EQ(quit_calls, 1);
}

TEST_F(RuntimeDispatch, PointerIsFirstDrawnWhereStartUpPutsIt) {
  FrameLog log([](const headless::Frame& f) {
    return std::to_string(f.pixels[119 * 320 + 159]) + "," + std::to_string(f.pixels[121 * 320 + 160]);
  });
  Dialog big = button_dialog;
  big.width = 225;
  big.height = 140;
  EXPECT_EQ(run_dialog(&big), 0);
  ASSERT_FALSE(log.every().empty());
  EXPECT_EQ(log.every().front(), "8,15");   // the arrow's tip and its white inside
}

TEST_F(RuntimeDispatch, SnapshotAndPointerFlip) {
  mouse_event_handler(MOUSE_LEFT_RELEASED, MOUSE_BUTTON_RIGHT, 639, 239);
  take_mouse_event();
  EXPECT_EQ(fenwy.cur_x, 319);
  EXPECT_EQ(fenwy.cur_y, 239);
  EXPECT_EQ(fenwy.cur_events, MOUSE_LEFT_RELEASED);
  EXPECT_EQ(fenwy.cur_buttons, MOUSE_BUTTON_RIGHT);
  EXPECT_EQ(fenwy.mouse_state.events, 0);

  fenwy.cur_x = 20;
  fenwy.cur_y = 30;
  std::vector<uint8_t> composed(vga::page(DRAW_PAGE), vga::page(DRAW_PAGE) + MODEX_PAGE_WIDTH * MODEX_PAGE_HEIGHT);
  for (int shown : {0, 1}) {
    redraw_pointer();
    EXPECT_EQ(vga::display_page(), shown);
    EXPECT_EQ(vga::active_page(), shown);
    EXPECT_EQ(vga::page(shown)[30 * MODEX_PAGE_WIDTH + 20], 8);   // the arrow's tip
    EXPECT_EQ(vga::page(shown)[40 * MODEX_PAGE_WIDTH + 40], 7);   // the rest is DRAW_PAGE's
  }
  EXPECT_EQ(fenwy.back_page, 0);
  EXPECT_EQ(std::memcmp(vga::page(DRAW_PAGE), composed.data(), composed.size()), 0);
}

// Nested dialogs. The root (225 x 140 at (47, 44)) has an Open button at
// (57, 59)..(106, 69) that runs the nested dialog and an Exit button at
// (147, 59)..(196, 69); the nested one (100 x 40 at (110, 94)) has one button
// at (120, 109)..(159, 119) whose result each case chooses, and a picture.
EventCode nested_result = 0;
ErrorCode nested_code = -99;
int nested_closes = 0;
Button nested_button{.dx = 10, .dy = 4, .width = 40, .label = "Go", .help = "",
                     .on_click = [] { return nested_result; }};
Picture nested_picture{.dx = 60, .dy = 4, .file = "n.pcx"};
WidgetEntry nested_widgets[] = {{.kind = WIDGET_BUTTON, .data = &nested_button},
                                {.kind = WIDGET_PICTURE, .data = &nested_picture}};
Dialog nested{.width = 100, .height = 40, .widgets = nested_widgets, .widget_count = 2,
              .flags = DLG_BORDER | DLG_RAISED, .title = "Nested",
              .on_close = [] { ++nested_closes; }};
std::vector<uint8_t> root_page;
bool root_recomposed = false;
Button open_button{.dx = 10, .dy = 4, .width = 50, .label = "Open", .help = "",
                   .on_click = [] {
                     nested_code = run_dialog(&nested);
                     root_recomposed = !root_page.empty() &&
                                      std::memcmp(vga::page(DRAW_PAGE), root_page.data(), root_page.size()) == 0;
                     return nested_code != 0 ? EV_ERROR : EventCode{0};
                   }};
Button exit_button{.dx = 100, .dy = 4, .width = 50, .label = "Exit", .help = "",
                   .on_click = [] { return EV_CLOSE; }};
WidgetEntry root_widgets[] = {{.kind = WIDGET_BUTTON, .data = &open_button},
                              {.kind = WIDGET_BUTTON, .data = &exit_button}};
Dialog root{.width = 225, .height = 140, .widgets = root_widgets, .widget_count = 2, .title = "Root"};

TEST_F(RuntimeDispatch, NestedDialogsEndingEachWay) {
  struct Case {
    const char* name;
    EventCode nested_result;
    ErrorCode nested_code, root_code;
    int quit_calls;
  };
  const Case cases[] = {
      {"close", EV_CLOSE, 0, 0, 0},   // then Exit closes the root
      {"quit", EV_QUIT, 0, 0, 2},
      {"error", EV_ERROR, ERR_EVENT, ERR_EVENT, 0},
  };
  write_pcx("n.pcx", 10, 10, [](int x, int) { return 40 + x; });
  // What the root looks like on DRAW_PAGE, composed alone.
  ASSERT_EQ(layout_dialog(&root), 0);
  draw_dialog(&root);
  root_page.assign(vga::page(DRAW_PAGE), vga::page(DRAW_PAGE) + MODEX_PAGE_WIDTH * MODEX_PAGE_HEIGHT);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    power_on();
    nested_closes = 0;
    nested_code = -99;
    nested_result = c.nested_result;
    root_recomposed = false;
    const uint32_t blocks = dos_mem_used_blocks();

    headless::move(60, 62);     // Open
    headless::press();
    headless::release();
    headless::move(60, 62);     // the root's Open, seen from the nested dialog: nothing
    headless::press();
    headless::release();
    headless::move(125, 112);   // the nested button
    headless::press();
    headless::release();
    headless::move(150, 62);    // Exit, if the root is still running
    headless::press();
    headless::release();
    EXPECT_EQ(run_dialog(&root), c.root_code);
    EXPECT_EQ(nested_code, c.nested_code);
    EXPECT_EQ(nested_closes, 1);
    EXPECT_EQ(quit_calls, c.quit_calls);
    EXPECT_EQ(dos_mem_used_blocks(), blocks);
    if (c.nested_code == 0) {
      EXPECT_TRUE(root_recomposed);
    }
  }
}

// A dialog run from a key handler that ends by Esc while its picture (entry
// 1) is held: the one-widget dialog below must not inherit that index.
Dialog esc_nested;
int16_t pressed_after_nested = -99;

TEST_F(RuntimeDispatch, NestedRunFromAKeyGivesThePressedWidgetBack) {
  write_pcx("n.pcx", 10, 10, [](int x, int) { return 40 + x; });
  esc_nested = nested;
  esc_nested.on_key = dialog_on_key_esc;
  pressed_after_nested = -99;
  Dialog outer = button_dialog;
  outer.on_key = [](uint16_t key) {
    if (key == 'n') {
      run_dialog(&esc_nested);
      pressed_after_nested = fenwy.pressed_widget;
    }
    return EventCode{0};
  };
  headless::key('n');
  headless::idle(2);
  headless::move(172, 112);   // the nested picture
  headless::press();
  headless::key(KEY_ESC);
  headless::idle(2);
  headless::move(200, 120);   // motion in the dialog below, left still down
  headless::release();
  EXPECT_EQ(run_dialog(&outer), 0);
  EXPECT_EQ(pressed_after_nested, -1);
  EXPECT_EQ(events, std::vector<std::string>{"move 200,120 1"});
}

TEST_F(RuntimeDispatch, QuitAtTheRootCallsBackOnce) {
  button_result = EV_QUIT;
  headless::move(100, 107);
  headless::press();
  headless::release();
  headless::idle(5);
  EXPECT_EQ(run_dialog(&button_dialog), 0);
  EXPECT_EQ(quit_calls, 1);
}

TEST_F(RuntimeDispatch, HostStopEndsNestedDialogsAsAQuit) {
  nested_result = 0;
  nested_closes = 0;
  write_pcx("n.pcx", 10, 10, [](int x, int) { return 40 + x; });
  headless::move(60, 62);
  headless::press();
  headless::release();
  headless::idle(3);          // then the script runs out: the host stops us
  EXPECT_EQ(run_dialog(&root), 0);
  EXPECT_EQ(nested_code, 0);
  EXPECT_EQ(nested_closes, 1);
  EXPECT_EQ(quit_calls, 2);
}

TEST_F(RuntimeDispatch, HostStopHandsNothingToTheHandlers) {
  host_request_break();
  headless::move(100, 107);
  headless::press();
  headless::release();
  EXPECT_EQ(run_dialog(&button_dialog), 0);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(quit_calls, 1);
}

// A custom kind whose every call is logged; it takes a 20 x 10 rectangle
// 20 pixels into the dialog and draws itself as a block of colour 4.
const CustomWidgetOps logging_ops{
    .op_init = [](WidgetEntry* e, Dialog* d) {
      e->x1 = static_cast<int16_t>(d->x1 + 20);
      e->y1 = static_cast<int16_t>(d->y1 + 20);
      e->x2 = static_cast<int16_t>(e->x1 + 19);
      e->y2 = static_cast<int16_t>(e->y1 + 9);
      events.push_back("init " + std::to_string(*static_cast<int*>(e->data)));
    },
    .op_draw = [](WidgetEntry* e) {
      modex_fill_block(e->x1, e->y1, e->x2, e->y2, 4);
      events.push_back("draw");
    },
    .op_release = [](WidgetEntry*) { events.push_back("release"); },
    .op_pressed = [](WidgetEntry*, int16_t x, int16_t y, int16_t look) {
      events.push_back("pressed " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(look));
    },
    .op_click = [](WidgetEntry*, int16_t x, int16_t y) {
      events.push_back("click " + std::to_string(x) + "," + std::to_string(y));
    },
    .op_move = [](WidgetEntry*, int16_t x, int16_t y, int16_t b) {
      events.push_back("move " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(b));
    },
};

TEST_F(RuntimeDispatch, CustomKindReceivesItsSixCalls) {
  EXPECT_EQ(register_widget_kind(WIDGET_CUSTOM + 9, &logging_ops), 0);
  int payload = 7;
  WidgetEntry widgets[] = {{.kind = WIDGET_CUSTOM + 9, .data = &payload},
                           {.kind = 9, .data = &payload}};   // the same n without the high bit: inert
  Dialog dialog{.width = 100, .height = 40, .widgets = widgets, .widget_count = 2, .title = "Custom"};
  headless::move(135, 118);   // inside (130, 114)..(149, 123)
  headless::press();
  headless::move(10, 10);     // outside the dialog
  headless::move(136, 119);   // back; the left button is still down
  headless::release();
  EXPECT_EQ(run_dialog(&dialog), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"init 7", "draw", "move 135,118 0", "pressed 135,118 2",
                                              "pressed 136,119 2", "pressed 136,119 1", "click 136,119",
                                              "release"}));
  EXPECT_EQ(draw_point(130, 114), 4);

  // Registered as n rather than 128 + n, the kind is the same slot; null ops make it inert.
  register_widget_kind(9, nullptr);
  events.clear();
  EXPECT_EQ(layout_dialog(&dialog), 0);
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace runtime_test
