// SPDX-License-Identifier: Apache-2.0
// The line segmenter's cost as a ratio to the core's call: both segment the
// same generated lines, and each pair of benchmarks differs only in the call.
// Compare Core/N with Line/N (N characters per line).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "generated_ink.h"
#include "interface/pipeline.h"
#include "vardelo.h"
#include "vardelo_line.h"

namespace {

// A line of `characters` characters of 8 to 14 curved strokes each, written
// like handwriting: strokes within a cell of 90 units, cells 100 apart, the
// pen sampled every 4 to 8 units. Fixed seeds, so every run times the same ink.
std::vector<zPOINT> generatedLine(int characters, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<zPOINT> ink;
  for (int c = 0; c < characters; ++c) {
    const double left = 20 + c * 100 + unit(rng) * 10;
    const int strokes = 8 + static_cast<int>(unit(rng) * 7);
    for (int s = 0; s < strokes; ++s) {
      const double x0 = left + unit(rng) * 80, y0 = 200 + unit(rng) * 80;
      const double x1 = left + unit(rng) * 90, y1 = 200 + unit(rng) * 90;
      const double bend = (unit(rng) - 0.5) * 30;
      const int points = 6 + static_cast<int>(unit(rng) * 14);
      for (int p = 0; p <= points; ++p) {
        const double t = static_cast<double>(p) / points;
        const double x = x0 + (x1 - x0) * t + bend * t * (1 - t);
        const double y = y0 + (y1 - y0) * t - bend * t * (1 - t);
        ink.push_back(zPOINT{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                             static_cast<unsigned char>(p == points ? '@' : 0)});
      }
    }
  }
  return ink;
}

const std::vector<zPOINT>& lineOf(int characters) {
  static std::vector<std::vector<zPOINT>> lines(64);
  auto& line = lines[static_cast<std::size_t>(characters)];
  if (line.empty()) line = generatedLine(characters, 1000u + static_cast<unsigned>(characters));
  return line;
}

void Core(benchmark::State& state) {
  const auto& ink = lineOf(static_cast<int>(state.range(0)));
  std::vector<int> starts(ink.size());
  for (auto _ : state) {
    vardelo::detail::WorkingSet ws;
    const auto extent = vardelo::detail::measureInk(ink.data(), static_cast<int>(ink.size()));
    benchmark::DoNotOptimize(vardelo::detail::segment(ws, extent, vardelo::detail::SegmentOptions{},
                                                      starts.data(), static_cast<int>(starts.size())));
  }
  state.counters["points"] = static_cast<double>(ink.size());
}

void Line(benchmark::State& state) {
  const auto& ink = lineOf(static_cast<int>(state.range(0)));
  std::vector<int> starts(ink.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(VardeloLineSplit(ink.data(), static_cast<int>(ink.size()), nullptr,
                                              starts.data(), static_cast<int>(starts.size())));
  }
  state.counters["points"] = static_cast<double>(ink.size());
}

void Assign(benchmark::State& state) {
  const auto& ink = lineOf(static_cast<int>(state.range(0)));
  std::vector<int> strokes(ink.size());
  int characters = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VardeloLineAssign(ink.data(), static_cast<int>(ink.size()), nullptr,
                                               strokes.data(), static_cast<int>(strokes.size()),
                                               &characters));
  }
}

// Hostile ink for the line segmenter, generated as the core's benchmarks do:
// one-point strokes at one place, beyond 2037, and two families of equal
// strokes. 16,384 strokes, the calls' limit, only with VARDELO_BENCH_HOSTILE_MAX=16384.
template <std::vector<zPOINT> (*kMake)(int)>
void LineWorst(benchmark::State& state) {
  const auto strokes = static_cast<int>(state.range(0));
  const char* cap = std::getenv("VARDELO_BENCH_HOSTILE_MAX");
  if (strokes > (cap != nullptr ? std::atoi(cap) : 4096)) {
    state.SkipWithError("beyond VARDELO_BENCH_HOSTILE_MAX");
    return;
  }
  const std::vector<zPOINT> ink = kMake(strokes);
  std::vector<int> starts(ink.size() + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(VardeloLineSplit(ink.data(), static_cast<int>(ink.size()), nullptr,
                                              starts.data(), static_cast<int>(starts.size())));
  }
  state.counters["strokes"] = strokes;
}

