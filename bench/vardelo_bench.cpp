// SPDX-License-Identifier: Apache-2.0
// End-to-end and per-stage timings of both calls on generated lines,
// constructed merge worst cases, a scaling series and the bundled samples.
// Every ink also gets a benchmark of the point scan alone, the floor that
// the other figures are read against.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "generated_ink.h"
#include "interface/pipeline.h"
#include "sample_inks.h"
#include "vardelo.h"

namespace vardelo::bench {
namespace {

using detail::WorkingSet;

// One input of the run and the figures that describe it. The counters shown beside each timing
// come from these fields, so they cost nothing inside a timed loop. Benchmarks hold pointers to
// these objects, which therefore have to stay in place once registered.
struct Ink {
  std::string name;
  std::vector<zPOINT> points;
  // Filled by one untimed run of the whole pipeline.
  int strokes = 0;
  int groups = 0;
  int rounds = 0;
  // Taken from the adaptive search; the field below is the all-pairs count for the same ink and
  // stays 0 when the ink is hostile.
  std::int64_t distanceEvaluations = 0;
  std::int64_t referenceDistanceEvaluations = 0;
  int characters = 0;
  // Hostile ink: timed in SplitChar2 only, and described without the
  // all-pairs search, which takes minutes on it.
  bool hostile = false;
};

int pointCount(const Ink& ink) { return static_cast<int>(ink.points.size()); }

// The stages of one call up to and including the stroke scale, for the
// benchmarks of single stages.
detail::InkExtent prepareAndScan(WorkingSet& ws, const Ink& ink) {
  // The order matters: the stroke count found here sizes the working set, the scan then fills it,
  // and the stroke scale is computed from what was scanned.
  const detail::InkExtent extent = detail::measureInk(ink.points.data(), pointCount(ink));
  (void)ws.prepare(extent.strokeCount);
  detail::scanPoints(ws, extent.points, extent.count);
  detail::computeStrokeScale(ws);
  return extent;
}

// The whole pipeline with a choice of merge search.
int segmentWith(WorkingSet& ws, const Ink& ink, detail::MergeSearch search, int* starts, int capacity) {
  // Everything but the search keeps its default, so two calls on the same ink differ in the search
  // alone.
  detail::SegmentOptions options;
  options.search = search;
  return detail::segment(ws, detail::measureInk(ink.points.data(), pointCount(ink)), options, starts,
                         capacity)
      .count;
}

// Fills the figures by running the pipeline, once for hostile ink and twice otherwise. It runs
// while inks are collected, before any benchmark starts, so its cost adds to start-up and not to a
// timing.
void describe(Ink& ink) {
  std::vector<int> starts(static_cast<std::size_t>(std::max(ink.strokes, 1)) + 1);
  WorkingSet ws;
  ink.strokes = detail::measureInk(ink.points.data(), pointCount(ink)).strokeCount;
  // Room for one entry per stroke plus one, and never fewer than two: 5 strokes give 6 entries, 0
  // strokes give 2. The stroke count has to be known by now.
  starts.resize(static_cast<std::size_t>(std::max(ink.strokes, 1)) + 1);
  if (!ink.hostile) {
    (void)segmentWith(ws, ink, detail::MergeSearch::allPairs, starts.data(), static_cast<int>(starts.size()));
    // Saved before the adaptive run below reuses the same working set.
    ink.referenceDistanceEvaluations = ws.distanceEvaluations;
  }
  ink.characters =
      segmentWith(ws, ink, detail::MergeSearch::adaptive, starts.data(), static_cast<int>(starts.size()));
  ink.distanceEvaluations = ws.distanceEvaluations;
  // lastGroup is an index, so a single group has lastGroup 0 and counts as 1. Groups and rounds
  // are those of the adaptive run, also where the all-pairs benchmarks show them.
  ink.groups = ws.lastGroup + 1;
  ink.rounds = ws.rounds;
}

// The last counter is points * 1e-9 times iterations over measured seconds, then inverted. With
// 1,000 points and 2 microseconds per iteration the rate is 1e-6 / 2e-6 = 0.5, shown as 2 ns per
// point. In benchmarks with manual time, the seconds are those passed to SetIterationTime.
void setCounters(benchmark::State& state, const Ink& ink, bool reference = false) {
  using benchmark::Counter;
  state.counters["points"] = pointCount(ink);
  state.counters["strokes"] = ink.strokes;
  state.counters["groups"] = ink.groups;
  state.counters["rounds"] = ink.rounds;
  state.counters["distances"] =
      static_cast<double>(reference ? ink.referenceDistanceEvaluations : ink.distanceEvaluations);
  state.counters["characters"] = ink.characters;
  // Seconds per 1e-9 "points" inverted: nanoseconds per point.
  state.counters["ns_per_point"] =
      Counter(pointCount(ink) * 1e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

void splitCharBench(benchmark::State& state, const Ink* ink) {
  // The threshold is process-wide, so it is set here rather than taken from whatever ran before.
  SetSplitThreshold(50);
  for (auto _ : state) {
    int* starts = nullptr;
    const int n = SplitChar(ink->points.data(), pointCount(*ink), starts);
    benchmark::DoNotOptimize(n);
    // The caller owns the array, so freeing it is part of the timed cost. The pointer may still be
    // null for ink of one group, which free accepts.
    std::free(starts);
  }
  setCounters(state, *ink);
}

void splitChar2Bench(benchmark::State& state, const Ink* ink) {
  SetSplitThreshold(50);
  int starts[detail::kSplitChar2Entries];
  for (auto _ : state) {
    const int n = SplitChar2(ink->points.data(), pointCount(*ink), starts);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(starts);
  }
  // The characters counter comes from describe, whose array grows with the strokes, so it can
  // exceed the count SplitChar2 returns for its fixed array.
  setCounters(state, *ink);
}

// The whole call with the all-pairs search: the figure before the faster merge.
void allPairsCallBench(benchmark::State& state, const Ink* ink) {
  std::vector<int> starts(static_cast<std::size_t>(std::max(ink->strokes, 1)) + 1);
  for (auto _ : state) {
    // Built anew in each iteration, so its set-up and release are timed along with the search;
    // only the result array above is shared.
    WorkingSet ws;
    const int n =
        segmentWith(ws, *ink, detail::MergeSearch::allPairs, starts.data(), static_cast<int>(starts.size()));
    benchmark::DoNotOptimize(n);
  }
  setCounters(state, *ink, true);
}

// The floor: setting up the working set and one pass over the points.
void scanBench(benchmark::State& state, const Ink* ink) {
  WorkingSet ws;
  // Measured once, outside the loop, so counting the strokes is not in the figure; prepare is.
  const detail::InkExtent extent = detail::measureInk(ink->points.data(), pointCount(*ink));
  for (auto _ : state) {
    (void)ws.prepare(extent.strokeCount);
    detail::scanPoints(ws, extent.points, extent.count);
    benchmark::DoNotOptimize(ws.lastGroup);
  }
  setCounters(state, *ink);
}

void strokeScaleBench(benchmark::State& state, const Ink* ink) {
  WorkingSet ws;
  // Leaves the scanned strokes in place, and the loop then recomputes the scale from them without
  // scanning again.
  prepareAndScan(ws, *ink);
  for (auto _ : state) {
    detail::computeStrokeScale(ws);
    benchmark::DoNotOptimize(ws.strokeScale);
  }
  setCounters(state, *ink);
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point begin) {
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

void mergeBench(benchmark::State& state, const Ink* ink, detail::MergeSearch search) {
  WorkingSet ws;
  for (auto _ : state) {
    // Each iteration merges freshly scanned ink, never the result of the previous merge. The clock
    // starts after this, so only the rounds and the release of the member lists count. That needs
    // UseManualTime at registration, without which the time set below is not the one reported.
    prepareAndScan(ws, *ink);
    const Clock::time_point begin = Clock::now();
    const detail::RoundsEnd end = detail::runMergeRounds(ws, search);
    detail::releaseMemberLists(ws);
    state.SetIterationTime(secondsSince(begin));
    benchmark::DoNotOptimize(end);
  }
  // Picks the distance count that belongs to the search being timed.
  setCounters(state, *ink, search == detail::MergeSearch::allPairs);
}

void orderAndSplitBench(benchmark::State& state, const Ink* ink) {
  WorkingSet ws;
  std::vector<int> starts(static_cast<std::size_t>(std::max(ink->strokes, 1)) + 1);
  // The blocks as the merge emits them, restored before every timed run.
  (void)detail::mergeToBlocks(ws, detail::measureInk(ink->points.data(), pointCount(*ink)), {});
  // Sized once from blockCount, and the restoring loop below reads as many entries as blockCount
  // says then, so the timed stages must not raise it.
  std::vector<detail::zBOX> emitted(static_cast<std::size_t>(ws.blockCount));
  for (int k = 0; k < ws.blockCount; ++k) emitted[static_cast<std::size_t>(k)].copyFrom(ws.blocks[k]);
  for (auto _ : state) {
    // Without this, iterations after the first would get blocks already put in order and measured.
    // The copying stays outside the clock.
    for (int k = 0; k < ws.blockCount; ++k) ws.blocks[k].copyFrom(emitted[static_cast<std::size_t>(k)]);
    const Clock::time_point begin = Clock::now();
    detail::orderBlocks(ws);
    detail::measureBlocks(ws);
    const int n =
        detail::splitCharacters(ws, detail::kDefaultFactors, starts.data(), static_cast<int>(starts.size()));
    state.SetIterationTime(secondsSince(begin));
    benchmark::DoNotOptimize(n);
  }
  setCounters(state, *ink);
}

void setSplitThresholdBench(benchmark::State& state) {
  int threshold = 0;
  for (auto _ : state) {
    SetSplitThreshold(threshold);
    // Steps through 0, 37, 74, 10, 47 and so on. As 101 is prime, all values from 0 to 100 come up
    // before one repeats, and consecutive calls never pass the same threshold.
    threshold = (threshold + 37) % 101;
  }
  SetSplitThreshold(50);
}

std::vector<Ink>& inks() {
  // Must not grow after registerAll has run: a reallocation would leave the registered benchmarks
  // with dangling pointers.
  static std::vector<Ink> all;
  return all;
}

void addInk(std::string name, std::vector<zPOINT> points, bool hostile = false) {
  Ink ink;
  ink.name = std::move(name);
  ink.points = std::move(points);
  ink.hostile = hostile;
  describe(ink);
  inks().push_back(std::move(ink));
}

void collectInks() {
  for (SampleInk& sample : loadInkFolder(bundledSampleFolder(), "sample/")) {
    addInk(std::move(sample.name), std::move(sample.points));
  }
  // Lines of 1, 5, 10, 20 and 30 characters made by the samples script,
  // when scripts/bench.sh could make them.
  if (const char* folder = std::getenv("VARDELO_BENCH_LINES")) {
    for (SampleInk& line : loadInkFolder(folder, "script/"))
      addInk(std::move(line.name), std::move(line.points));
  }
  for (int characters : {1, 5, 10, 16, 20, 30}) {
    LineShape shape;
    shape.characters = characters;
    addInk("line/" + std::to_string(characters) + "ch", generateLine(shape, 1000 + characters));
  }
  for (int groups : {25, 100, 400})
    addInk("worst/one-merge-per-round/" + std::to_string(groups), oneMergePerRound(groups));
  for (int groups : {25, 100, 400})
    addInk("worst/equal-distances/" + std::to_string(groups), equalDistances(groups));
  addInk("worst/put-backs/90", putBacks(90));
  addInk("worst/overlapping/400", overlapping(400));
  for (int strokes : {25, 50, 100, 200, 400, 800, 1600, 3200}) {
    addInk("scale/" + std::to_string(strokes), generateLineOfStrokes(strokes, 7));
  }
  // Hostile families, 256 to 4,096 strokes; VARDELO_BENCH_HOSTILE_MAX=100000
  // adds 10^5 strokes (seconds per call, so not part of every run).
  int largest = 4096;
  // The cap selects among the sizes listed below and adds none: 20000 brings in 16,384 strokes but
  // not 100,000, and 1000 leaves only 256. Text that is no number reads as 0 and drops these
  // families altogether.
  if (const char* cap = std::getenv("VARDELO_BENCH_HOSTILE_MAX")) largest = std::atoi(cap);
  for (int strokes : {256, 1024, 4096, 16384, 100000}) {
    if (strokes > largest) continue;
    const auto name = [strokes](const char* family) {
      std::string full = "worst/";
      full += family;
      full += '/';
      full += std::to_string(strokes);
      return full;
    };
    addInk(name("two-families-close"), twoFamilies(strokes, 20), true);
    addInk(name("two-families-far"), twoFamilies(strokes, 900), true);
    addInk(name("dots-beyond-range"), dotsBeyondRange(strokes), true);
    addInk(name("dots-at-one-place"), dotsAtOnePlace(strokes, 5, 5), true);
    addInk(name("corner-and-extreme-dots"), cornerAndExtremeDots(strokes), true);
    addInk(name("one-merge-per-round-gap4"), oneMergePerRound(strokes), true);
    addInk(name("hubs-and-spokes"), hubsAndSpokes(strokes), true);
    addInk(name("dots-just-beyond-range"), dotsJustBeyondRange(strokes), true);
    addInk(name("tangled-hubs"), tangledHubs(strokes), true);
    addInk(name("nested-frames"), nestedFrames(strokes), true);
    addInk(name("long-bars"), longBars(strokes), true);
  }
}

void registerAll() {
  for (const Ink& ink : inks()) {
    const Ink* p = &ink;
    benchmark::RegisterBenchmark(("SplitChar2/" + ink.name).c_str(), splitChar2Bench, p);
    // Hostile ink stops here, which keeps the all-pairs search and the single stages from running
    // on it.
    if (ink.hostile) continue;
    benchmark::RegisterBenchmark(("SplitChar/" + ink.name).c_str(), splitCharBench, p);
    benchmark::RegisterBenchmark(("AllPairsCall/" + ink.name).c_str(), allPairsCallBench, p);
    benchmark::RegisterBenchmark(("Scan/" + ink.name).c_str(), scanBench, p);
    benchmark::RegisterBenchmark(("StrokeScale/" + ink.name).c_str(), strokeScaleBench, p);
    benchmark::RegisterBenchmark(("MergeRounds/" + ink.name).c_str(), mergeBench, p,
                                 detail::MergeSearch::adaptive)
        ->UseManualTime();
    benchmark::RegisterBenchmark(("MergeRoundsAllPairs/" + ink.name).c_str(), mergeBench, p,
                                 detail::MergeSearch::allPairs)
        ->UseManualTime();
    benchmark::RegisterBenchmark(("OrderAndSplit/" + ink.name).c_str(), orderAndSplitBench, p)
        ->UseManualTime();
  }
  benchmark::RegisterBenchmark("SetSplitThreshold", setSplitThresholdBench);
}

}  // namespace
}  // namespace vardelo::bench

int main(int argc, char** argv) {
  benchmark::AddCustomContext("vardelo_packed_lanes", std::to_string(vardelo::detail::packedSearchLanes()));
  benchmark::Initialize(&argc, argv);
  // Checked before the inks are collected, so a mistyped flag ends the program without waiting for
  // every ink to be described.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // All inks are collected and described here even if a filter later selects few benchmarks.
  // Registration has to follow, since it takes the addresses of the finished list.
  vardelo::bench::collectInks();
  vardelo::bench::registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
