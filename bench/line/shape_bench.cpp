// SPDX-License-Identifier: Apache-2.0
// The character model's cost, per line over a set of generated lines: the
// core's SplitChar2, the line segmenter by geometry alone and with the
// model (its default), and the model on one candidate. Every benchmark
// times each line of the set once per iteration and reports the median and
// the 99th percentile per line (median_us, p99_us) beside the mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "shape/character_model.h"
#include "vardelo.h"
#include "vardelo_line.h"

namespace {

// Lines of 1 to 30 characters of 4 to 14 curved strokes each, written like
// handwriting (cells of 90 units, 100 apart, the pen sampled every 4 to 8
// units). Fixed seeds: every run times the same ink.
std::vector<zPOINT> generatedLine(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int characters = 1 + static_cast<int>(unit(rng) * 30);
  std::vector<zPOINT> ink;
  for (int c = 0; c < characters; ++c) {
    const double left = 20 + c * 60 + unit(rng) * 10;
    const int strokes = 4 + static_cast<int>(unit(rng) * 11);
    for (int s = 0; s < strokes; ++s) {
      const double x0 = left + unit(rng) * 50, y0 = 200 + unit(rng) * 50;
      const double x1 = left + unit(rng) * 55, y1 = 200 + unit(rng) * 55;
      const double bend = (unit(rng) - 0.5) * 20;
      const int points = 4 + static_cast<int>(unit(rng) * 10);
      for (int p = 0; p <= points; ++p) {
        const double t = static_cast<double>(p) / points;
        ink.push_back(zPOINT{static_cast<std::int16_t>(x0 + (x1 - x0) * t + bend * t * (1 - t)),
                             static_cast<std::int16_t>(y0 + (y1 - y0) * t - bend * t * (1 - t)),
                             static_cast<unsigned char>(p == points ? '@' : 0)});
      }
    }
  }
  return ink;
}

const std::vector<std::vector<zPOINT>>& lines() {
  static const std::vector<std::vector<zPOINT>> all = [] {
    std::vector<std::vector<zPOINT>> made;
    for (unsigned seed = 1; seed <= 200; ++seed) made.push_back(generatedLine(seed));
    return made;
  }();
  return all;
}

// Times `call` on every line each iteration; the counters are per line.
template <typename Call>
void perLine(benchmark::State& state, Call&& call) {
  std::vector<double> micros;
  for (auto _ : state) {
    for (const std::vector<zPOINT>& line : lines()) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(call(line));
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["lines"] = static_cast<double>(lines().size());
}

void CoreSplitChar2(benchmark::State& state) {
  perLine(state, [](const std::vector<zPOINT>& line) {
    int* starts = nullptr;
    const int n = SplitChar2(line.data(), static_cast<int>(line.size()), &starts);
    std::free(starts);
    return n;
  });
}

void LineModel(benchmark::State& state) {
  std::vector<int> starts(4096);
  perLine(state, [&](const std::vector<zPOINT>& line) {
    return VardeloLineSplit(line.data(), static_cast<int>(line.size()), nullptr, starts.data(),
                            static_cast<int>(starts.size()));
  });
}

// One candidate: the first ten strokes of each line (a character's worth).
void ModelOneCandidate(benchmark::State& state) {
  perLine(state, [](const std::vector<zPOINT>& line) {
    int count = 0;
    for (int strokes = 0; count < static_cast<int>(line.size()) && strokes < 10; ++count) {
      if (line[static_cast<std::size_t>(count)].flag == '@') ++strokes;
    }
    return vardelo::line_shape::characterConfidence(line.data(), count, 60.0);
  });
}

}  // namespace

BENCHMARK(CoreSplitChar2)->Unit(benchmark::kMillisecond);
BENCHMARK(LineModel)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelOneCandidate)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
