// The emulated mouse driver: position within its ranges, the button bits, and
// the event handler with its mask. The host backends feed it as hardware does.
#include "platform/mouse.h"

#include <algorithm>
#include <cmath>

namespace {

struct Driver {
  bool present = true;
  int x = 320, y = 100;
  int x_least = 0, x_greatest = 639;
  int y_least = 0, y_greatest = 199;
  uint16_t buttons = 0;
  uint16_t mask = 0;
  MouseHandler handler = nullptr;
};

Driver driver;

void clamp_position() {
  driver.x = std::clamp(driver.x, driver.x_least, driver.x_greatest);
  driver.y = std::clamp(driver.y, driver.y_least, driver.y_greatest);
}

void signal_event(uint16_t event) {
  uint16_t wanted = event & driver.mask;
  if (wanted && driver.handler)
    driver.handler(wanted, driver.buttons, static_cast<uint16_t>(driver.x),
                   static_cast<uint16_t>(driver.y));
}

}  // namespace

int16_t mouse_reset() {
  if (!driver.present) return 0;
  // As the driver's reset does: handler off, the full 640 x 200 range, and
  // the pointer in the middle. The buttons are the hardware's and stay.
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

void mouse_hw_reset(bool present) {
  driver = Driver{};
  driver.present = present;
}

void mouse_hw_move_to(int x, int y) {
  if (!driver.present) return;
  int old_x = driver.x, old_y = driver.y;
  driver.x = x;
  driver.y = y;
  clamp_position();
  if (driver.x != old_x || driver.y != old_y) signal_event(MOUSE_MOVED);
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
  if (((driver.buttons & bit) != 0) == down) return;
  if (down)
    driver.buttons |= bit;
  else
    driver.buttons &= static_cast<uint16_t>(~bit);
  uint16_t event = button == 0 ? (down ? MOUSE_LEFT_PRESSED : MOUSE_LEFT_RELEASED)
                                : (down ? MOUSE_RIGHT_PRESSED : MOUSE_RIGHT_RELEASED);
  signal_event(event);
}
