// What every benchmark program shares: a measure and its floor run in turn,
// round after round, their medians, and the BENCH line that make bench
// collects (bench/run_all.sh):
//   BENCH<TAB>measure<TAB>value<TAB>floor<TAB>unit<TAB>target
// A program run with --benchmark_... options runs its Google Benchmark
// cases instead, for a closer look; --smoke takes one short round.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace bench_line {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Medians {
  double value = 0, floor = 0;
};

// Seconds that one call of work takes.
inline double seconds_of(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The measure and the floor in turn, rounds times, so that what else the
// machine does weighs on both alike; each returns the seconds it took.
inline Medians interleave(int rounds, const std::function<double()>& measure,
                          const std::function<double()>& floor) {
  std::vector<double> values, floors;
  for (int r = 0; r < rounds; ++r) {
    // Which goes first alternates, so neither always follows the other.
    if (r % 2 == 0) {
      values.push_back(measure());
      floors.push_back(floor());
    } else {
      floors.push_back(floor());
      values.push_back(measure());
    }
  }
  return {median(values), median(floors)};
}

inline void print(const char* measure, double value, double floor, const char* unit, const char* target) {
  std::printf("BENCH\t%s\t%.4g\t%.4g\t%s\t%s\n", measure, value, floor, unit, target);
  std::fflush(stdout);
}

inline bool has_option(int argc, char** argv, const char* prefix) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

// With --benchmark on its command line, a benchmark runs its Google Benchmark
// cases (and their own options) instead of its BENCH rounds; true when it did.
inline bool ran_google_benchmark(int argc, char** argv) {
  if (!has_option(argc, argv, "--benchmark")) return false;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}

constexpr int ROUNDS = 7;

}  // namespace bench_line
