// What one pass of the dialog loop costs the host: DRAW_PAGE copied to the
// back page, the 16 x 20 pointer drawn over it transparently, and the shown
// picture converted through the DAC into the window's 32-bit pixels; beside
// it a plain memcpy of the same bytes (the page copy and the 32-bit frame).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/headless.h"
#include "platform/host_sdl.h"
#include "platform/modex.h"
#include "platform/vga.h"

namespace {

constexpr int PAGE_BYTES = MODEX_PAGE_WIDTH * MODEX_PAGE_HEIGHT;
constexpr int FRAME_BYTES = MODEX_SCREEN_WIDTH * MODEX_SCREEN_HEIGHT * 4;

void set_up(std::vector<uint8_t>* pointer) {
  headless::install();
  modex_set_mode(MODEX_320X240, 340, 260, 3);
  modex_set_active_page(2);
  for (int y = 0; y < MODEX_PAGE_HEIGHT; ++y)
    for (int x = 0; x < MODEX_PAGE_WIDTH; ++x)
      modex_set_point(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint8_t>(x ^ y));
  pointer->assign(16 * 20, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x <= y * 16 / 20; ++x) (*pointer)[y * 16 + x] = x == 0 || x == y * 16 / 20 ? 15 : 0;
}

void BM_HostPass(benchmark::State& state) {
  std::vector<uint8_t> pointer;
  set_up(&pointer);
  std::vector<uint32_t> window(MODEX_SCREEN_WIDTH * MODEX_SCREEN_HEIGHT);
  int16_t x = 0;
  for (auto _ : state) {
    modex_set_active_page(0);
    modex_copy_page(2, 0);
    modex_draw_bitmap_transparent(pointer.data(), x, 100, 16, 20);
    host_sdl::convert_frame(vga::page(0), vga::dac(), window.data(), MODEX_SCREEN_WIDTH * 4);
    benchmark::DoNotOptimize(window.data());
    x = static_cast<int16_t>((x + 1) % MODEX_SCREEN_WIDTH);
  }
  state.SetBytesProcessed(state.iterations() * (PAGE_BYTES + FRAME_BYTES));
}
BENCHMARK(BM_HostPass);

void BM_PlainMemcpy(benchmark::State& state) {
  std::vector<uint8_t> page_from(PAGE_BYTES, 1), page_to(PAGE_BYTES);
  std::vector<uint8_t> frame_from(FRAME_BYTES, 2), frame_to(FRAME_BYTES);
  for (auto _ : state) {
    std::memcpy(page_to.data(), page_from.data(), PAGE_BYTES);
    std::memcpy(frame_to.data(), frame_from.data(), FRAME_BYTES);
    benchmark::DoNotOptimize(page_to.data());
    benchmark::DoNotOptimize(frame_to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * (PAGE_BYTES + FRAME_BYTES));
}
BENCHMARK(BM_PlainMemcpy);

}  // namespace
