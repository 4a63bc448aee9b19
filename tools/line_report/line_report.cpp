// SPDX-License-Identifier: Apache-2.0
// Where the line segmenter loses, per set of lines with per-stroke truth:
// how many true characters the lattice holds at all (candidate recall),
// how far the size estimate lies from the true characters' size, and which
// cost terms make a wrong answer cheaper than the truth. Linked to the
// stages, not to the library's exports, which stay as they are.
//
//   line_report [--lines] [--param NAME=VALUE ...] DIR...
//
// --lines prints each wrong line the lattice holds on standard error: its
// table, where the truth and the answer begin characters (pieces), and the
// terms of the truth's cost minus the answer's, the learned model's also by
// its inputs.
//
// Each DIR holds JSON lines: {"strokes": [[[x, y], ...], ...],
// "stroke_chars": [character of each stroke]} (or "stroke_char").
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "introspection.h"
#include "model_inputs.h"
#include "truth_lines.h"

namespace fs = std::filesystem;
using namespace vardelo::line_detail;

namespace {

struct SetFigures {
  int lines = 0, characters = 0, held = 0, right = 0;
  int wrongLines = 0, truthCheaper = 0, truthOutside = 0;
  std::vector<double> sizeRatio;
  std::string current;    // the file being read
  bool eachLine = false;  // print each wrong line the lattice holds
  Terms against;          // truth minus answer, summed over wrong lines the lattice holds
};

void scoreLine(const truth::Line& line, const VardeloLineParams& params, SetFigures& f) {
  const std::vector<StrokeBox> strokes =
      measureStrokes(line.points.data(), static_cast<int>(line.points.size()));
  if (strokes.size() != line.owner.size()) return;
  const LineAnalysis a = analyseLine(line.points.data(), strokes, params);
  ++f.lines;
  // True character size: the median of the characters' larger sides.
  std::map<int, Box> truthBox;
  for (std::size_t s = 0; s < strokes.size(); ++s) {
    auto [it, fresh] = truthBox.try_emplace(line.owner[s], boxOf(strokes[s]));
    if (!fresh) extend(it->second, strokes[s]);
  }
  std::vector<double> sides;
  for (const auto& [c, box] : truthBox) sides.push_back(std::max(box.width(), box.height()));
  std::nth_element(sides.begin(), sides.begin() + static_cast<std::ptrdiff_t>(sides.size() / 2), sides.end());
  if (sides[sides.size() / 2] > 0) f.sizeRatio.push_back(a.size / sides[sides.size() / 2]);

  // The truth as a path over the pieces (kept strokes), where it is one.
  const truth::TruthPath t = truth::truthPath(line, a);
  f.characters += t.characters;
  f.held += t.held;
  const std::vector<int>& truthPath = t.path;
  std::map<int, std::vector<int>> truthStrokes;
  for (std::size_t s = 0; s < strokes.size(); ++s) truthStrokes[line.owner[s]].push_back(static_cast<int>(s));
  // The answer, scored as the library gives it (late strokes placed).
  int characters = 0;
  std::vector<StrokeBox> measured;
  const std::vector<int> answer =
      assignStrokes(line.points.data(), static_cast<int>(line.points.size()), params, characters, measured);
  std::map<int, std::vector<int>> answerStrokes;
  for (std::size_t s = 0; s < answer.size(); ++s) answerStrokes[answer[s]].push_back(static_cast<int>(s));
  int right = 0;
  for (const auto& [c, members] : truthStrokes) {
    right += std::any_of(answerStrokes.begin(), answerStrokes.end(),
                         [&members = members](const auto& entry) { return entry.second == members; });
  }
  f.right += right;
  if (right == static_cast<int>(truthStrokes.size())) return;
  ++f.wrongLines;
  if (!t.whole()) {
    ++f.truthOutside;
    if (std::getenv("LINE_REPORT_OUTSIDE") != nullptr)
      std::fprintf(stderr, "outside: %s\n", f.current.c_str());
    return;
  }
  const Terms truth = pathTerms(a.pieces, a.size, a.reading, truthPath);
  const Terms found = pathTerms(a.pieces, a.size, a.reading, a.path);
  double difference = 0.0;
  for (int t = 0; t < kTerms; ++t) {
    f.against.value[t] += truth.value[t] - found.value[t];
    difference += truth.value[t] - found.value[t];
  }
  if (f.eachLine) {
    // Which table, where each path begins a character, and the terms apart.
    std::fprintf(stderr, "%s: %s%s%s", f.current.c_str(), a.reading.letters ? "letters " : "",
                 a.reading.few ? "few " : "", a.reading.dense ? "dense " : "");
    for (const auto& [name, path] : {std::pair{"truth", &truthPath}, std::pair{"answer", &a.path}}) {
      std::fprintf(stderr, "%s", name);
      for (const int start : *path) std::fprintf(stderr, " %d", start);
      std::fprintf(stderr, "; ");
    }
    for (int t = 0; t < kTerms; ++t) {
      if (truth.value[t] != found.value[t])
        std::fprintf(stderr, "%s %+.2f ", kTermNames[t], truth.value[t] - found.value[t]);
    }
    // The model's term by its inputs, those that argue most first.
    const std::vector<double> truthInputs = pathInputs(a.pieces, a.size, a.reading, truthPath);
    const std::vector<double> foundInputs = pathInputs(a.pieces, a.size, a.reading, a.path);
    std::vector<std::pair<double, int>> apart;
    for (std::size_t k = 0; k < truthInputs.size(); ++k) {
      const double d = truthInputs[k] - foundInputs[k];
      if (std::fabs(d) >= 0.05) apart.emplace_back(d, static_cast<int>(k));
    }
    std::sort(apart.begin(), apart.end(),
              [](const auto& x, const auto& y) { return std::fabs(x.first) > std::fabs(y.first); });
    if (!apart.empty()) std::fprintf(stderr, "(model:");
    for (const auto& [d, k] : apart)
      std::fprintf(stderr, " %s %+.2f", k < model::kInputs ? model::kNames[k].text : "constants", d);
    std::fprintf(stderr, "%s\n", apart.empty() ? "" : ")");
  }
  // A truth cheaper than the answer is lost by the first pass (the second
  // pass's weights depend on it) or by late strokes, not by the costs.
  f.truthCheaper += difference < 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  VardeloLineParams params;
  VardeloLineDefaults(&params);
  static const char* const kNames[] = {
      "squareness", "sizeFit",     "smallFit",    "widthFit",     "perCharacter", "cutGap",    "innerGap",
      "spacing",    "maxWidth",    "overlap",     "lateStroke",   "percentile",   "shortLine", "startCorner",
      "penJump",    "pitchFit",    "narrowKind",  "narrowAspect", "narrowSize",   "narrowGap", "narrowPitch",
      "narrowRun",  "shapeWeight", "shapeMargin", "shapeExpected"};
  static_assert(sizeof(kNames) / sizeof(kNames[0]) * sizeof(double) == sizeof(VardeloLineParams));
  std::vector<std::string> folders;
  bool eachLine = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lines") == 0) {
      eachLine = true;
    } else if (std::strcmp(argv[i], "--param") == 0 && i + 1 < argc) {
      const std::string setting = argv[++i];
      const auto eq = setting.find('=');
      const auto name = setting.substr(0, eq);
      bool known = false;
      for (std::size_t n = 0; n < std::size(kNames); ++n) {
        if (name == kNames[n]) {
          reinterpret_cast<double*>(&params)[n] = std::stod(setting.substr(eq + 1));
          known = true;
        }
      }
      if (!known || eq == std::string::npos) {
        std::fprintf(stderr, "line_report: unknown weight in %s\n", setting.c_str());
        return 2;
      }
    } else {
      folders.emplace_back(argv[i]);
    }
  }
  if (folders.empty()) {
    std::fprintf(stderr, "usage: line_report [--lines] [--param NAME=VALUE ...] DIR...\n");
    return 2;
  }
  std::printf(
      "| set | lines | character rate | candidate recall | size / true size (median) | wrong lines: "
      "truth outside the lattice / cheaper than the answer | terms against the truth (sum over wrong lines) "
      "|\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const std::string& folder : folders) {
    SetFigures f;
    f.eachLine = eachLine;
    for (const fs::path& path : truth::lineFiles(folder)) {
      truth::Line line;
      f.current = path.string();
      if (truth::readLine(path, line)) scoreLine(line, params, f);
    }
    double median = 0.0;
    if (!f.sizeRatio.empty()) {
      std::nth_element(f.sizeRatio.begin(),
                       f.sizeRatio.begin() + static_cast<std::ptrdiff_t>(f.sizeRatio.size() / 2),
                       f.sizeRatio.end());
      median = f.sizeRatio[f.sizeRatio.size() / 2];
    }
    // The terms that argue most against the truth, largest first.
    std::vector<std::pair<double, int>> order;
    for (int t = 0; t < kTerms; ++t) order.emplace_back(f.against.value[t], t);
    std::sort(order.rbegin(), order.rend());
    std::string terms;
    for (const auto& [value, t] : order) {
      if (value <= 0.0) break;
      if (!terms.empty()) terms += ", ";
      char item[64];
      std::snprintf(item, sizeof item, "%s +%.1f", kTermNames[t], value);
      terms += item;
    }
    std::printf("| %s | %d | %.4f | %.4f | %.3f | %d: %d / %d | %s |\n", folder.c_str(), f.lines,
                f.characters ? static_cast<double>(f.right) / f.characters : 0.0,
                f.characters ? static_cast<double>(f.held) / f.characters : 0.0, median, f.wrongLines,
                f.truthOutside, f.truthCheaper, terms.c_str());
    std::fflush(stdout);
  }
  return 0;
}
