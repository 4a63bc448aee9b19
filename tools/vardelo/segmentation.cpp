// SPDX-License-Identifier: Apache-2.0
#include "segmentation.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "interface/core_split.h"
#include "vardelo_line.h"

// The tool refuses what the line library would.
static_assert(vardelo::ink::kMaxStrokes == VARDELO_LINE_MAX_STROKES);
// Checked at compile time, so a limit changed on one side only stops the build.
static_assert(vardelo::ink::kMaxPoints == VARDELO_LINE_MAX_POINTS);

#ifdef VARDELO_HAVE_ZINNIA
#  include "zinnia_recognizer.h"
#endif

namespace vardelo::tool {

// Tells only whether the recogniser was compiled in, not whether its model can be opened;
// `checkRecognizerModel` tries that.
bool haveZinnia() {
#ifdef VARDELO_HAVE_ZINNIA
  return true;
#else
  return false;
#endif
}

namespace {
// The line segmenter's options of this process; NULL: every parameter at
// its default.
std::unique_ptr<VardeloLineOptions, void (*)(VardeloLineOptions*)> lineOptions(nullptr,
                                                                               VardeloLineOptionsFree);
}  // namespace

// Creates the shared options on first use. They belong to the process, so the weight applies to
// the line methods of every `Segmenter`; the core method does not read them. Nothing locks them,
// so this has to be called before other threads segment. A weight the library refuses throws.
void setShapeWeight(double weight) {
  if (!lineOptions) lineOptions.reset(VardeloLineOptionsCreate());
  if (!lineOptions) throw std::bad_alloc();
  if (VardeloLineOptionsSet(lineOptions.get(), VARDELO_LINE_SHAPE_WEIGHT, weight) != 0)
    throw std::invalid_argument("--shape-weight is out of the bounds of shapeWeight");
}

// Without the recogniser the result is a value-initialised struct, so check `haveZinnia` before
// showing these figures.
RecognizerDefaults fittedRecognizer() {
#ifdef VARDELO_HAVE_ZINNIA
  return {line_zinnia::kDefaultWeight, line_zinnia::kDefaultMargin, line_zinnia::kDefaultExpected};
#else
  return {};
#endif
}

// Opens the model and drops it again, so a bad choice can be reported before any ink is segmented.
// The runtime error becomes std::invalid_argument, the type `setShapeWeight` also throws for a bad
// value.
void checkRecognizerModel(const std::string& choice) {
#ifdef VARDELO_HAVE_ZINNIA
  try {
    line_zinnia::Recognizer opened(line_zinnia::modelFiles(choice));
  } catch (const std::runtime_error& error) {
    throw std::invalid_argument(error.what());
  }
#else
  (void)choice;
  throw std::invalid_argument("this build has no zinnia recogniser");
#endif
}

// The switch has no default, so a compiler can warn when a new method is not handled; the last
// method leaves by `break` so that every path returns.
const char* methodName(Method method) {
  switch (method) {
    case Method::Core:
      return "core";
    case Method::Line:
      return "line";
    case Method::LineZinnia:
      break;
  }
  return "line+zinnia";
}

std::string methodDescription(const Segmentation& segmentation) {
  switch (segmentation.method) {
    case Method::Core:
      return "sensitivity " + std::to_string(segmentation.sensitivity);
    case Method::Line:
      return "the line segmenter";
    case Method::LineZinnia:
      break;
  }
  return "the line segmenter with zinnia";
}

// Opens nothing yet. A negative weight, margin or expected value is stored as it is and stands for
// the default, which is put in when the recogniser is used.
Segmenter::Segmenter(double recognizerWeight, double recognizerMargin, double recognizerExpected,
                     std::string recognizerModel)
    : recognizerWeight_(recognizerWeight),
      recognizerMargin_(recognizerMargin),
      recognizerExpected_(recognizerExpected),
      recognizerModel_(recognizerModel.empty() ? kDefaultRecognizerModel : std::move(recognizerModel)) {}

// Zero until a run with the recogniser has opened it, and in builds without it.
long Segmenter::recognizerCalls() const {
#ifdef VARDELO_HAVE_ZINNIA
  if (recognizer_) return static_cast<const line_zinnia::Recognizer*>(recognizer_.get())->calls();
#endif
  return 0;
}
Segmenter::~Segmenter() = default;

// Returns one character number per finished stroke, as the line library gives them. Throws when
// the ink is too large or the library fails, and for `LineZinnia` in a build without the
// recogniser.
std::vector<std::size_t> Segmenter::lineAssignment(const std::vector<zPOINT>& points, Method method) {
  // Stays null for the plain line method. The hook it may point to is declared at this level
  // because it must live until the library call returns.
  const VardeloLineRecognizer* recognizer = nullptr;
#ifdef VARDELO_HAVE_ZINNIA
  VardeloLineRecognizer hook{};
#endif
  if (method == Method::LineZinnia) {
#ifdef VARDELO_HAVE_ZINNIA
    // Opened on first use and kept, so later runs do not load the model again.
    if (!recognizer_)
      recognizer_ = std::make_shared<line_zinnia::Recognizer>(line_zinnia::modelFiles(recognizerModel_));
    auto* zinnia = static_cast<line_zinnia::Recognizer*>(recognizer_.get());
    hook = zinnia->hook(recognizerWeight_ < 0 ? line_zinnia::kDefaultWeight : recognizerWeight_,
                        recognizerMargin_ < 0 ? line_zinnia::kDefaultMargin : recognizerMargin_,
                        recognizerExpected_ < 0 ? line_zinnia::kDefaultExpected : recognizerExpected_);
    recognizer = &hook;
#else
    throw std::runtime_error("this build has no zinnia recogniser");
#endif
  }
  const int count = static_cast<int>(points.size());
  // One slot per stroke ended by '@', the most the library can be asked to fill here.
  buffer_.assign(static_cast<std::size_t>(detail::strokeCountOf(points.data(), count)), 0);
  int characters = 0;
  const int strokes = VardeloLineAssignWith(points.data(), count, lineOptions.get(), recognizer,
                                            buffer_.data(), static_cast<int>(buffer_.size()), &characters);
  if (strokes == VARDELO_LINE_TOO_LARGE) throw std::runtime_error("line segmenter: ink beyond its limits");
  if (strokes < 0) throw std::runtime_error("line segmenter: out of memory");
  // Copied out because the buffer is reused by the next call.
  std::vector<std::size_t> assignment(buffer_.begin(), buffer_.begin() + strokes);
#ifdef VARDELO_HAVE_ZINNIA
  if (recognizer != nullptr) {
    // A host reading the answer classifies each character's points, its
    // strokes in writing order, unless the cut already did.
    recognizedCharacters_ += characters;
    const auto* zinnia = static_cast<const line_zinnia::Recognizer*>(recognizer_.get());
    // Deals the points out by character: with strokes assigned 0, 1, 0 the first ink gets strokes
    // 0 and 2, though stroke 1 was written between them.
    std::vector<std::vector<zPOINT>> inks(static_cast<std::size_t>(characters));
    std::size_t stroke = 0;
    for (const zPOINT& p : points) {
      if (stroke >= assignment.size()) break;
      inks[assignment[stroke]].push_back(p);
      if (p.flag == '@') ++stroke;
    }
    for (const std::vector<zPOINT>& ink : inks) {
      // Only characters the recogniser does not already know are counted as further reads.
      if (!zinnia->knows(ink.data(), static_cast<int>(ink.size()))) ++recognizerReads_;
    }
  }
#endif
  return assignment;
}

// The core answers with starts alone, which are turned into runs of strokes here. The line methods
// give the assignment directly, since starts cannot express a late stroke that belongs to an
// earlier character.
std::vector<std::size_t> Segmenter::strokeCharacters(const std::vector<zPOINT>& points, int sensitivity,
                                                     Method method) {
  if (method != Method::Core) return lineAssignment(points, method);
  std::vector<std::size_t> strokeStarts;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i == 0 || points[i - 1].flag == '@') strokeStarts.push_back(i);
  }
  // Points after the last stroke end belong to no stroke.
  if (!points.empty() && points.back().flag != '@') strokeStarts.pop_back();
  return assignmentOfStarts(strokeStarts, starts(points, sensitivity, method));
}

