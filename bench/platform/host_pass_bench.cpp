// What one pass of the dialog loop costs the host: DRAW_PAGE copied to the
// back page, the 16 x 20 pointer drawn over it transparently, and the shown
// picture converted through the DAC into the window's 32-bit pixels. Beside
// it the least work any pass must do: one conversion of the shown 320 x 240
// through the DAC into a buffer, written plainly (a colour table, then one
// look-up a pixel). The host pass reports its
// cost as a multiple of that ("x_least_work"); run without Google Benchmark's
// options, both in turn, round after round, for make bench's BENCH line.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/support/bench_line.h"

#include "platform/backends/headless/host_headless.h"
#include "platform/backends/sdl/host_sdl.h"
#include "platform/pc/modex.h"
#include "platform/pc/vga.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// The least work: the 256 DAC entries as 8-bit ARGB, then every shown pixel
// looked up once.
void convert_plainly(const uint8_t* page, const uint8_t* dac, uint32_t* out) {
  uint32_t argb[256];
  for (int i = 0; i < 256; ++i)
    argb[i] = 0xFF000000u | uint32_t{vga::to_8bit(dac[3 * i])} << 16 |
              uint32_t{vga::to_8bit(dac[3 * i + 1])} << 8 | vga::to_8bit(dac[3 * i + 2]);
  for (int y = 0; y < MODEX_SCREEN_HEIGHT; ++y)
    for (int x = 0; x < MODEX_SCREEN_WIDTH; ++x)
      out[y * MODEX_SCREEN_WIDTH + x] = argb[page[y * MODEX_PAGE_WIDTH + x]];
}

// Seconds that passes of the least work take.
double least_work_seconds(benchmark::IterationCount passes, std::vector<uint32_t>* out) {
  auto start = Clock::now();
  for (benchmark::IterationCount i = 0; i < passes; ++i) {
    convert_plainly(vga::page(0), vga::dac(), out->data());
    benchmark::DoNotOptimize(out->data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_HostPass(benchmark::State& state) {
  std::vector<uint8_t> pointer;
  set_up(&pointer);
  std::vector<uint32_t> window(MODEX_SCREEN_WIDTH * MODEX_SCREEN_HEIGHT);
  int16_t x = 0;
  auto start = Clock::now();
  for (auto _ : state) {
    modex_set_active_page(0);
    modex_copy_page(2, 0);
    modex_draw_bitmap_transparent(pointer.data(), x, 100, 16, 20);
    host_sdl::convert_frame(vga::page(0), vga::dac(), window.data(), MODEX_SCREEN_WIDTH * 4);
    benchmark::DoNotOptimize(window.data());
    x = static_cast<int16_t>((x + 1) % MODEX_SCREEN_WIDTH);
  }
  double pass = std::chrono::duration<double>(Clock::now() - start).count();
  // As many passes of the least work, timed the same way, straight after.
  double least = least_work_seconds(state.iterations(), &window);
  if (least > 0) state.counters["x_least_work"] = pass / least;
}
BENCHMARK(BM_HostPass);

void BM_LeastWork(benchmark::State& state) {
  std::vector<uint8_t> pointer;
  set_up(&pointer);
  std::vector<uint32_t> out(MODEX_SCREEN_WIDTH * MODEX_SCREEN_HEIGHT);
  for (auto _ : state) {
    convert_plainly(vga::page(0), vga::dac(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LeastWork);

// Seconds that passes of the host's pass take.
double host_pass_seconds(int passes, const std::vector<uint8_t>& pointer, std::vector<uint32_t>* window) {
  int16_t x = 0;
  return bench_line::seconds_of([&] {
    for (int i = 0; i < passes; ++i) {
      modex_set_active_page(0);
      modex_copy_page(2, 0);
      modex_draw_bitmap_transparent(pointer.data(), x, 100, 16, 20);
      host_sdl::convert_frame(vga::page(0), vga::dac(), window->data(), MODEX_SCREEN_WIDTH * 4);
      benchmark::DoNotOptimize(window->data());
      x = static_cast<int16_t>((x + 1) % MODEX_SCREEN_WIDTH);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (bench_line::ran_google_benchmark(argc, argv)) return 0;
  bool smoke = bench_line::has_option(argc, argv, "--smoke");
  std::vector<uint8_t> pointer;
  set_up(&pointer);
  std::vector<uint32_t> window(MODEX_SCREEN_WIDTH * MODEX_SCREEN_HEIGHT);
  const int passes = smoke ? 10 : 2000;
  auto m = bench_line::interleave(
      smoke ? 1 : bench_line::ROUNDS, [&] { return host_pass_seconds(passes, pointer, &window); },
      [&] { return least_work_seconds(passes, &window); });
  bench_line::print("platform: one dialog pass of the host", m.value * 1e6 / passes, m.floor * 1e6 / passes, "us",
                    "x2");
  return 0;
}