// The core's cut of the same ink (VardeloCoreSplit), which the line
// segmenter's size estimate pays for as well.
template <std::vector<zPOINT> (*kMake)(int)>
void CoreWorst(benchmark::State& state) {
  const auto strokes = static_cast<int>(state.range(0));
  const char* cap = std::getenv("VARDELO_BENCH_HOSTILE_MAX");
  if (strokes > (cap != nullptr ? std::atoi(cap) : 4096)) {
    state.SkipWithError("beyond VARDELO_BENCH_HOSTILE_MAX");
    return;
  }
  const std::vector<zPOINT> ink = kMake(strokes);
  std::vector<int> starts(ink.size() + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(VardeloCoreSplit(ink.data(), static_cast<int>(ink.size()), 50, starts.data(),
                                              static_cast<int>(starts.size())));
  }
  state.counters["strokes"] = strokes;
}

std::vector<zPOINT> dotsAtOnePlace(int strokes) { return vardelo::bench::dotsAtOnePlace(strokes, 5, 5); }
std::vector<zPOINT> twoFamiliesClose(int strokes) { return vardelo::bench::twoFamilies(strokes, 20); }

// A recogniser at its most costly: margin 100 puts every candidate on a
// near-best cut, expected 1 hopes the most of each, and every score (0)
// disappoints, so each scored candidate sends the search to another cut.
// The number of calls must stay a small constant per character.
double sureOfNothing(void* calls, const zPOINT*, int) {
  ++*static_cast<long*>(calls);
  return 0.0;
}

// Generated handwriting of about `strokes` strokes (11 a character on average).
std::vector<zPOINT> generatedStrokes(int strokes) { return generatedLine(std::max(1, strokes / 11), 7u); }

template <std::vector<zPOINT> (*kMake)(int)>
void LineRecognizerWorst(benchmark::State& state) {
  const auto strokes = static_cast<int>(state.range(0));
  const std::vector<zPOINT> ink = kMake(strokes);
  std::vector<int> starts(ink.size() + 1);
  long calls = 0;
  const VardeloLineRecognizer recognizer{sureOfNothing, &calls, 1.5, 100.0, 1.0};
  int characters = 0;
  for (auto _ : state) {
    characters = VardeloLineSplitWith(ink.data(), static_cast<int>(ink.size()), nullptr, &recognizer,
                                      starts.data(), static_cast<int>(starts.size()));
    benchmark::DoNotOptimize(characters);
  }
  state.counters["strokes"] = strokes;
  state.counters["calls_per_character"] =
      static_cast<double>(calls) / static_cast<double>(state.iterations()) / std::max(characters, 1);
}

// 256 … 4,096 strokes, and 16,384 (the calls' limit: beyond it they refuse the ink at once)
// when VARDELO_BENCH_HOSTILE_MAX allows.
void hostileSizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(4)->Range(256, VARDELO_LINE_MAX_STROKES)->Unit(benchmark::kMillisecond);
}

// 128 … 16,384 strokes, the tool's limit.
void recognizerSizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(2)->Range(128, 16384)->Unit(benchmark::kMillisecond);
}

// The recogniser path under every kind of scorer and the settings that
// cost it most. Rows are named worst/Recognizer/<ink>/<scorer>/<settings>/<strokes>;
// the counter "scored" is the number of candidates asked per call, which a
// faster search must leave as it is.

// Vertical bars in pairs: bars 1 apart within a pair, pairs 3 apart, 3
// tall, so 16,384 strokes fit in int16. Every pair may be one character or
// two.
std::vector<zPOINT> barPairs(int strokes) {
  std::vector<zPOINT> ink;
  for (int s = 0; s < strokes; ++s) {
    const auto x = static_cast<std::int16_t>(3 * (s / 2) + s % 2);
    ink.push_back(zPOINT{x, 0, 0});
    ink.push_back(zPOINT{x, 3, '@'});
  }
  return ink;
}

