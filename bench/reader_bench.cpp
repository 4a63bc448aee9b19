// SPDX-License-Identifier: Apache-2.0
// The tool's ink readers on inputs shaped to make them work: a file's worth
// of bytes read from memory, so the figures are the parse alone.
//
// ReadInkml/wide-format/T/C: T one-point traces under one traceFormat of C
// intermittent channels that no trace uses. At 16,384 traces and 800,000
// channels (15.5 MB, within the tool's limits) a reader that pays for the
// format's width per trace takes seconds; one that pays for what a trace
// holds, the parse of the document.
#include <benchmark/benchmark.h>

#include <string>

#include "ink.h"

namespace {

std::string wideFormat(int traces, int channels) {
  std::string text = "<ink><traceFormat><channel name=\"X\"/><channel name=\"Y\"/><intermittentChannels>";
  for (int c = 0; c < channels; ++c) text += "<channel name=\"a\"/>";
  text += "</intermittentChannels></traceFormat>";
  for (int t = 0; t < traces; ++t) text += "<trace>" + std::to_string(t % 2000) + " 1</trace>";
  return text + "</ink>";
}

void readWideFormat(benchmark::State& state) {
  const std::string text = wideFormat(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    const vardelo::ink::Ink ink = vardelo::ink::parseInk(text, vardelo::ink::Format::InkML, "wide.inkml");
    benchmark::DoNotOptimize(ink.strokes.data());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

BENCHMARK(readWideFormat)
    ->Name("ReadInkml/wide-format")
    ->Args({4096, 200000})
    ->Args({16384, 800000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
