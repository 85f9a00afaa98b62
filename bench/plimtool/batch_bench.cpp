// plimtool's batch exports, 500, 2,000 and 5,000 sounds and pictures, beside
// the floor: the same files written durably by the plainest means (a
// temporary file, fsync, rename, then the folder flushed). Each size reports
// the tool's time as a multiple of the floor's ("x_floor", which should stay
// within 1.25 and the same across the sizes) and the tool's time a file
// ("us_per_file", and its CPU alone, "cpu_us_per_file", which should stay
// flat: no folder is read once a file). make bench runs it without Google
// Benchmark's options: 500 and 5,000 files of each kind, the tool and the
// floor in turn for five rounds, as BENCH lines of the medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/support/bench_line.h"
#include "plimtool/tool.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scratch folder under $TMPDIR, the current one while it lives, with the
// palette the picture export reads.
struct Scratch {
  plimtest::TempDir dir;
  fs::path old_dir;
  Scratch() {
    old_dir = fs::current_path();
    fs::create_directories(dir / "game");
    fs::create_directories(dir / "plimgfx");
    fs::copy_file(PLIM_PALETTE, dir / "plimgfx" / "plim.pal");
    fs::current_path(dir);
    static std::FILE* nowhere = std::fopen("/dev/null", "w");
    plimtool::out_stream = plimtool::err_stream = nowhere;
  }
  // The folder is left before it is removed.
  ~Scratch() { fs::current_path(old_dir); }
};

constexpr size_t SOUND_BYTES = 2048;

void make_sounds(size_t count) {
  std::string archive{char(count), char(count >> 8)};
  uint32_t offset = uint32_t(2 + 25 * count);
  for (size_t i = 0; i < count; ++i) {
    for (uint32_t v : {uint32_t(SOUND_BYTES), uint32_t(0), offset + uint32_t(i * SOUND_BYTES)})
      for (int b = 0; b < 4; ++b) archive += char(v >> (8 * b));
    char name[32] = {};
    std::snprintf(name, sizeof name, "S%05zu.VOC", i);
    archive.append(name, 13);
  }
  for (size_t i = 0; i < count; ++i) archive += std::string(SOUND_BYTES, char('a' + i % 26));
  write_bytes("game/PLIM.SND", archive);
}

// Pictures PLIM_DAT.000 .. : a few colour runs each; the export writes every
// one as a whole 320 x 240 TGA.
void make_pictures(size_t count) {
  const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (size_t i = 0; i < count; ++i) {
    std::string ext{digits[i / 1296 % 36], digits[i / 36 % 36], digits[i % 36]};
    std::string pairs;
    for (int run = 0; run < 64; ++run) pairs += {char(i + run), char(200)};
    write_bytes("game/PLIM_DAT." + ext, pairs);
  }
}

// The floor: each file as a temporary file, flushed, renamed into place, and
// the folder flushed.
void write_durably(const fs::path& folder, const std::map<std::string, std::string>& files) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const auto& [name, bytes] : files) {
    std::string temporary = (folder / ".floor-XXXXXX").string();
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0) std::abort();
    ::close(fd);
    if (::rename(temporary.c_str(), (folder / name).c_str()) != 0) std::abort();
    ::fsync(dir);
  }
  ::close(dir);
}

// The process's own CPU time, user and system, in seconds.
double cpu_now() {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::map<std::string, std::string> files_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = read_bytes(e.path());
  return files;
}

// One kind and size of export, with the tool's files kept for the floor.
class Batch {
 public:
  Batch(size_t count, bool pictures) : count_(count), pictures_(pictures) {
    pictures ? make_pictures(count) : make_sounds(count);
    run_tool("first");   // the files once, untimed, for the floor
    files_ = files_of("first");
    fs::remove_all("first");
  }
  size_t count() const { return count_; }

  // Seconds of one export into a new folder; false when it failed or wrote
  // other files than the first.
  bool tool(double* seconds, double* cpu_seconds) {
    std::string out = "out" + std::to_string(round_++);
    double cpu_start = cpu_now();
    auto start = Clock::now();
    int status = run_tool(out);
    *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *cpu_seconds = cpu_now() - cpu_start;
    bool same = status == plimtool::EXIT_OK && files_of(out) == files_;
    fs::remove_all(out);
    return same;
  }

  // Seconds of the floor writing the same files.
  double floor() {
    fs::path folder = "floor" + std::to_string(round_++);
    fs::create_directories(folder);
    auto start = Clock::now();
    write_durably(folder, files_);
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove_all(folder);
    return took;
  }

 private:
  int run_tool(const std::string& out_dir) {
    plimtool::ArchiveOptions options;
    options.all = true;
    options.out_dir = out_dir;
    return pictures_ ? plimtool::pictures_export("game", options) : plimtool::sounds_extract("game", options);
  }
  size_t count_;
  bool pictures_;
  std::map<std::string, std::string> files_;
  int round_ = 0;
};

void run_batch(benchmark::State& state, bool pictures) {
  Scratch scratch;
  Batch batch(size_t(state.range(0)), pictures);
  double tool_seconds = 0, floor_seconds = 0, cpu_seconds = 0;
  for (auto _ : state) {
    // The floor before the tool and after it, their mean the floor, so that a
    // disk that others share as the run goes weighs on both sides alike.
    double before = batch.floor();
    double took = 0, cpu = 0;
    if (!batch.tool(&took, &cpu)) state.SkipWithError("the export failed or wrote other files");
    floor_seconds += (before + batch.floor()) / 2;
    state.SetIterationTime(took);
    tool_seconds += took;
    cpu_seconds += cpu;
  }
  double files = double(batch.count() * size_t(state.iterations()));
  state.counters["x_floor"] = floor_seconds > 0 ? tool_seconds / floor_seconds : 0;
  state.counters["us_per_file"] = tool_seconds * 1e6 / files;
  state.counters["cpu_us_per_file"] = cpu_seconds * 1e6 / files;
}

void BM_SoundsExtract(benchmark::State& state) { run_batch(state, false); }
void BM_PicturesExport(benchmark::State& state) { run_batch(state, true); }

BENCHMARK(BM_SoundsExtract)->Arg(500)->Arg(2000)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturesExport)->Arg(500)->Arg(2000)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Without Google Benchmark's options: each kind at the smallest and the
// largest size, the tool and the floor in turn, round after round, as BENCH
// lines (the whole export, in ms).
int main(int argc, char** argv) {
  if (bench_line::ran_google_benchmark(argc, argv)) return 0;
  bool smoke = bench_line::has_option(argc, argv, "--smoke");
  const std::vector<size_t> sizes = smoke ? std::vector<size_t>{50} : std::vector<size_t>{500, 5000};
  const int rounds = smoke ? 1 : 5;
  int status = 0;
  for (bool pictures : {false, true}) {
    for (size_t count : sizes) {
      Scratch scratch;
      Batch batch(count, pictures);
      auto m = bench_line::interleave(
          rounds,
          [&] {
            double took = 0, cpu = 0;
            if (!batch.tool(&took, &cpu)) status = 3;
            return took;
          },
          [&] { return batch.floor(); });
      std::string name = std::string("batch export: ") + std::to_string(count) +
                         (pictures ? " pictures as TGA" : " sounds");
      bench_line::print(name.c_str(), m.value * 1e3, m.floor * 1e3, "ms", "x1.25");
    }
  }
  if (status) std::fprintf(stderr, "batch_bench: an export failed or wrote other files\n");
  return status;
}
