// SPDX-License-Identifier: Apache-2.0
// The character model's cost, per line over a set of generated lines: the
// core's SplitChar2, the line segmenter by geometry alone and with the
// model (its default), the model on one candidate and, where zinnia is
// built, zinnia classifying each true character once. Every benchmark
// times each line of the set once per iteration and reports the median and
// the 99th percentile per line (median_us, p99_us) beside the mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "shape/character_model.h"
#include "vardelo.h"
#include "vardelo_line.h"
#ifdef VARDELO_SHAPE_BENCH_ZINNIA
#  include "zinnia_recognizer.h"
#endif

namespace {

// Lines of 1 to 30 characters of 4 to 14 curved strokes each, written like
// handwriting (cells of 90 units, 100 apart, the pen sampled every 4 to 8
// units). Fixed seeds: every run times the same ink.
struct Line {
  std::vector<zPOINT> points;
  std::vector<std::size_t> characterStart;  // first point of every character
};

Line generatedLine(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int characters = 1 + static_cast<int>(unit(rng) * 30);
  Line line;
  std::vector<zPOINT>& ink = line.points;
  for (int c = 0; c < characters; ++c) {
    line.characterStart.push_back(ink.size());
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
  return line;
}

const std::vector<Line>& lines() {
  static const std::vector<Line> all = [] {
    std::vector<Line> made;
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
    for (const Line& line : lines()) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(call(line));
      micros.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["lines"] = static_cast<double>(lines().size());
}

void CoreSplitChar2(benchmark::State& state) {
  perLine(state, [](const Line& line) {
    int starts[20];  // SplitChar2 answers 20 characters at most
    return SplitChar2(line.points.data(), static_cast<int>(line.points.size()), starts);
  });
}

template <bool kModel>
void LineSplit(benchmark::State& state) {
  std::vector<int> starts(4096);
  // Options outside the timed loop, freed on every way out.
  const std::unique_ptr<VardeloLineOptions, void (*)(VardeloLineOptions*)> options(VardeloLineOptionsCreate(),
                                                                                   VardeloLineOptionsFree);
  if (!kModel) VardeloLineOptionsSet(options.get(), VARDELO_LINE_SHAPE_WEIGHT, 0.0);
  perLine(state, [&](const Line& line) {
    return VardeloLineSplit(line.points.data(), static_cast<int>(line.points.size()), options.get(),
                            starts.data(), static_cast<int>(starts.size()));
  });
}

// One candidate: each line's first character.
void ModelOneCandidate(benchmark::State& state) {
  perLine(state, [](const Line& line) {
    const std::size_t end = line.characterStart.size() > 1 ? line.characterStart[1] : line.points.size();
    return vardelo::line_shape::characterConfidence(line.points.data(), static_cast<int>(end), 60.0);
  });
}

#ifdef VARDELO_SHAPE_BENCH_ZINNIA
// What a host that wants text pays anyway: every true character once.
void ZinniaEachCharacter(benchmark::State& state) {
  static vardelo::line_zinnia::Recognizer zinnia;
  perLine(state, [](const Line& line) {
    zinnia.forget();
    double sum = 0.0;
    for (std::size_t c = 0; c < line.characterStart.size(); ++c) {
      const std::size_t first = line.characterStart[c];
      const std::size_t end =
          c + 1 < line.characterStart.size() ? line.characterStart[c + 1] : line.points.size();
      sum += zinnia.confidence(line.points.data() + first, static_cast<int>(end - first));
    }
    return sum;
  });
}
BENCHMARK(ZinniaEachCharacter)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace

BENCHMARK(CoreSplitChar2)->Unit(benchmark::kMillisecond);
BENCHMARK(LineSplit<false>)->Name("LineGeometry")->Unit(benchmark::kMillisecond);
BENCHMARK(LineSplit<true>)->Name("LineModel")->Unit(benchmark::kMillisecond);
BENCHMARK(ModelOneCandidate)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
