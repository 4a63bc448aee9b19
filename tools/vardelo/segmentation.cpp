#include "segmentation.h"

#include <algorithm>
#include <stdexcept>

#include "core_split.h"
#include "vardelo_line.h"
#ifdef VARDELO_HAVE_ZINNIA
#  include "zinnia_recognizer.h"
#endif

namespace vardelo::tool {

bool haveZinnia() {
#ifdef VARDELO_HAVE_ZINNIA
  return true;
#else
  return false;
#endif
}

Segmenter::Segmenter(double recognizerWeight, double recognizerMargin, double recognizerExpected)
    : recognizerWeight_(recognizerWeight),
      recognizerMargin_(recognizerMargin),
      recognizerExpected_(recognizerExpected) {}

long Segmenter::recognizerCalls() const {
#ifdef VARDELO_HAVE_ZINNIA
  if (recognizer_) return static_cast<const line_zinnia::Recognizer*>(recognizer_.get())->calls();
#endif
  return 0;
}
Segmenter::~Segmenter() = default;

std::vector<int> Segmenter::starts(const std::vector<zPOINT>& points, int sensitivity, Method method) {
  if (method != Method::Core) {
    const VardeloLineRecognizer* recognizer = nullptr;
#ifdef VARDELO_HAVE_ZINNIA
    VardeloLineRecognizer hook{};
#endif
    if (method == Method::LineZinnia) {
#ifdef VARDELO_HAVE_ZINNIA
      if (!recognizer_) recognizer_ = std::make_shared<line_zinnia::Recognizer>();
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
    // One call with room for every stroke: no answer has more characters.
    buffer_.assign(static_cast<std::size_t>(std::max(detail::strokeCountOf(points.data(), count), 1)), 0);
    const int n = VardeloLineSplitWith(points.data(), count, nullptr, recognizer, buffer_.data(),
                                       static_cast<int>(buffer_.size()));
    if (n < 0) throw std::runtime_error("line segmenter: out of memory");
    // Ink without strokes has no character for the line segmenter; the tool
    // shows every ink as at least one, as the core does.
    buffer_.resize(static_cast<std::size_t>(std::max(n, 1)));
#ifdef VARDELO_HAVE_ZINNIA
    if (recognizer != nullptr) {
      recognizedCharacters_ += n;
      const auto* zinnia = static_cast<const line_zinnia::Recognizer*>(recognizer_.get());
      for (int c = 0; c < n; ++c) {
        const int first = buffer_[static_cast<std::size_t>(c)];
        const int end = c + 1 < n ? buffer_[static_cast<std::size_t>(c) + 1] : count;
        if (!zinnia->knows(points.data() + first, end - first)) ++recognizerReads_;
      }
    }
#endif
    return buffer_;
  }
  const int count = static_cast<int>(points.size());
  // Room for one start per stroke, so nothing is cut short.
  buffer_.assign(static_cast<std::size_t>(std::max(detail::strokeCountOf(points.data(), count), 1)), 0);
  const detail::CoreSplit split =
      detail::splitWithFactors(points.data(), count, detail::tuningFactorsFor(sensitivity), buffer_.data(),
                               static_cast<int>(buffer_.size()), &blocks_);
  return std::vector<int>(buffer_.begin(), buffer_.begin() + split.written);
}

Segmentation Segmenter::run(const ink::Ink& ink, const std::vector<zPOINT>& points, int sensitivity,
                            Method method) {
  Segmentation result;
  result.method = method;
  result.sensitivity = sensitivity;
  result.starts = starts(points, sensitivity, method);
  result.characters = spansOf(ink, result.starts);
  if (method != Method::Core) return result;
  for (const detail::CoreBlock& block : blocks_) {
    result.blocks.push_back(
        Box{double(block.left), double(block.top), double(block.right), double(block.bottom)});
  }
  if (result.blocks.empty()) {
    Box all = result.characters.front().box;
    for (const CharacterSpan& span : result.characters) {
      all.left = std::min(all.left, span.box.left);
      all.top = std::min(all.top, span.box.top);
      all.right = std::max(all.right, span.box.right);
      all.bottom = std::max(all.bottom, span.box.bottom);
    }
    result.blocks.push_back(all);
  }
  return result;
}

std::vector<CharacterSpan> spansOf(const ink::Ink& ink, const std::vector<int>& starts) {
  std::vector<CharacterSpan> spans;
  const std::size_t total = ink.pointCount();
  std::size_t stroke = 0;
  std::size_t strokeStart = 0;
  for (std::size_t c = 0; c < starts.size(); ++c) {
    CharacterSpan span;
    span.firstPoint = static_cast<std::size_t>(starts[c]);
    span.lastPoint = c + 1 < starts.size() ? static_cast<std::size_t>(starts[c + 1]) - 1 : total - 1;
    span.box = Box{1e300, 1e300, -1e300, -1e300};
    // Strokes in order; a character holds the strokes that begin in its range.
    while (stroke < ink.strokes.size() &&
           strokeStart + ink.strokes[stroke].points.size() <= span.firstPoint) {
      strokeStart += ink.strokes[stroke].points.size();
      ++stroke;
    }
    span.firstStroke = stroke;
    std::size_t s = stroke;
    std::size_t base = strokeStart;
    while (s < ink.strokes.size() && base <= span.lastPoint) {
      for (std::size_t k = 0; k < ink.strokes[s].points.size(); ++k) {
        if (base + k < span.firstPoint || base + k > span.lastPoint) continue;
        const ink::Point& p = ink.strokes[s].points[k];
        span.box.left = std::min(span.box.left, p.x);
        span.box.top = std::min(span.box.top, p.y);
        span.box.right = std::max(span.box.right, p.x);
        span.box.bottom = std::max(span.box.bottom, p.y);
      }
      span.lastStroke = s;
      base += ink.strokes[s].points.size();
      ++s;
    }
    spans.push_back(span);
  }
  return spans;
}

}  // namespace vardelo::tool
