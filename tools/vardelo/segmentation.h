// Segments one ink with a sensitivity of its own and describes each character
// by its point range, stroke range and box.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "ink.h"
#include "vardelo.h"

namespace vardelo::detail {
struct CoreBlock;
}

namespace vardelo::tool {

struct Box {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

struct CharacterSpan {
  std::size_t firstPoint = 0;
  std::size_t lastPoint = 0;  // inclusive
  std::size_t firstStroke = 0;
  std::size_t lastStroke = 0;  // inclusive
  Box box;                     // of the character's points
};

// Which segmenter cuts the line: the core's calls, or the line segmenter
// that finds the best cut of the whole line (sensitivity plays no part),
// alone or with the zinnia recogniser breaking ties (when built with it).
enum class Method { Core, Line, LineZinnia };

// Whether this build has the zinnia recogniser.
bool haveZinnia();

struct Segmentation {
  Method method = Method::Core;
  int sensitivity = 50;
  std::vector<int> starts;
  std::vector<CharacterSpan> characters;
  // The merged blocks the last stage walked, in writing order; one box over
  // the whole ink when the ink forms a single group.
  std::vector<Box> blocks;
};

// Reuses its working set, so one per thread serves many calls.
class Segmenter {
 public:
  // A recogniser weight, margin or expected score below 0 takes the fitted
  // one.
  explicit Segmenter(double recognizerWeight = -1.0, double recognizerMargin = -1.0,
                     double recognizerExpected = -1.0);

  // Candidates the recogniser scored and characters it was asked to cut,
  // since construction: the recogniser's cost beside recognising the answer.
  long recognizerCalls() const;
  long recognizedCharacters() const { return recognizedCharacters_; }
  // Characters of those answers that the recogniser did not classify while
  // cutting: a host reading the answers pays one classification for each.
  long recognizerReads() const { return recognizerReads_; }
  ~Segmenter();
  Segmenter(const Segmenter&) = delete;
  Segmenter& operator=(const Segmenter&) = delete;

  // Only the starts; what eval needs.
  std::vector<int> starts(const std::vector<zPOINT>& points, int sensitivity, Method method = Method::Core);
  // Starts, character spans and blocks of ink that `points` came from. The
  // line method has no blocks.
  Segmentation run(const ink::Ink& ink, const std::vector<zPOINT>& points, int sensitivity,
                   Method method = Method::Core);

 private:
  // The core's blocks of the last call, in writing order.
  std::vector<detail::CoreBlock> blocks_;
  std::vector<int> buffer_;
  double recognizerWeight_;
  double recognizerMargin_;
  double recognizerExpected_;
  long recognizedCharacters_ = 0;
  long recognizerReads_ = 0;
  // A zinnia recogniser, made on first use (one per segmenter, so one per
  // thread in eval).
  std::shared_ptr<void> recognizer_;
};

// Spans of the characters that begin at `starts` (ascending, first 0).
std::vector<CharacterSpan> spansOf(const ink::Ink& ink, const std::vector<int>& starts);

}  // namespace vardelo::tool
