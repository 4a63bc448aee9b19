/* SPDX-License-Identifier: Apache-2.0 */
// Segments one ink with a sensitivity of its own and describes each character
// by its strokes, the point ranges they cover and its box. A character need
// not be a run of consecutive strokes: the line segmenter gives a stroke
// written late (a dot added after the next character) to the character it
// belongs to.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ink.h"
#include "point_box.h"
#include "vardelo.h"

namespace vardelo::detail {
struct CoreBlock;
}

namespace vardelo::tool {

// The box of a character's points, of the ink, of a block.
using Box = vardelo::detail::PointBox<double>;

struct PointRange {
  std::size_t first = 0;
  std::size_t last = 0;  // inclusive
  bool operator==(const PointRange&) const = default;
};

struct CharacterSpan {
  std::vector<std::size_t> strokes;  // ascending
  std::size_t firstPoint = 0;        // of its first stroke
  // The points of its strokes, ascending; strokes next to each other make
  // one range.
  std::vector<PointRange> points;
  Box box;  // of the character's points
};

// Which segmenter cuts the line: the core's calls, or the line segmenter
// that finds the best cut of the whole line (sensitivity plays no part),
// alone or with the zinnia recogniser breaking ties (when built with it).
enum class Method { Core, Line, LineZinnia };

// "core", "line" or "line+zinnia".
const char* methodName(Method method);

// Whether this build has the zinnia recogniser.
bool haveZinnia();

// The recogniser's fitted weight, margin and expected score (0 without
// zinnia).
struct RecognizerDefaults {
  double weight = 0;
  double margin = 0;
  double expected = 0;
};
RecognizerDefaults fittedRecognizer();

// The character model's weight (the parameter shapeWeight) for every line
// segmenter of this process (--shape-weight; 0: geometry alone), unset the
// fitted one. Set before any segmenting starts; throws
// std::invalid_argument for a value the parameter's bounds refuse.
void setShapeWeight(double weight);

// The recogniser's models by default ("all": every one installed), and what
// a choice of --recognizer-model loads: throws std::invalid_argument saying
// why a choice cannot be used (not installed, no such file, not a model).
inline constexpr const char* kDefaultRecognizerModel = "all";
void checkRecognizerModel(const std::string& choice);

struct Segmentation {
  Method method = Method::Core;
  int sensitivity = 50;
  // The first point of each character, ascending.
  std::vector<int> starts;
  // For every stroke, the index of its character.
  std::vector<std::size_t> strokeCharacter;
  std::vector<CharacterSpan> characters;
  // The merged blocks the last stage walked, in writing order; one box over
  // the whole ink when the ink forms a single group.
  std::vector<Box> blocks;
};

// "sensitivity 50", "the line segmenter" or "the line segmenter with zinnia".
std::string methodDescription(const Segmentation& segmentation);

// Reuses its working set, so one per thread serves many calls.
class Segmenter {
 public:
  // A recogniser weight, margin or expected score below 0 takes the fitted
  // one; an empty model choice takes the default.
  explicit Segmenter(double recognizerWeight = -1.0, double recognizerMargin = -1.0,
                     double recognizerExpected = -1.0, std::string recognizerModel = {});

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
  // The character of every stroke; characters are numbered by their first
  // stroke. Ink without strokes has none.
  std::vector<std::size_t> strokeCharacters(const std::vector<zPOINT>& points, int sensitivity,
                                            Method method = Method::Core);
  // Starts, stroke assignment, character spans and blocks of ink that
  // `points` came from. The line method has no blocks.
  Segmentation run(const ink::Ink& ink, const std::vector<zPOINT>& points, int sensitivity,
                   Method method = Method::Core);

 private:
  std::vector<std::size_t> lineAssignment(const std::vector<zPOINT>& points, Method method);

  // The core's blocks of the last call, in writing order.
  std::vector<detail::CoreBlock> blocks_;
  std::vector<int> buffer_;
  double recognizerWeight_;
  double recognizerMargin_;
  double recognizerExpected_;
  std::string recognizerModel_;
  long recognizedCharacters_ = 0;
  long recognizerReads_ = 0;
  // A zinnia recogniser, made on first use (one per segmenter, so one per
  // thread in eval).
  std::shared_ptr<void> recognizer_;
};

// The character of every stroke when character c holds the strokes that
// begin at or after starts[c] and before starts[c + 1] (ascending, first 0).
std::vector<std::size_t> assignmentOfStarts(const std::vector<std::size_t>& strokeStarts,
                                            const std::vector<int>& starts);
// The characters of a stroke assignment (characters numbered by their first
// stroke, every number used).
std::vector<CharacterSpan> charactersOf(const ink::Ink& ink, const std::vector<std::size_t>& strokeCharacter);
// The box of all their points.
Box boxOf(const std::vector<CharacterSpan>& characters);
// The first point of each of those characters.
std::vector<int> startsOf(const std::vector<CharacterSpan>& characters);
// Spans of the characters that begin at `starts` (ascending, first 0).
std::vector<CharacterSpan> spansOf(const ink::Ink& ink, const std::vector<int>& starts);

}  // namespace vardelo::tool
