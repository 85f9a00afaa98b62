// What changed on screen since the last frame a window showed: a copy of the
// shown 320 x 240 pixels and DAC, and the few rectangles that differ in the
// next frame. A window that pushes only those rectangles costs in proportion
// to what changed (a blinking cursor, a moving pointer), not to its size.
#pragma once
#include <cstdint>

namespace frame_diff {

// In screen pixels, x + w <= 320 and y + h <= 240.
struct Rect {
  int x, y, w, h;
};

// More boxes than this are merged, the nearest neighbours first.
constexpr int MAX_RECTS = 8;

struct Change {
  bool whole = false;   // everything is to be shown again: the first frame, or a DAC change
  int count = 0;        // rectangles that differ, when not whole; 0 and !whole: nothing changed
  Rect rects[MAX_RECTS] = {};
  bool any() const { return whole || count > 0; }
};

class LastShown {
 public:
  // Compares the 320 x 240 top-left of page (stride MODEX_PAGE_WIDTH) and the
  // 768-byte dac with the last shown frame, then takes them as the shown one.
  Change update(const uint8_t* page, const uint8_t* dac);
  // Forgets the shown frame, so that the next update is whole.
  void forget() { valid_ = false; }
  bool valid() const { return valid_; }
  // The shown frame, row by row at stride 320.
  const uint8_t* pixels() const { return pixels_; }
  const uint8_t* dac() const { return dac_; }

 private:
  uint8_t pixels_[320 * 240] = {};
  uint8_t dac_[768] = {};
  bool valid_ = false;
};

}  // namespace frame_diff
