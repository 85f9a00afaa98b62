// How long one picture takes to decode and export as TGA, beside a plain copy
// of the same number of bytes through the same DOS file calls: the export
// should cost little more than the copy.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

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

void BM_PlainCopySameBytes(benchmark::State& state) {
  Scratch scratch;
  std::vector<uint8_t> chunk(8000);
  for (auto _ : state) {
    int16_t in = dos_open("COPY.SRC", DOS_READ);
    int16_t out = dos_create("COPY.DST", true);
    for (uint16_t got; (got = dos_read(in, chunk.data(), 8000)) > 0;) dos_write(out, chunk.data(), got);
    dos_close(out);
    dos_close(in);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 77586);
}
BENCHMARK(BM_PlainCopySameBytes);

}  // namespace

BENCHMARK_MAIN();