// The same at the scale of the hostile collection's file: 16 tall, 5 apart
// within a pair, pairs 15 apart (up to 4,096 strokes, where x reaches 30,710).
std::vector<zPOINT> wideBarPairs(int strokes) {
  std::vector<zPOINT> ink;
  for (int s = 0; s < strokes; ++s) {
    const auto x = static_cast<std::int16_t>(15 * (s / 2) + 5 * (s % 2));
    ink.push_back(zPOINT{x, 0, 0});
    ink.push_back(zPOINT{x, 16, '@'});
  }
  return ink;
}

std::vector<zPOINT> handwriting(int strokes) { return vardelo::bench::generateLineOfStrokes(strokes, 11u); }

struct Scorer {
  const char* name;
  double (*score)(void*, const zPOINT*, int);
};

struct Calls {
  long count = 0;
};

double saysZero(void* calls, const zPOINT*, int) {
  ++static_cast<Calls*>(calls)->count;
  return 0.0;
}
double saysOne(void* calls, const zPOINT*, int) {
  ++static_cast<Calls*>(calls)->count;
  return 1.0;
}
double saysNan(void* calls, const zPOINT*, int) {
  ++static_cast<Calls*>(calls)->count;
  return std::numeric_limits<double>::quiet_NaN();
}
// A fixed pseudo-random score of the candidate's points, some of them no
// opinion: the same candidate always scores the same.
double saysAnything(void* calls, const zPOINT* points, int count) {
  ++static_cast<Calls*>(calls)->count;
  std::uint64_t h = 1469598103934665603ull ^ static_cast<std::uint64_t>(count);
  for (int k = 0; k < count; k += std::max(1, count / 8)) {
    h = (h ^ static_cast<std::uint16_t>(points[k].x)) * 1099511628211ull;
    h = (h ^ static_cast<std::uint16_t>(points[k].y)) * 1099511628211ull;
  }
  return static_cast<double>(h >> 11) / 9007199254740992.0 * 1.2 - 0.1;
}

struct Settings {
  const char* name;
  bool wide;  // maxWidth 1e6 and perCharacter -5 over the fitted weights
  double weight, margin, expected;
};

template <std::vector<zPOINT> (*kMake)(int)>
void RecognizerHostile(benchmark::State& state, Scorer scorer, Settings settings) {
  const auto strokes = static_cast<int>(state.range(0));
  const std::vector<zPOINT> ink = kMake(strokes);
  // Options outside the timed loop, freed on every way out.
  const std::unique_ptr<VardeloLineOptions, void (*)(VardeloLineOptions*)> options(VardeloLineOptionsCreate(),
                                                                                   VardeloLineOptionsFree);
  if (settings.wide) {
    VardeloLineOptionsSet(options.get(), VARDELO_LINE_MAX_WIDTH, 1e6);
    VardeloLineOptionsSet(options.get(), VARDELO_LINE_PER_CHARACTER, -5.0);
  }
  Calls calls;
  const VardeloLineRecognizer recognizer{scorer.score, &calls, settings.weight, settings.margin,
                                         settings.expected};
  std::vector<int> starts(ink.size() + 1);
  int characters = 0;
  for (auto _ : state) {
    characters = VardeloLineSplitWith(ink.data(), static_cast<int>(ink.size()), options.get(),
                                      scorer.score != nullptr ? &recognizer : nullptr, starts.data(),
                                      static_cast<int>(starts.size()));
    benchmark::DoNotOptimize(characters);
  }
  state.counters["strokes"] = strokes;
  state.counters["characters"] = characters;
  state.counters["scored"] = static_cast<double>(calls.count) / static_cast<double>(state.iterations());
}

