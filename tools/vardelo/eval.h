/* SPDX-License-Identifier: Apache-2.0 */
// Scores many files at many sensitivities, on several threads, with results
// that do not depend on the number of threads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ink.h"
#include "metrics.h"
#include "segmentation.h"

namespace vardelo::tool {

struct EvalLine {
  std::string source;
  std::vector<zPOINT> points;
  std::vector<std::size_t> strokeStarts;
  ink::Truth truth;
};

// Loads the ink for scoring: it must carry ground truth.
EvalLine prepareLine(ink::Ink ink, ink::Range range = ink::Range::Core);

// What the recogniser cost: classifications while cutting plus those that
// reading the answers would add, beside the answers' characters.
struct RecognizerCost {
  long classifications = 0;
  long characters = 0;
};

// scores[s][l]: line l at sensitivities[s]. `progress` (may be empty) is
// called on the calling thread with the number of finished tasks.
// With Method::Line the sensitivities play no part (give one). Lines are
// scored by stroke sets, or by points where their truth cuts inside strokes.
std::vector<std::vector<Score>> scoreLines(const std::vector<EvalLine>& lines,
                                           const std::vector<int>& sensitivities, unsigned jobs,
                                           const std::function<void(std::size_t, std::size_t)>& progress,
                                           Method method = Method::Core, double recognizerWeight = -1.0,
                                           double recognizerMargin = -1.0, double recognizerExpected = -1.0,
                                           RecognizerCost* cost = nullptr,
                                           const std::string& recognizerModel = {});

// What eval reads but does not score: ink in no truth character and, when
// files are cut into units, ink in no unit; beside all ink read.
struct LeftOut {
  std::size_t strokes = 0;  // strokes none of whose points is scored
  std::size_t points = 0;
  std::size_t allStrokes = 0;
  std::size_t allPoints = 0;
  std::size_t emptyUnits = 0;  // units without characters below them
  // Counts a file; with `byUnits` only the ink of its units can be scored.
  void add(const ink::Ink& ink, bool byUnits = false);
};

struct FoundFile {
  std::string path;
  bool named = false;  // given on the command line rather than found in a folder
};

// Files under `paths` with a known ink extension, folders walked recursively,
// in a sorted order; files named directly are taken whatever their name.
std::vector<FoundFile> collectFiles(const std::vector<std::string>& paths);

}  // namespace vardelo::tool
