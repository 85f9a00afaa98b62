// The emulated mouse driver: position within its ranges, the button bits, the
// event handler with its mask, the press and release counts, and the events
// held back until the program has polled. The host backends feed it as
// hardware does.
//
// A host delivers its input in batches (all that came since its last look), so
// a quick click arrives as a press and a release together; reported at once,
// the release would replace the press in a program's one-slot event state
// before any poll saw it. So once a button change is reported, what comes
// after it waits until a poll has passed, and then follows one button change
// per poll.
#include "platform/pc/mouse.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// An event that came while a button change was unseen: a move, or a change.
struct Held {
  int button = -1;   // -1: a move to x, y
  bool down = false;
  int x = 0, y = 0;
};
// Enough for a burst of clicks; a program that never polls has the oldest
// reported then, so the queue cannot grow without end.
constexpr size_t MOST_HELD = 32;

struct Counts {
  uint16_t count = 0;
  uint16_t x = 0, y = 0;   // where the last one was
};

struct Driver {
  bool present = true;
  int x = 320, y = 100;
  int x_least = 0, x_greatest = 639;
  int y_least = 0, y_greatest = 199;
  uint16_t buttons = 0;        // as reported
  uint16_t hw_buttons = 0;     // as the hardware has them, held changes included
  uint16_t mask = 0;
  MouseHandler handler = nullptr;
  bool change_unseen = false;  // a button change was reported since the last poll
  std::deque<Held> held;
  Counts presses[2], releases[2];
};

Driver driver;

void clamp_position() {
  driver.x = std::clamp(driver.x, driver.x_least, driver.x_greatest);
  driver.y = std::clamp(driver.y, driver.y_least, driver.y_greatest);
}

// Calls the handler the program installed, with the events it asked for.
void call_event_handler(uint16_t event) {
  uint16_t wanted = event & driver.mask;
  if (wanted && driver.handler)
    driver.handler(wanted, driver.buttons, static_cast<uint16_t>(driver.x),
                   static_cast<uint16_t>(driver.y));
}

void report_move(int x, int y) {
  int old_x = driver.x, old_y = driver.y;
  driver.x = x;
  driver.y = y;
  clamp_position();
  if (driver.x != old_x || driver.y != old_y) call_event_handler(MOUSE_MOVED);
}

void report_button(int button, bool down) {
  uint16_t bit = button == 0 ? MOUSE_BUTTON_LEFT : MOUSE_BUTTON_RIGHT;
  if (down)
    driver.buttons |= bit;
  else
    driver.buttons &= static_cast<uint16_t>(~bit);
  driver.change_unseen = true;
  uint16_t event = button == 0 ? (down ? MOUSE_LEFT_PRESSED : MOUSE_LEFT_RELEASED)
                                : (down ? MOUSE_RIGHT_PRESSED : MOUSE_RIGHT_RELEASED);
  call_event_handler(event);
}

void report(const Held& event) {
  if (event.button < 0) report_move(event.x, event.y);
  else report_button(event.button, event.down);
}

// Reports the held events up to and including the next button change.
void report_held() {
  while (!driver.held.empty()) {
    Held event = driver.held.front();
    driver.held.pop_front();
    report(event);
    if (event.button >= 0) break;
  }
}

// An event from the hardware: reported now, or held behind an unseen change.
void arrive(const Held& event) {
  if (!driver.change_unseen && driver.held.empty()) {
    report(event);
    return;
  }
  // Moves in a row are one move to where the last went.
  if (event.button < 0 && !driver.held.empty() && driver.held.back().button < 0) {
    driver.held.back() = event;
    return;
  }
  if (driver.held.size() == MOST_HELD) {
    report(driver.held.front());
    driver.held.pop_front();
  }
  driver.held.push_back(event);
}

}  // namespace

int16_t mouse_reset() {
  if (!driver.present) return 0;
  // As the driver's reset does: handler off, the full 640 x 200 range, the
  // pointer in the middle, the counts cleared. The buttons are the hardware's
  // and stay; nothing is held back any longer.
  driver.held.clear();
  driver.change_unseen = false;
  driver.buttons = driver.hw_buttons;
  for (Counts& c : driver.presses) c = Counts{};
  for (Counts& c : driver.releases) c = Counts{};
  driver.mask = 0;
  driver.handler = nullptr;
  driver.x_least = 0;
  driver.x_greatest = 639;
  driver.y_least = 0;
  driver.y_greatest = 199;
  driver.x = 320;
  driver.y = 100;
  return -1;
}

