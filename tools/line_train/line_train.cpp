// SPDX-License-Identifier: Apache-2.0
// Fits the learned part of the line segmenter's costs (src/line/model_inputs.h)
// on lines with per-stroke truth, and writes src/line/model_tables.cpp.
//
//   line_train [--epochs N] [--rate R] [--margin M] [--seed S] [--write FILE]
//              [--without INPUT,...] [--test DIR]... DIR[=REPEAT]...
//
// A structured averaged perceptron over whole lines: each line is cut by the
// hand-written terms (the library's default weights, as the second pass
// costs them: the usual space and the pitch read off the first) plus the
// model of its kind (lines of letters, densely written lines and lines of
// few characters have tables of their own), with every wrong segment
// `margin` cheaper so that the truth must win by a margin; where the
// cheapest cut is not the truth, the model's values move by `rate` towards
// the truth's inputs and away from the cut's. The average of the values
// over all steps is written. Lines whose truth the lattice does not hold
// are skipped, and so are lines no wider than one character that are not of
// few characters, which the library costs without the model. A folder may
// be named with =K to count each of its lines K times an epoch.
// --test folders are only scored (the second pass alone: the full
// method's figures come from the library once the weights are built in).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "introspection.h"
#include "model_inputs.h"
#include "truth_lines.h"
#include "walk.h"

using namespace vardelo::line_detail;

