// The picture that the window probe shows and the window test expects: a
// grid of the default palette's colours, and one corner in a register that
// the probe reloads, so that a DAC load is seen through the window too.
#pragma once
#include <cstdint>

namespace window_pattern {

constexpr int RELOADED = 250;
constexpr uint8_t RELOADED_RGB6[3] = {63, 32, 0};

inline uint8_t colour(int x, int y) {
  if (x < 40 && y < 30) return RELOADED;
  return static_cast<uint8_t>((x / 10 + (y / 10) * 32) & 255);
}

}  // namespace window_pattern