template <std::vector<zPOINT> (*kMake)(int)>
void registerRecognizerRows(const char* ink, int largest) {
  const Scorer scorers[] = {
      {"none", nullptr}, {"zero", saysZero}, {"one", saysOne}, {"nan", saysNan}, {"random", saysAnything}};
  // The tool's settings for zinnia; the widest characters and the cheapest
  // cuts the weights allow; with those, a margin that lets in every cut and
  // the most hope, or none.
  const Settings all[] = {{"tool", false, 3.0, 1.5, 0.5},
                          {"wide", true, 3.0, 1.5, 0.5},
                          {"wideSure", true, 3.0, 1e300, 1.0},
                          {"wideNoHope", true, 3.0, 1e300, 0.0}};
  for (const Scorer& scorer : scorers) {
    for (const Settings& settings : all) {
      const std::string name =
          std::string("worst/Recognizer/") + ink + "/" + scorer.name + "/" + settings.name;
      auto* b = benchmark::RegisterBenchmark(name.c_str(), RecognizerHostile<kMake>, scorer, settings);
      b->Unit(benchmark::kMillisecond);
      for (int strokes = 1024; strokes <= largest; strokes *= 4) b->Arg(strokes);
    }
  }
}

const bool kRecognizerRows = [] {
  registerRecognizerRows<barPairs>("BarPairs", 16384);
  registerRecognizerRows<wideBarPairs>("WideBarPairs", 4096);
  registerRecognizerRows<dotsAtOnePlace>("DotsAtOnePlace", 16384);
  registerRecognizerRows<twoFamiliesClose>("TwoFamiliesClose", 16384);
  registerRecognizerRows<handwriting>("Handwriting", 16384);
  return true;
}();

}  // namespace

BENCHMARK(LineWorst<dotsAtOnePlace>)->Name("worst/LineDotsAtOnePlace")->Apply(hostileSizes);
BENCHMARK(LineWorst<vardelo::bench::dotsBeyondRange>)->Name("worst/LineDotsBeyondRange")->Apply(hostileSizes);
BENCHMARK(LineWorst<twoFamiliesClose>)->Name("worst/LineTwoFamiliesClose")->Apply(hostileSizes);
// Ink that made every search of the core's incremental search sweep all
// groups, and ink made against the indexed search that replaces it there.
BENCHMARK(LineWorst<vardelo::bench::hubsAndSpokes>)->Name("worst/LineHubsAndSpokes")->Apply(hostileSizes);
BENCHMARK(LineWorst<vardelo::bench::dotsJustBeyondRange>)
    ->Name("worst/LineDotsJustBeyondRange")
    ->Apply(hostileSizes);
BENCHMARK(LineWorst<vardelo::bench::tangledHubs>)->Name("worst/LineTangledHubs")->Apply(hostileSizes);
BENCHMARK(LineWorst<vardelo::bench::nestedFrames>)->Name("worst/LineNestedFrames")->Apply(hostileSizes);
BENCHMARK(LineWorst<vardelo::bench::longBars>)->Name("worst/LineLongBars")->Apply(hostileSizes);
BENCHMARK(CoreWorst<vardelo::bench::hubsAndSpokes>)->Name("worst/CoreHubsAndSpokes")->Apply(hostileSizes);
BENCHMARK(CoreWorst<vardelo::bench::dotsJustBeyondRange>)
    ->Name("worst/CoreDotsJustBeyondRange")
    ->Apply(hostileSizes);
BENCHMARK(CoreWorst<vardelo::bench::tangledHubs>)->Name("worst/CoreTangledHubs")->Apply(hostileSizes);
BENCHMARK(CoreWorst<vardelo::bench::nestedFrames>)->Name("worst/CoreNestedFrames")->Apply(hostileSizes);
BENCHMARK(CoreWorst<vardelo::bench::longBars>)->Name("worst/CoreLongBars")->Apply(hostileSizes);
BENCHMARK(LineRecognizerWorst<dotsAtOnePlace>)
    ->Name("worst/LineRecognizerDotsAtOnePlace")
    ->Apply(recognizerSizes);
BENCHMARK(LineRecognizerWorst<twoFamiliesClose>)
    ->Name("worst/LineRecognizerTwoFamiliesClose")
    ->Apply(recognizerSizes);
BENCHMARK(LineRecognizerWorst<generatedStrokes>)
    ->Name("worst/LineRecognizerGeneratedLine")
    ->Apply(recognizerSizes);
BENCHMARK(Core)->Arg(1)->Arg(5)->Arg(15)->Arg(30);
BENCHMARK(Line)->Arg(1)->Arg(5)->Arg(15)->Arg(30);
BENCHMARK(Assign)->Arg(15);
BENCHMARK_MAIN();
