// The mouse driver, as the library calls it, and its hardware side.
//
// The driver keeps a position inside its x and y ranges and the button bits,
// and on each event calls the installed handler with (event bits, button bits,
// x, y) when the event mask asks for that event: 1 moved, 2 left pressed,
// 4 left released, 8 right pressed, 16 right released. The host backends and
// the tests feed it through the mouse_hw_* calls.
//
// Every press is seen: once a button change is reported, the events after it
// wait until the program has polled for input (mouse_hw_polled, from the
// keyboard read), and then come out one button change per poll. So a press
// and its release that arrive together are seen at two polls, down at the
// first.
#pragma once
#include <cstdint>

// Event bits, as the handler receives them and the mask selects them.
constexpr uint16_t MOUSE_MOVED = 1;
constexpr uint16_t MOUSE_LEFT_PRESSED = 2;
constexpr uint16_t MOUSE_LEFT_RELEASED = 4;
constexpr uint16_t MOUSE_RIGHT_PRESSED = 8;
constexpr uint16_t MOUSE_RIGHT_RELEASED = 16;
constexpr uint16_t MOUSE_ALL_EVENTS = 31;
// Button bits.
constexpr uint16_t MOUSE_BUTTON_LEFT = 1;
constexpr uint16_t MOUSE_BUTTON_RIGHT = 2;

using MouseHandler = void (*)(uint16_t events, uint16_t buttons, uint16_t x, uint16_t y);

int16_t mouse_reset();                                   // -1 when a driver answers, else 0
void mouse_set_handler(uint16_t mask, MouseHandler handler);   // mask 0 switches it off
void mouse_set_position(int16_t x, int16_t y);
void mouse_set_x_range(int16_t least, int16_t greatest);
void mouse_set_y_range(int16_t least, int16_t greatest);
void mouse_read_state(uint16_t* x, uint16_t* y, uint16_t* buttons);
// The presses (releases) of a button (0 left, 1 right) since the last call or
// the reset, and where the last one was; the count starts again from 0.
uint16_t mouse_read_presses(int button, uint16_t* x, uint16_t* y);
uint16_t mouse_read_releases(int button, uint16_t* x, uint16_t* y);

// Hardware side.
void mouse_hw_reset(bool present);              // power-on; present = a driver is loaded
void mouse_hw_polled();                         // the program has polled for input
void mouse_hw_move_to(int x, int y);            // driver coordinates, clamped to the ranges
void mouse_hw_move_fraction(double fx, double fy);  // 0..1 across the ranges (window mapping)
void mouse_hw_button(int button, bool down);    // 0 left, 1 right
