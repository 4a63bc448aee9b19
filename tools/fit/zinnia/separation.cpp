// SPDX-License-Identifier: Apache-2.0
// How well the recogniser hook's confidence tells a whole character from
// what a wrong cut makes of it: two characters joined, or a character's
// first or last strokes alone. Reads folders of JSON lines with per-stroke
// truth (tools/realink/make_lines.py, the samples script's --format json):
//
//   zinnia_separation [--model CHOICE] DIR...
//
// and prints, per kind of wrong candidate, how often a whole character is
// rated surer than it (ties count half: 0.5 is no help, 1.0 tells them
// apart always) and the mean confidence of each. A recogniser can only
// mend cuts that it rates lower than the truth.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "truth_lines.h"
#include "zinnia_recognizer.h"

namespace {

using vardelo::line_detail::truth::Line;

// The points of the given strokes of a line, in their order.
std::vector<zPOINT> pointsOf(const Line& line, const std::vector<int>& firsts,
                             const std::vector<int>& strokes) {
  std::vector<zPOINT> points;
  for (const int s : strokes) {
    for (int p = firsts[static_cast<std::size_t>(s)];; ++p) {
      points.push_back(line.points[static_cast<std::size_t>(p)]);
      if (line.points[static_cast<std::size_t>(p)].flag == '@') break;
    }
  }
  return points;
}

// The share of pairs (whole, other) where the whole one scores higher.
double shareAbove(std::vector<double> wholes, std::vector<double> others) {
  if (wholes.empty() || others.empty()) return 0.0;
  std::sort(others.begin(), others.end());
  double above = 0.0;
  for (const double w : wholes) {
    const auto low = std::lower_bound(others.begin(), others.end(), w);
    const auto high = std::upper_bound(others.begin(), others.end(), w);
    above += static_cast<double>(low - others.begin()) + 0.5 * static_cast<double>(high - low);
  }
  return above / static_cast<double>(wholes.size()) / static_cast<double>(others.size());
}

double mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (const double v : values) sum += v;
  return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::string model = vardelo::line_zinnia::kDefaultChoice;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--model") == 0 && i + 1 < argc) {
      model = argv[++i];
    } else {
      folders.emplace_back(argv[i]);
    }
  }
  if (folders.empty()) {
    std::fprintf(stderr, "usage: zinnia_separation [--model CHOICE] DIR...\n");
    return 2;
  }
  try {
    vardelo::line_zinnia::Recognizer recognizer(vardelo::line_zinnia::modelFiles(model));
    // Kinds of candidate: 0 whole, 1 two joined, 2 first strokes, 3 last strokes.
    static constexpr const char* kKinds[] = {"whole character", "two characters joined",
                                             "its first strokes alone", "its last strokes alone"};
    std::vector<double> scores[4];
    for (const std::string& folder : folders) {
      for (const auto& path : vardelo::line_detail::truth::lineFiles(folder)) {
        Line line;
        if (!vardelo::line_detail::truth::readLine(path, line)) continue;
        std::vector<int> firsts;
        for (std::size_t p = 0; p < line.points.size(); ++p) {
          if (p == 0 || line.points[p - 1].flag == '@') firsts.push_back(static_cast<int>(p));
        }
        // Each character's strokes, characters in the order they begin.
        std::map<int, std::vector<int>> strokesOf;
        std::vector<int> order;
        for (std::size_t s = 0; s < line.owner.size(); ++s) {
          auto& strokes = strokesOf[line.owner[s]];
          if (strokes.empty()) order.push_back(line.owner[s]);
          strokes.push_back(static_cast<int>(s));
        }
        const auto rate = [&](int kind, const std::vector<int>& strokes) {
          const std::vector<zPOINT> points = pointsOf(line, firsts, strokes);
          scores[kind].push_back(recognizer.confidence(points.data(), static_cast<int>(points.size())));
        };
        for (std::size_t c = 0; c < order.size(); ++c) {
          const std::vector<int>& strokes = strokesOf[order[c]];
          rate(0, strokes);
          if (c + 1 < order.size()) {
            std::vector<int> joined = strokes;
            const std::vector<int>& next = strokesOf[order[c + 1]];
            joined.insert(joined.end(), next.begin(), next.end());
            std::sort(joined.begin(), joined.end());
            rate(1, joined);
          }
          if (strokes.size() > 1) {
            const auto half = static_cast<std::ptrdiff_t>(strokes.size() / 2);
            rate(2, std::vector<int>(strokes.begin(), strokes.begin() + half));
            rate(3, std::vector<int>(strokes.begin() + half, strokes.end()));
          }
        }
        recognizer.forget();
      }
    }
    std::printf(
        "| candidate | count | mean confidence | a whole character rated surer |\n|---|---:|---:|---:|\n");
    for (int kind = 0; kind < 4; ++kind) {
      std::printf("| %s | %zu | %.3f | ", kKinds[kind], scores[kind].size(), mean(scores[kind]));
      if (kind == 0) {
        std::printf("|\n");
      } else {
        std::printf("%.3f |\n", shareAbove(scores[0], scores[kind]));
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zinnia_separation: %s\n", e.what());
    return 2;
  }
  return 0;
}