namespace {

struct Example {
  Pieces pieces;
  double size = 1.0;
  std::map<int, int> truth;  // first piece -> end piece of each true character
  int characters = 0;
  int set = 0;
  // The line as the second pass reads it: its weights (the usual space
  // added to every character), pitch and kind.
  LineReading reading{};
  bool wide = false;  // wider than one character
};

// The table that costs a line.
int kindOf(const Example& e) { return tableOf(e.reading, e.reading.letters); }

// The tables a line is fitted into, and how each reads it: the one that
// costs it and, for a line of few characters wider than one, the one its
// kind had before such lines had a table of their own (those lines still
// tell that table of its kind), for a dense line whose median gap would call
// it written with air, the table of such lines, read with that gap.
int tablesOf(const Example& e, int kinds[2], LineReading readings[2]) {
  kinds[0] = kindOf(e);
  readings[0] = readings[1] = e.reading;
  if (kinds[0] == kDenseTable && !std::isnan(e.reading.airyGap)) {
    kinds[1] = kSpacedTable;
    readings[1].dense = false;
    readings[1].gap = e.reading.airyGap;
    readings[1].spaced.squareness /= kDenseSquareness;
    return 2;
  }
  if (!e.reading.few || !e.wide) return 1;
  LineReading many = e.reading;
  many.few = false;
  kinds[1] = tableOf(many, many.letters);
  return 2;
}

bool prepare(const truth::Line& line, const VardeloLineParams& params, Example& e) {
  const std::vector<StrokeBox> strokes =
      measureStrokes(line.points.data(), static_cast<int>(line.points.size()));
  if (strokes.size() != line.owner.size()) return false;
  const LineAnalysis a = analyseLine(line.points.data(), strokes, params);
  const truth::TruthPath t = truth::truthPath(line, a);
  if (!t.whole()) return false;
  e.pieces = a.pieces;
  e.size = a.size;
  const int n = static_cast<int>(a.pieces.boxes.size());
  for (std::size_t c = 0; c < t.path.size(); ++c)
    e.truth[t.path[c]] = c + 1 < t.path.size() ? t.path[c + 1] : n;
  e.characters = static_cast<int>(t.path.size());
  // Read the line as bestPathTwice does.
  const LineReading reading = readLine(firstAnswer(e.pieces, e.size, params), e.pieces, e.size, params);
  e.reading = reading;
  // A line as wide as one character is costed without the model, unless
  // it is one of few characters.
  e.wide = lineWidth(a.pieces) > kWidestLone * a.size;
  return reading.few || e.wide;
}

struct Stored {
  int first, last;
  double cost;
  bool right;
  std::size_t from, to;  // its shares in the line's share buffer
};

// The cheapest path, by the library's walk and tie rule; returns the number
// of its segments that are true characters, and fills `path` with their
// indices, the last character's first. Segments come first ascending, last ascending within each first.
int decode(const std::vector<Stored>& segments, const std::vector<std::pair<int, double>>& shares,
           const std::vector<double>& w, double margin, int n, std::vector<std::size_t>& path) {
  CheapestWalk walk(n);
  for (const Stored& s : segments) {
    double cost = s.cost - (s.right ? 0.0 : margin);
    for (std::size_t e = s.from; e < s.to; ++e)
      cost += w[static_cast<std::size_t>(shares[e].first)] * shares[e].second;
    walk.offer(s.first, s.last, walk.best(s.first) + cost);
  }
  const std::vector<int> starts = walk.starts();
  path.clear();
  int right = 0;
  for (std::size_t c = 0, k = 0; c < starts.size(); ++c) {
    const int last = c + 1 < starts.size() ? starts[c + 1] : n;
    while (segments[k].first != starts[c] || segments[k].last != last) ++k;
    path.push_back(k);
    right += segments[k].right;
  }
  // Last character first, as the updates have always been applied.
  std::reverse(path.begin(), path.end());
  return right;
}

// Slots the fit leaves at 0 (--without).
std::vector<bool> unused(model::kWeights, false);

void gather(const Example& e, const LineReading& reading, std::vector<Stored>& segments,
            std::vector<std::pair<int, double>>& shares) {
  segments.clear();
  shares.clear();
  forEachLatticeInput(e.pieces, e.size, reading, [&](const SegmentInputs& in) {
    const auto t = e.truth.find(in.first);
    const bool right = t != e.truth.end() && t->second == in.last;
    segments.push_back(Stored{in.first, in.last, in.cost, right, shares.size(), shares.size()});
    for (const auto& share : in.shares) {
      if (!unused[static_cast<std::size_t>(share.first)]) shares.push_back(share);
    }
    segments.back().to = shares.size();
  });
}

// Writes one table as C++.
void writeTable(std::FILE* out, const char* name, const std::vector<double>& values) {
  std::fprintf(out, "const double %s[kWeights] = {\n", name);
  for (std::size_t x = 0; x < values.size(); ++x)
    std::fprintf(out, "%s%.6g,%s", x % 8 == 0 ? "    " : " ", values[x], x % 8 == 7 ? "\n" : "");
  std::fprintf(out, "\n};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  int epochs = 10;
  double rate = 0.05, margin = 0.25;
  unsigned seed = 1;  // of the order lines are taken in
  const char* write = nullptr;
  std::vector<std::pair<std::string, int>> folders;
  std::vector<std::string> tests;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--epochs" && i + 1 < argc) {
      epochs = std::atoi(argv[++i]);
    } else if (arg == "--rate" && i + 1 < argc) {
      rate = std::atof(argv[++i]);
    } else if (arg == "--margin" && i + 1 < argc) {
      margin = std::atof(argv[++i]);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (arg == "--write" && i + 1 < argc) {
      write = argv[++i];
    } else if (arg == "--without" && i + 1 < argc) {
      // Inputs to leave out, joined by commas: what each is worth.
      std::string names = argv[++i];
      for (std::size_t at = 0; at <= names.size();) {
        const std::size_t end = std::min(names.find(',', at), names.size());
        const std::string name = names.substr(at, end - at);
        bool known = false;
        for (int k = 0; k < model::kInputs; ++k) {
          if (name != model::kNames[k].text) continue;
          known = true;
          for (int slot = 0; slot < model::kKnots[k].count; ++slot)
            unused[static_cast<std::size_t>(model::offsetOf(k) + slot)] = true;
        }
        if (!known) {
          std::fprintf(stderr, "line_train: no input %s\n", name.c_str());
          return 2;
        }
        at = end + 1;
      }
    } else if (arg == "--test" && i + 1 < argc) {
      tests.emplace_back(argv[++i]);
    } else if (!arg.empty() && arg[0] != '-') {
      const auto eq = arg.find('=');
      folders.emplace_back(arg.substr(0, eq), eq == std::string::npos ? 1 : std::atoi(arg.c_str() + eq + 1));
    } else {
      std::fprintf(stderr,
                   "usage: line_train [--epochs N] [--rate R] [--margin M] [--seed S] [--write FILE] "
                   "[--without INPUT,...] "
                   "[--test DIR]... "
                   "DIR[=REPEAT]...\n");
      return 2;
    }
  }
  VardeloLineParams params;
  VardeloLineDefaults(&params);
  const auto load = [&](const std::string& folder, int set, std::vector<Example>& into) {
    int skipped = 0;
    for (const auto& path : truth::lineFiles(folder)) {
      truth::Line line;
      Example e;
      e.set = set;
      if (truth::readLine(path, line) && prepare(line, params, e)) {
        into.push_back(std::move(e));
      } else {
        ++skipped;
      }
    }
    if (skipped) std::fprintf(stderr, "%s: %d lines skipped\n", folder.c_str(), skipped);
  };
  std::vector<Example> examples;
  std::vector<int> repeat;
  for (std::size_t f = 0; f < folders.size(); ++f) {
    load(folders[f].first, static_cast<int>(f), examples);
    repeat.push_back(folders[f].second);
  }
  std::vector<Example> held;
  for (std::size_t f = 0; f < tests.size(); ++f) load(tests[f], static_cast<int>(f), held);

  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < examples.size(); ++k) {
    for (int r = 0; r < repeat[static_cast<std::size_t>(examples[k].set)]; ++r) order.push_back(k);
  }
  // Four tables, each fitted on its own lines: CJK (and mixed) lines with
  // air between characters, lines of letters, densely written lines that
  // are not of letters, and lines of few characters.
  constexpr int kKinds = kModelTables;
  std::vector<double> w[kKinds], sum[kKinds];
  double steps[kKinds] = {};
  for (int kind = 0; kind < kKinds; ++kind) {
    w[kind].assign(model::kWeights, 0.0);
    sum[kind].assign(model::kWeights, 0.0);
  }
  std::mt19937 random(seed);
  std::vector<Stored> segments;
  std::vector<std::pair<int, double>> shares;
  std::vector<std::size_t> path;
  for (int epoch = 0; epoch < epochs; ++epoch) {
    std::shuffle(order.begin(), order.end(), random);
    int wrong = 0;
    for (const std::size_t k : order) {
      const Example& e = examples[k];
      const int n = static_cast<int>(e.pieces.boxes.size());
      int kinds[2];
      LineReading readings[2];
      const int tables = tablesOf(e, kinds, readings);
      for (int t = 0; t < tables; ++t) {
        const int kind = kinds[t];
        gather(e, readings[t], segments, shares);
        std::vector<double>& v = w[kind];
        const int right = decode(segments, shares, v, margin, n, path);
        if (right != e.characters || static_cast<int>(path.size()) != e.characters) {
          wrong += t == 0;
          for (const std::size_t s : path) {
            for (std::size_t x = segments[s].from; x < segments[s].to; ++x)
              v[static_cast<std::size_t>(shares[x].first)] += rate * shares[x].second;
          }
          for (const Stored& s : segments) {
            if (!s.right) continue;
            for (std::size_t x = s.from; x < s.to; ++x)
              v[static_cast<std::size_t>(shares[x].first)] -= rate * shares[x].second;
          }
        }
        for (std::size_t x = 0; x < v.size(); ++x) sum[kind][x] += v[x];
        steps[kind] += 1.0;
      }
    }
    std::fprintf(stderr, "epoch %d: %d of %zu lines not cut as the truth (with the margin)\n", epoch + 1,
                 wrong, order.size());
  }
  std::vector<double> fitted[kKinds];
  for (int kind = 0; kind < kKinds; ++kind) {
    fitted[kind].assign(model::kWeights, 0.0);
    for (std::size_t x = 0; x < fitted[kind].size(); ++x)
      fitted[kind][x] = steps[kind] > 0.0 ? sum[kind][x] / steps[kind] : 0.0;
  }

