// The compare of a frame with the last shown one. Unchanged rows are skipped
// with one compare each, eight bytes at a time; a run of changed rows becomes one box as wide as its
// changed spans; too many boxes are merged where the gap between them is
// smallest, so that a window never sends more than a few.
#include "platform/backends/frame_diff.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/pc/modex.h"

namespace frame_diff {
namespace {

constexpr int W = MODEX_SCREEN_WIDTH;
constexpr int H = MODEX_SCREEN_HEIGHT;
static_assert(W == 320 && H == 240, "the shown copy is sized for 320 x 240");

Rect merged(const Rect& a, const Rect& b) {
  int x1 = std::min(a.x, b.x), y1 = std::min(a.y, b.y);
  int x2 = std::max(a.x + a.w, b.x + b.w), y2 = std::max(a.y + a.h, b.y + b.h);
  return {x1, y1, x2 - x1, y2 - y1};
}

// Boxes come in top-to-bottom order and do not share rows; merging the two
// neighbours with the fewest rows between them adds the least new area.
void add_box(Change* change, const Rect& box) {
  if (change->count == MAX_RECTS) {
    int best = 0, best_gap = H;
    for (int i = 0; i + 1 < change->count; ++i) {
      const Rect &a = change->rects[i], &b = change->rects[i + 1];
      int gap = b.y - (a.y + a.h);
      if (gap < best_gap) best = i, best_gap = gap;
    }
    const Rect& last = change->rects[change->count - 1];
    if (box.y - (last.y + last.h) <= best_gap) {
      change->rects[change->count - 1] = merged(last, box);
      return;
    }
    change->rects[best] = merged(change->rects[best], change->rects[best + 1]);
    std::copy(change->rects + best + 2, change->rects + change->count, change->rects + best + 1);
    --change->count;
  }
  change->rects[change->count++] = box;
}

// As fast as memcmp natively, and far faster than the byte loop that is
// memcmp in the web edition's C library: a loop that flips the page every
// refresh compares a whole frame each time.
bool same_row(const uint8_t* a, const uint8_t* b) {
  static_assert(W % 8 == 0, "rows are compared eight bytes at a time");
  for (int x = 0; x < W; x += 8) {
    uint64_t u, v;
    std::memcpy(&u, a + x, 8);
    std::memcpy(&v, b + x, 8);
    if (u != v) return false;
  }
  return true;
}

}  // namespace

Change LastShown::update(const uint8_t* page, const uint8_t* dac) {
  Change change;
  if (!valid_ || std::memcmp(dac_, dac, sizeof dac_) != 0) {
    change.whole = true;
    std::memcpy(dac_, dac, sizeof dac_);
    for (int y = 0; y < H; ++y) std::memcpy(&pixels_[y * W], page + y * MODEX_PAGE_WIDTH, W);
    valid_ = true;
    return change;
  }
  bool open = false;
  Rect box{};
  for (int y = 0; y < H; ++y) {
    const uint8_t* src = page + y * MODEX_PAGE_WIDTH;
    uint8_t* shown = &pixels_[y * W];
    if (same_row(shown, src)) {
      if (open) add_box(&change, box);
      open = false;
      continue;
    }
    int left = 0, right = W - 1;
    while (shown[left] == src[left]) ++left;
    while (shown[right] == src[right]) --right;
    std::memcpy(shown + left, src + left, static_cast<size_t>(right - left + 1));
    Rect row{left, y, right - left + 1, 1};
    box = open ? merged(box, row) : row;
    open = true;
  }
  if (open) add_box(&change, box);
  return change;
}

}  // namespace frame_diff