void mouse_set_handler(uint16_t mask, MouseHandler handler) {
  if (!driver.present) return;
  driver.mask = handler ? mask : 0;
  driver.handler = driver.mask ? handler : nullptr;
}

void mouse_set_position(int16_t x, int16_t y) {
  if (!driver.present) return;
  driver.x = x;
  driver.y = y;
  clamp_position();
}

// The driver takes the two limits in either order.
void mouse_set_x_range(int16_t least, int16_t greatest) {
  if (!driver.present) return;
  driver.x_least = std::min(least, greatest);
  driver.x_greatest = std::max(least, greatest);
  clamp_position();
}

void mouse_set_y_range(int16_t least, int16_t greatest) {
  if (!driver.present) return;
  driver.y_least = std::min(least, greatest);
  driver.y_greatest = std::max(least, greatest);
  clamp_position();
}

void mouse_read_state(uint16_t* x, uint16_t* y, uint16_t* buttons) {
  bool on = driver.present;
  if (x) *x = on ? static_cast<uint16_t>(driver.x) : 0;
  if (y) *y = on ? static_cast<uint16_t>(driver.y) : 0;
  if (buttons) *buttons = on ? driver.buttons : 0;
}

namespace {
uint16_t read_counts(Counts* counts, int button, uint16_t* x, uint16_t* y) {
  if (!driver.present || button < 0 || button > 1) {
    if (x) *x = 0;
    if (y) *y = 0;
    return 0;
  }
  Counts& c = counts[button];
  if (x) *x = c.x;
  if (y) *y = c.y;
  uint16_t count = c.count;
  c.count = 0;
  return count;
}
}  // namespace

uint16_t mouse_read_presses(int button, uint16_t* x, uint16_t* y) {
  return read_counts(driver.presses, button, x, y);
}

uint16_t mouse_read_releases(int button, uint16_t* x, uint16_t* y) {
  return read_counts(driver.releases, button, x, y);
}

void mouse_hw_reset(bool present) {
  driver = Driver{};
  driver.present = present;
}

void mouse_hw_polled() {
  if (!driver.present) return;
  // A change reported since the last poll is seen by the program after this
  // one; what waits behind it goes out at the next.
  if (!driver.change_unseen) report_held();
  driver.change_unseen = false;
}

void mouse_hw_move_to(int x, int y) {
  if (!driver.present) return;
  arrive({.x = x, .y = y});
}

void mouse_hw_move_fraction(double fx, double fy) {
  if (!driver.present) return;
  if (!(fx >= 0)) fx = 0;  // NaN too
  if (!(fy >= 0)) fy = 0;
  fx = std::min(fx, 1.0);
  fy = std::min(fy, 1.0);
  // Each driver step gets an equal share of the window: floor of fx * steps.
  int x_steps = driver.x_greatest - driver.x_least + 1;
  int y_steps = driver.y_greatest - driver.y_least + 1;
  int x = driver.x_least + std::min(static_cast<int>(std::floor(fx * x_steps)), x_steps - 1);
  int y = driver.y_least + std::min(static_cast<int>(std::floor(fy * y_steps)), y_steps - 1);
  mouse_hw_move_to(x, y);
}

void mouse_hw_button(int button, bool down) {
  if (!driver.present || button < 0 || button > 1) return;
  uint16_t bit = button == 0 ? MOUSE_BUTTON_LEFT : MOUSE_BUTTON_RIGHT;
  if (((driver.hw_buttons & bit) != 0) == down) return;
  if (down)
    driver.hw_buttons |= bit;
  else
    driver.hw_buttons &= static_cast<uint16_t>(~bit);
  // Counted as they happen, held back or not, with the position the hardware
  // had then (a move held back included).
  int x = driver.x, y = driver.y;
  for (auto held = driver.held.rbegin(); held != driver.held.rend(); ++held)
    if (held->button < 0) {
      x = std::clamp(held->x, driver.x_least, driver.x_greatest);
      y = std::clamp(held->y, driver.y_least, driver.y_greatest);
      break;
    }
  Counts& c = (down ? driver.presses : driver.releases)[button];
  if (c.count < UINT16_MAX) ++c.count;
  c.x = static_cast<uint16_t>(x);
  c.y = static_cast<uint16_t>(y);
  arrive({.button = button, .down = down});
}
