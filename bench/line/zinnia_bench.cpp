// SPDX-License-Identifier: Apache-2.0
// The recogniser hook's cost in real time: cutting lines with zinnia and
// reading their characters, against reading the same characters alone (what
// any host that wants text pays anyway). Compare ZinniaCutAndRead with
// ZinniaReadAnswer; their ratio is the hook's price.
//
// Lines: the bundled samples, or every InkML file in the folder named by
// VARDELO_ZINNIA_BENCH_LINES (e.g. lines of make_samples.py).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ink.h"
#include "vardelo_line.hpp"
#include "zinnia_recognizer.h"

namespace {

struct Line {
  std::vector<zPOINT> points;
  std::vector<std::size_t> strokeStart;  // first point of every stroke
};

const std::vector<Line>& lines() {
  static const std::vector<Line> loaded = [] {
    std::vector<std::string> files;
    const char* folder = std::getenv("VARDELO_ZINNIA_BENCH_LINES");
    for (const auto& entry :
         std::filesystem::directory_iterator(folder != nullptr ? folder : VARDELO_EXAMPLES_DIR)) {
      if (entry.path().extension() == ".inkml") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<Line> result;
    for (const std::string& file : files) {
      const vardelo::ink::Ink ink = vardelo::ink::readInkFile(file, vardelo::ink::Format::Auto);
      Line line;
      line.points = vardelo::ink::toPoints(ink);
      std::size_t point = 0;
      for (const auto& stroke : ink.strokes) {
        line.strokeStart.push_back(point);
        point += stroke.points.size();
      }
      result.push_back(std::move(line));
    }
    return result;
  }();
  return loaded;
}

// The points of every character of `line`'s answer, its strokes in writing
// order.
std::vector<std::vector<zPOINT>> charactersOf(const Line& line, const vardelo::line::Segmentation& cut) {
  std::vector<std::vector<zPOINT>> characters;
  for (const auto& character : cut.characters) {
    std::vector<zPOINT>& points = characters.emplace_back();
    for (const int s : character.strokes) {
      const std::size_t first = line.strokeStart[static_cast<std::size_t>(s)];
      const std::size_t end = static_cast<std::size_t>(s) + 1 < line.strokeStart.size()
                                  ? line.strokeStart[static_cast<std::size_t>(s) + 1]
                                  : line.points.size();
      points.insert(points.end(), line.points.begin() + static_cast<std::ptrdiff_t>(first),
                    line.points.begin() + static_cast<std::ptrdiff_t>(end));
    }
  }
  return characters;
}

vardelo::line_zinnia::Recognizer& recognizer() {
  static vardelo::line_zinnia::Recognizer shared;
  return shared;
}

void ZinniaCutAndRead(benchmark::State& state) {
  auto& zinnia = recognizer();
  const VardeloLineRecognizer hook = zinnia.hook();
  long characters = 0;
  const long before = zinnia.calls();
  for (auto _ : state) {
    for (const Line& line : lines()) {
      zinnia.forget();
      const auto cut = vardelo::line::segmentLine(line.points.data(), static_cast<int>(line.points.size()),
                                                  nullptr, &hook);
      // Characters the cut scored are read from the recogniser's answers.
      for (const auto& character : charactersOf(line, cut))
        benchmark::DoNotOptimize(zinnia.confidence(character.data(), static_cast<int>(character.size())));
      characters += static_cast<long>(cut.characters.size());
    }
  }
  state.counters["characters"] = static_cast<double>(characters) / static_cast<double>(state.iterations());
  state.counters["classifications_per_character"] =
      static_cast<double>(zinnia.calls() - before) / static_cast<double>(std::max(characters, 1L));
}

void ZinniaReadAnswer(benchmark::State& state) {
  auto& zinnia = recognizer();
  std::vector<std::vector<zPOINT>> answer;
  for (const Line& line : lines()) {
    const VardeloLineRecognizer hook = zinnia.hook();
    const auto cut =
        vardelo::line::segmentLine(line.points.data(), static_cast<int>(line.points.size()), nullptr, &hook);
    for (auto& character : charactersOf(line, cut)) answer.push_back(std::move(character));
  }
  for (auto _ : state) {
    zinnia.forget();
    for (const auto& character : answer)
      benchmark::DoNotOptimize(zinnia.confidence(character.data(), static_cast<int>(character.size())));
  }
  state.counters["characters"] = static_cast<double>(answer.size());
}

}  // namespace

BENCHMARK(ZinniaCutAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZinniaReadAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
