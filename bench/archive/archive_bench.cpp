// How long one picture takes to decode and export as TGA, beside a plain copy
// of the same number of bytes through the same DOS file calls: the export
// should cost little more than the copy. Run without Google Benchmark's
// options, both in turn, round after round, for make bench's BENCH line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/support/bench_line.h"

#include "editor/editor.h"
#include "editor/session.h"
#include "fenwy/fenwy.h"
#include "platform/dos/dosfile.h"
#include "platform/backends/headless/host_headless.h"
#include "platform/pc/modex.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// A scratch current directory holding the palette and one sample picture.
struct Scratch {
  plimtest::TempDir dir;
  fs::path old_dir;
  Scratch() {
    old_dir = fs::current_path();
    fs::create_directories(dir / "game");
    fs::create_directories(dir / "plimgfx");
    fs::copy_file(PLIM_SAMPLE_DIR "/PLIM_DAT.001", dir / "game" / "PLIM_DAT.001");
    fs::copy_file(PLIM_PALETTE, dir / "plimgfx" / "plim.pal");
    std::ofstream(dir / "COPY.SRC", std::ios::binary) << std::string(77586, 'x');
    fs::current_path(dir);
    game_dir = "game";
    headless::install();
    modex_set_mode(MODEX_320X240, 340, 260, 3);
    modex_set_active_page(DRAW_PAGE);
  }
  ~Scratch() { fs::current_path(old_dir); }
};

void BM_DecodeAndExportTga(benchmark::State& state) {
  Scratch scratch;
  if (list_picture_archives() != 0) state.SkipWithError("no picture listed");
  for (auto _ : state) benchmark::DoNotOptimize(save_picture_tga());
  release_picture_list();
  state.SetBytesProcessed(int64_t(state.iterations()) * 77586);
}
BENCHMARK(BM_DecodeAndExportTga);

void plain_copy();

void BM_PlainCopySameBytes(benchmark::State& state) {
  Scratch scratch;
  for (auto _ : state) plain_copy();
  state.SetBytesProcessed(int64_t(state.iterations()) * 77586);
}
BENCHMARK(BM_PlainCopySameBytes);

void plain_copy() {
  std::vector<uint8_t> chunk(8000);
  int16_t in = dos_open("COPY.SRC", DOS_READ);
  int16_t out = dos_create("COPY.DST", true);
  for (uint16_t got; (got = dos_read(in, chunk.data(), 8000)) > 0;) dos_write(out, chunk.data(), got);
  dos_close(out);
  dos_close(in);
}

}  // namespace

int main(int argc, char** argv) {
  if (bench_line::ran_google_benchmark(argc, argv)) return 0;
  bool smoke = bench_line::has_option(argc, argv, "--smoke");
  Scratch scratch;
  if (list_picture_archives() != 0) {
    std::fprintf(stderr, "archive_bench: no picture listed\n");
    return 2;
  }
  const int times = smoke ? 1 : 40;
  auto m = bench_line::interleave(
      smoke ? 1 : bench_line::ROUNDS,
      [&] { return bench_line::seconds_of([&] { for (int i = 0; i < times; ++i) save_picture_tga(); }); },
      [&] { return bench_line::seconds_of([&] { for (int i = 0; i < times; ++i) plain_copy(); }); });
  release_picture_list();
  bench_line::print("archives: one picture decoded and exported as TGA", m.value * 1e3 / times,
                    m.floor * 1e3 / times, "ms", "x6");
  return 0;
}
