// SPDX-License-Identifier: Apache-2.0
// Lines with per-stroke truth, as tools/line_report and tools/line_train
// read them: JSON {"strokes": [[[x, y], ...], ...], "stroke_chars": [...]}
// (or "stroke_char"), and the truth as a path over the lattice's pieces.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "introspection.h"

namespace vardelo::line_detail::truth {

struct Line {
  std::vector<zPOINT> points;
  std::vector<int> owner;  // true character of each stroke
};

inline bool readLine(const std::filesystem::path& path, Line& line) {
  std::ifstream in(path);
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.contains("strokes")) return false;
  const char* key = doc.contains("stroke_chars") ? "stroke_chars" : "stroke_char";
  if (!doc.contains(key)) return false;
  for (const auto& stroke : doc["strokes"]) {
    for (std::size_t p = 0; p < stroke.size(); ++p) {
      line.points.push_back(zPOINT{static_cast<std::int16_t>(std::lround(stroke[p][0].get<double>())),
                                   static_cast<std::int16_t>(std::lround(stroke[p][1].get<double>())),
                                   static_cast<unsigned char>(p + 1 == stroke.size() ? '@' : 0)});
    }
  }
  line.owner = doc[key].get<std::vector<int>>();
  return line.owner.size() == doc["strokes"].size() && !line.owner.empty();
}

// The JSON files of each folder, walked recursively, in name order.
inline std::vector<std::filesystem::path> lineFiles(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The truth as a path over the pieces of `a`: the first piece of each true
// character whose kept strokes are a run of whole pieces the lattice holds.
// `held` receives how many are; `characters` how many there are.
struct TruthPath {
  std::vector<int> path;
  int held = 0, characters = 0;
  [[nodiscard]] bool whole() const { return held == characters && !path.empty() && path.front() == 0; }
};

inline TruthPath truthPath(const Line& line, const LineAnalysis& a) {
  TruthPath t;
  const std::vector<int>& kept = a.order.kept;
  std::vector<int> pieceOf(kept.size(), 0);
  for (std::size_t k = 0, c = 0; k < kept.size(); ++k) {
    if (c < a.cuts.before.size() && a.cuts.before[c] == static_cast<int>(k)) ++c;
    pieceOf[k] = static_cast<int>(c);
  }
  std::map<int, int> characters;
  for (const int c : line.owner) ++characters[c];
  for (const auto& [c, count] : characters) {
    ++t.characters;
    // Its kept strokes must be a run of whole pieces the lattice allows.
    std::vector<int> positions;
    for (std::size_t k = 0; k < kept.size(); ++k) {
      if (line.owner[static_cast<std::size_t>(kept[k])] == c) positions.push_back(static_cast<int>(k));
    }
    bool held =
        !positions.empty() && positions.back() - positions.front() + 1 == static_cast<int>(positions.size());
    if (held) {
      const int first = pieceOf[static_cast<std::size_t>(positions.front())];
      const int last = pieceOf[static_cast<std::size_t>(positions.back())] + 1;
      const bool startsPiece =
          positions.front() == 0 || pieceOf[static_cast<std::size_t>(positions.front()) - 1] != first;
      const bool endsPiece = positions.back() + 1 == static_cast<int>(kept.size()) ||
                             pieceOf[static_cast<std::size_t>(positions.back()) + 1] != last - 1;
      held = startsPiece && endsPiece && latticeHolds(a.pieces, a.size, a.reading.spaced, first, last);
      if (held) t.path.push_back(first);
    }
    t.held += held;
  }
  std::sort(t.path.begin(), t.path.end());
  return t;
}

}  // namespace vardelo::line_detail::truth
