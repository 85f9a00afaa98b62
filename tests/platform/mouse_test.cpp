// The emulated mouse driver: which events reach the handler under a mask,
// what it is told, clamping to the ranges, the window mapping, and a machine
// without a driver.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/pc/mouse.h"

namespace {

struct Call {
  uint16_t events, buttons, x, y;
  bool operator==(const Call&) const = default;
};
std::vector<Call> calls;
void record(uint16_t events, uint16_t buttons, uint16_t x, uint16_t y) {
  calls.push_back({events, buttons, x, y});
}

class Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    mouse_hw_reset(true);
    calls.clear();
    ASSERT_EQ(mouse_reset(), -1);
    mouse_set_x_range(0, 639);
    mouse_set_y_range(0, 239);
    mouse_set_position(319, 119);
  }
  // Move, left click, right click: every kind of event once, each with a
  // poll of the program after it.
  static void all_events() {
    mouse_hw_move_to(100, 50);
    mouse_hw_polled();
    mouse_hw_button(0, true);
    mouse_hw_polled();
    mouse_hw_button(0, false);
    mouse_hw_polled();
    mouse_hw_button(1, true);
    mouse_hw_polled();
    mouse_hw_button(1, false);
    mouse_hw_polled();
  }
};

TEST_F(Mouse, MaskChoosesWhichEventsAreDelivered) {
  struct Case {
    uint16_t mask;
    std::vector<uint16_t> events;
  };
  const Case cases[] = {
      {MOUSE_ALL_EVENTS,
       {MOUSE_MOVED, MOUSE_LEFT_PRESSED, MOUSE_LEFT_RELEASED, MOUSE_RIGHT_PRESSED, MOUSE_RIGHT_RELEASED}},
      {MOUSE_MOVED, {MOUSE_MOVED}},
      {MOUSE_LEFT_PRESSED | MOUSE_LEFT_RELEASED, {MOUSE_LEFT_PRESSED, MOUSE_LEFT_RELEASED}},
      {MOUSE_RIGHT_PRESSED | MOUSE_RIGHT_RELEASED, {MOUSE_RIGHT_PRESSED, MOUSE_RIGHT_RELEASED}},
      {0, {}},
  };
  for (const auto& c : cases) {
    SetUp();
    mouse_set_handler(c.mask, record);
    all_events();
    std::vector<uint16_t> got;
    for (const auto& call : calls) got.push_back(call.events);
    EXPECT_EQ(got, c.events) << "mask " << c.mask;
  }
}

TEST_F(Mouse, HandlerGetsButtonBitsAndPositionAfterTheEvent) {
  mouse_set_handler(MOUSE_ALL_EVENTS, record);
  mouse_hw_move_to(100, 50);
  mouse_hw_button(0, true);
  mouse_hw_polled();
  mouse_hw_button(1, true);
  mouse_hw_polled();
  mouse_hw_move_to(102, 51);
  mouse_hw_button(0, false);
  mouse_hw_button(0, false);  // no change, no event
  mouse_hw_move_to(102, 51);  // nor here
  const std::vector<Call> expected = {
      {1, 0, 100, 50}, {2, 1, 100, 50}, {8, 3, 100, 50}, {1, 3, 102, 51}, {4, 2, 102, 51}};
  EXPECT_EQ(calls, expected);
  uint16_t x, y, buttons;
  mouse_read_state(&x, &y, &buttons);
  EXPECT_EQ(x, 102);
  EXPECT_EQ(y, 51);
  EXPECT_EQ(buttons, 2);
}

// Input reaches the driver in batches: what came since the host last looked.
// Each case is a run of hardware steps and program polls; for each poll, the
// events reported since the poll before and at it (what the program may see
// after it), and then what came after the last poll. A button change is seen
// at the poll after it; what follows it waits, and then comes out one button
// change per poll.
TEST_F(Mouse, EveryPressIsReportedDownToAPollBeforeWhatFollowsIt) {
  struct Case {
    const char* name;
    const char* steps;   // D/U left down/up, d/u right, M move 2 right, | a poll
    std::vector<std::vector<uint16_t>> reported;   // per poll, then after the last
  };
  const uint16_t M = MOUSE_MOVED, D = MOUSE_LEFT_PRESSED, U = MOUSE_LEFT_RELEASED;
  const uint16_t d = MOUSE_RIGHT_PRESSED, u = MOUSE_RIGHT_RELEASED;
  const Case cases[] = {
      {"held through a poll", "D|U|", {{D}, {U}}},
      {"click in one batch", "DU||", {{D}, {U}}},
      {"double click in one batch", "DUDU||||", {{D}, {U}, {D}, {U}}},
      {"moves after the press wait with the release", "DMMU||", {{D}, {M, U}}},
      {"moves before the press do not", "MMDU||", {{M, M, D}, {U}}},
      {"moves alone are never held", "MM|M", {{M, M}, {M}}},
      {"a click of each button", "DUdu||||", {{D}, {U}, {d}, {u}}},
      {"release after a poll is at once", "D|U", {{D}, {U}}},
      {"release and press again in one batch", "D|UD||U|", {{D}, {U}, {D}, {U}}},
      {"nothing held is lost by waiting", "DU|||||", {{D}, {U}, {}, {}, {}}},
  };
  for (const Case& c : cases) {
    SetUp();
    mouse_set_handler(MOUSE_ALL_EVENTS, record);
    std::vector<std::vector<uint16_t>> got(1);
    int x = 100;
    for (const char* s = c.steps; *s; ++s) {
      switch (*s) {
        case 'D': mouse_hw_button(0, true); break;
        case 'U': mouse_hw_button(0, false); break;
        case 'd': mouse_hw_button(1, true); break;
        case 'u': mouse_hw_button(1, false); break;
        case 'M': mouse_hw_move_to(x += 2, 50); break;
        case '|': mouse_hw_polled(); break;
      }
      for (const Call& call : calls) got.back().push_back(call.events);
      calls.clear();
      if (*s == '|') got.emplace_back();
    }
    if (got.back().empty()) got.pop_back();
    EXPECT_EQ(got, c.reported) << c.name;
  }
}