  // Character rate of the second pass per folder, without and with the
  // model (no narrow runs, no recogniser: the library's figures come once
  // the tables are built in).
  const auto score = [&](const std::vector<Example>& set, const std::vector<std::string>& names) {
    const std::vector<double> zero(model::kWeights, 0.0);
    for (std::size_t f = 0; f < names.size(); ++f) {
      int characters = 0, before = 0, after = 0, letters = 0;
      for (const Example& e : set) {
        if (e.set != static_cast<int>(f)) continue;
        gather(e, e.reading, segments, shares);
        const int n = static_cast<int>(e.pieces.boxes.size());
        characters += e.characters;
        letters += e.reading.letters;
        before += decode(segments, shares, zero, 0.0, n, path);
        after += decode(segments, shares, fitted[kindOf(e)], 0.0, n, path);
      }
      std::printf("| %s | %d | %d | %.4f | %.4f |\n", names[f].c_str(), characters, letters,
                  characters ? static_cast<double>(before) / characters : 0.0,
                  characters ? static_cast<double>(after) / characters : 0.0);
    }
  };
  std::printf(
      "| folder | characters | lines of letters | hand terms | with the model "
      "|\n|---|---:|---:|---:|---:|\n");
  std::vector<std::string> names;
  for (const auto& [name, r] : folders) names.push_back(name);
  score(examples, names);
  score(held, tests);

  if (write != nullptr) {
    std::FILE* out = std::fopen(write, "w");
    if (out == nullptr) {
      std::perror(write);
      return 1;
    }
    std::fprintf(out,
                 "// SPDX-License-Identifier: Apache-2.0\n"
                 "// Written by tools/line_train (%d epochs, rate %g, margin %g); not edited by hand.\n"
                 "#include \"model_inputs.h\"\n\nnamespace vardelo::line_detail::model {\n\n",
                 epochs, rate, margin);
    writeTable(out, "kFitted", fitted[0]);
    writeTable(out, "kLetters", fitted[1]);
    writeTable(out, "kDense", fitted[2]);
    writeTable(out, "kFew", fitted[3]);
    std::fprintf(out, "}  // namespace vardelo::line_detail::model\n");
    std::fclose(out);
  }
  return 0;
}