// For the core method this also refills `blocks_`, which `run` reads afterwards.
std::vector<int> Segmenter::starts(const std::vector<zPOINT>& points, int sensitivity, Method method) {
  if (method != Method::Core) {
    const std::vector<std::size_t> assignment = lineAssignment(points, method);
    // Characters are numbered by their first stroke, so the first time a
    // number appears is its start. Ink without strokes has no character for
    // the line segmenter; the tool shows every ink as at least one, as the
    // core does.
    std::vector<int> result{0};
    std::size_t stroke = 0;
    std::size_t seen = 0;
    // Strokes starting at points 0, 5, 9 and 12 with characters 0, 1, 0, 2 give 0, 5, 12: the
    // stroke at 9 returns to character 0 and begins nothing. The start of character 0 is in the
    // result already, hence the test for `seen > 0`.
    for (std::size_t i = 0; i < points.size() && stroke < assignment.size(); ++i) {
      if (i == 0 || points[i - 1].flag == '@') {
        if (assignment[stroke] == seen) {
          if (seen > 0) result.push_back(static_cast<int>(i));
          ++seen;
        }
      }
      if (points[i].flag == '@') ++stroke;
    }
    return result;
  }
  const int count = static_cast<int>(points.size());
  // Room for one start per stroke, so nothing is cut short.
  buffer_.assign(static_cast<std::size_t>(std::max(detail::strokeCountOf(points.data(), count), 1)), 0);
  const detail::CoreSplit split =
      detail::splitWithFactors(points.data(), count, detail::tuningFactorsFor(sensitivity), buffer_.data(),
                               static_cast<int>(buffer_.size()), &blocks_);
  // The buffer may be longer than the answer, so only the entries written are copied.
  return std::vector<int>(buffer_.begin(), buffer_.begin() + split.written);
}