// The driver's counts (how many presses and releases since the last look,
// and where the last was) count every change as it happens, the ones still
// held back from the handler included; a reset clears them.
TEST_F(Mouse, PressAndReleaseCountsCountEveryChangeAsItHappens) {
  mouse_set_handler(MOUSE_ALL_EVENTS, record);
  mouse_hw_move_to(100, 50);
  mouse_hw_button(0, true);
  mouse_hw_button(0, false);
  mouse_hw_move_to(110, 60);   // held back behind the press
  mouse_hw_button(0, true);
  mouse_hw_button(0, false);
  mouse_hw_button(1, true);
  uint16_t x = 0, y = 0;
  EXPECT_EQ(mouse_read_presses(0, &x, &y), 2);
  EXPECT_EQ(x, 110);
  EXPECT_EQ(y, 60);
  EXPECT_EQ(mouse_read_presses(0, &x, &y), 0);   // counted again from 0
  EXPECT_EQ(x, 110);
  EXPECT_EQ(mouse_read_releases(0, &x, &y), 2);
  EXPECT_EQ(mouse_read_presses(1, nullptr, nullptr), 1);
  EXPECT_EQ(mouse_read_releases(1, nullptr, nullptr), 0);
  EXPECT_EQ(mouse_read_presses(2, &x, &y), 0);
  EXPECT_EQ(x + y, 0);
  // The handler so far was told of the move and the first press alone.
  EXPECT_EQ(calls, (std::vector<Call>{{1, 0, 100, 50}, {2, 1, 100, 50}}));

  // A reset forgets the counts and what was held; the buttons are the
  // hardware's (left up, right down).
  mouse_hw_button(0, true);
  mouse_reset();
  EXPECT_EQ(mouse_read_presses(0, nullptr, nullptr), 0);
  EXPECT_EQ(mouse_read_releases(0, nullptr, nullptr), 0);
  uint16_t buttons = 0;
  mouse_read_state(nullptr, nullptr, &buttons);
  EXPECT_EQ(buttons, MOUSE_BUTTON_LEFT | MOUSE_BUTTON_RIGHT);
  calls.clear();
  mouse_set_handler(MOUSE_ALL_EVENTS, record);
  mouse_hw_button(0, false);   // reported at once: nothing is held any longer
  EXPECT_EQ(calls, (std::vector<Call>{{4, 2, 320, 100}}));
}

TEST_F(Mouse, PositionsAreClampedToTheRanges) {
  mouse_set_handler(MOUSE_ALL_EVENTS, record);
  struct Case {
    int x, y;
    uint16_t want_x, want_y;
  };
  const Case cases[] = {{-5, -5, 0, 0}, {700, 300, 639, 239}, {639, 239, 639, 239}, {320, 120, 320, 120}};
  for (const auto& c : cases) {
    mouse_hw_move_to(c.x, c.y);
    uint16_t x, y, b;
    mouse_read_state(&x, &y, &b);
    EXPECT_EQ(x, c.want_x) << c.x;
    EXPECT_EQ(y, c.want_y) << c.y;
  }
  // Pushing further against the edge is no movement.
  size_t before = calls.size();
  mouse_hw_move_to(700, 300);
  mouse_hw_move_to(800, 400);
  EXPECT_EQ(calls.size(), before + 1);

  // A narrower range pulls the position in; limits in either order.
  mouse_set_x_range(200, 100);
  mouse_set_y_range(10, 20);
  uint16_t x, y, b;
  mouse_read_state(&x, &y, &b);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 20);
  mouse_set_position(50, 50);
  mouse_read_state(&x, &y, &b);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 20);
}

TEST_F(Mouse, WindowFractionsSpreadEvenlyOverTheRange) {
  struct Case {
    double fx, fy;
    uint16_t x, y;
  };
  const Case cases[] = {{0.0, 0.0, 0, 0},      {1.0, 1.0, 639, 239},   {0.5, 0.5, 320, 120},
                        {0.9999, 0.9999, 639, 239}, {-3, 7, 0, 239},   {NAN, NAN, 0, 0},
                        {1.5 / 640, 1.5 / 240, 1, 1}};
  for (const auto& c : cases) {
    mouse_hw_move_fraction(c.fx, c.fy);
    uint16_t x, y, b;
    mouse_read_state(&x, &y, &b);
    EXPECT_EQ(x, c.x) << c.fx;
    EXPECT_EQ(y, c.y) << c.fy;
  }
}

TEST_F(Mouse, ResetAndMaskZeroSwitchTheHandlerOff) {
  mouse_set_handler(MOUSE_ALL_EVENTS, record);
  mouse_set_handler(0, record);
  all_events();
  mouse_set_handler(MOUSE_ALL_EVENTS, record);
  mouse_reset();
  all_events();
  EXPECT_TRUE(calls.empty());
}

TEST_F(Mouse, AbsentDriverAnswersNothingAndCallsNobody) {
  mouse_hw_reset(false);
  EXPECT_EQ(mouse_reset(), 0);
  mouse_set_handler(MOUSE_ALL_EVENTS, record);
  all_events();
  EXPECT_TRUE(calls.empty());
  uint16_t x = 9, y = 9, b = 9;
  mouse_read_state(&x, &y, &b);
  EXPECT_EQ(x + y + b, 0);
}

}  // namespace