// `ink` and `points` must describe the same strokes in the same order, since the two are matched
// by stroke number.
Segmentation Segmenter::run(const ink::Ink& ink, const std::vector<zPOINT>& points, int sensitivity,
                            Method method) {
  Segmentation result;
  result.method = method;
  result.sensitivity = sensitivity;
  result.strokeCharacter = strokeCharacters(points, sensitivity, method);
  result.characters = charactersOf(ink, result.strokeCharacter);
  result.starts = startsOf(result.characters);
  // Must come before `blocks_` is read: a line method does not refill it, so it could still hold
  // the blocks of an earlier core run.
  if (method != Method::Core) return result;
  for (const detail::CoreBlock& block : blocks_) {
    result.blocks.push_back(
        Box{double(block.left), double(block.top), double(block.right), double(block.bottom)});
  }
  // With no block reported, the box over all characters stands in as one.
  if (result.blocks.empty()) result.blocks.push_back(boxOf(result.characters));
  return result;
}

Box boxOf(const std::vector<CharacterSpan>& characters) {
  Box all = Box::empty();
  for (const CharacterSpan& c : characters) all.add(c.box);
  return all;
}

// Walks both lists once, so both must be ascending. Strokes at 0, 5, 9, 12 with starts 0, 9 give
// 0, 0, 1, 1. A start inside a stroke takes effect from the next stroke on: 7 would give the same
// answer as 9.
std::vector<std::size_t> assignmentOfStarts(const std::vector<std::size_t>& strokeStarts,
                                            const std::vector<int>& starts) {
  std::vector<std::size_t> assignment(strokeStarts.size(), 0);
  std::size_t character = 0;
  for (std::size_t s = 0; s < strokeStarts.size(); ++s) {
    while (character + 1 < starts.size() &&
           static_cast<std::size_t>(starts[character + 1]) <= strokeStarts[s])
      ++character;
    assignment[s] = character;
  }
  return assignment;
}

// Gathers strokes, point ranges and box of each character in one pass. Strokes without an
// assignment are left out.
std::vector<CharacterSpan> charactersOf(const ink::Ink& ink,
                                        const std::vector<std::size_t>& strokeCharacter) {
  std::vector<CharacterSpan> characters;
  const std::vector<std::size_t> strokeStart = ink.strokeStarts();
  for (std::size_t s = 0; s < ink.strokes.size() && s < strokeCharacter.size(); ++s) {
    const std::vector<ink::Point>& points = ink.strokes[s].points;
    if (strokeCharacter[s] >= characters.size()) {
      characters.resize(strokeCharacter[s] + 1);
    }
    // Taken only after the resize, which may move the elements and leave an older reference
    // dangling.
    CharacterSpan& c = characters[strokeCharacter[s]];
    // Strokes come in writing order, so the first one to arrive gives the character's first point.
    if (c.strokes.empty()) {
      c.firstPoint = strokeStart[s];
      c.box = Box::empty();
    }
    c.strokes.push_back(s);
    if (points.empty()) continue;
    const PointRange range{strokeStart[s], strokeStart[s] + points.size() - 1};
    // Ranges include their last point, so 0-4 followed by 5-8 joins into 0-8, while a late stroke
    // at 12-15 opens a second range.
    if (!c.points.empty() && c.points.back().last + 1 == range.first) {
      c.points.back().last = range.last;
    } else {
      c.points.push_back(range);
    }
    for (const ink::Point& p : points) {
      c.box.add(p.x, p.y);
    }
  }
  return characters;
}

// Gives a single start at 0 when there are no characters, so callers can rely on at least one.
std::vector<int> startsOf(const std::vector<CharacterSpan>& characters) {
  std::vector<int> starts;
  for (const CharacterSpan& c : characters) starts.push_back(static_cast<int>(c.firstPoint));
  if (starts.empty()) starts.push_back(0);
  return starts;
}

// Starts alone describe runs of consecutive strokes, so no character made here has a gap.
std::vector<CharacterSpan> spansOf(const ink::Ink& ink, const std::vector<int>& starts) {
  return charactersOf(ink, assignmentOfStarts(ink.strokeStarts(), starts));
}

}  // namespace vardelo::tool
