/*
 * Rates how surely a run of pen points is one character by asking one or more zinnia models and
 * keeping the surest answer. The constructors load the models through open(), and release() frees
 * them, both on destruction and after a failed construction. confidence() first looks for a kept
 * answer under the points' bytes; otherwise it draws the ink, scaled, into the shared character_
 * and has classify() show that to each model in turn. Because character_ and the kept answers are
 * shared, calls on one instance must not overlap.
 */
#include "zinnia_recognizer.h"

#include <zinnia.h>

#include <algorithm>
#include <stdexcept>

namespace vardelo::line_zinnia {

namespace {

// zinnia's models are trained on a square canvas; ink is centred in it with
// a margin, keeping its aspect, so that a narrow mark stays narrow. A margin
// of 15% tells true characters from false ones best on the tuning lines.
constexpr int kCanvas = 1000;
// Applied on both sides, so the longer side of the ink spans 700 of the 1000 units.
constexpr int kMargin = 150;
// The tegaki model's best score is below -0.3 for most ink that is no
// character and above it for most true characters; a score of 0.7 is as
// sure as it gets.
constexpr double kNothingLike = -0.3;

// Works only with the context that hook() sets, a pointer to a Recognizer.
double score(void* context, const zPOINT* points, int count) {
  return static_cast<Recognizer*>(context)->confidence(points, count);
}

}  // namespace

// A constructor that throws gets no destructor call, so what is already open is released here
// before the error goes on. The Japanese model may be left out of the build, but once built in it
// has to open too.
Recognizer::Recognizer() : character_(zinnia_character_new()) {
  try {
    open(kDefaultModel);
    if (kJapaneseModel != nullptr) open(kJapaneseModel);
  } catch (...) {
    release();
    throw;
  }
}

Recognizer::Recognizer(const std::string& model) : character_(zinnia_character_new()) {
  try {
    open(model);
  } catch (...) {
    release();
    throw;
  }
}

void Recognizer::open(const std::string& model) {
  zinnia_recognizer_t* recognizer = zinnia_recognizer_new();
  // The order of the tests matters: zinnia_recognizer_open runs only once both objects exist. A
  // character that could not be made in the constructor is also reported here, as out of memory.
  if (recognizer == nullptr || character_ == nullptr ||
      zinnia_recognizer_open(recognizer, model.c_str()) == 0) {
    const std::string why = recognizer != nullptr && character_ != nullptr
                                ? zinnia_recognizer_strerror(recognizer)
                                : "out of memory";
    if (recognizer != nullptr) zinnia_recognizer_destroy(recognizer);
    throw std::runtime_error("zinnia: cannot open " + model + ": " + why);
  }
  // Only opened recognisers join the list; a failed one was destroyed above, so release() does not
  // meet it again.
  recognizers_.push_back(recognizer);
}

Recognizer::~Recognizer() { release(); }

// The destructor's work, also for a constructor that failed half way.
void Recognizer::release() {
  if (character_ != nullptr) zinnia_character_destroy(character_);
  // Nulling the pointer and emptying the list leave nothing for a second call to destroy twice.
  character_ = nullptr;
  for (zinnia_recognizer_t* r : recognizers_) zinnia_recognizer_destroy(r);
  recognizers_.clear();
}

double Recognizer::classify(zinnia_recognizer_t* recognizer, std::string& best) {
  zinnia_result_t* result = zinnia_recognizer_classify(recognizer, character_, 1);
  // -1 means the model gave no result, and `best` is then left untouched.
  double confidence = -1.0;
  if (result != nullptr && zinnia_result_size(result) > 0) {
    // A score of 0.1 becomes 0.4; anything from -0.3 down becomes 0, and from 0.7 up becomes 1.
    confidence = std::clamp(zinnia_result_score(result, 0) - kNothingLike, 0.0, 1.0);
    best = zinnia_result_value(result, 0);
  }
  if (result != nullptr) zinnia_result_destroy(result);
  return confidence;
}

double Recognizer::confidence(const zPOINT* points, int count, std::string* label) {
  if (count <= 0) return -1.0;
  std::string key(reinterpret_cast<const char*>(points), static_cast<std::size_t>(count) * sizeof(zPOINT));
  if (const auto found = known_.find(key); found != known_.end()) {
    if (label != nullptr) *label = found->second.second;
    return found->second.first;
  }
  ++calls_;
  // Reading points[0] relies on the return above for a count of 0 or less.
  int left = points[0].x, right = points[0].x, top = points[0].y, bottom = points[0].y;
  for (int p = 1; p < count; ++p) {
    left = std::min<int>(left, points[p].x);
    right = std::max<int>(right, points[p].x);
    top = std::min<int>(top, points[p].y);
    bottom = std::max<int>(bottom, points[p].y);
  }
  // Ink 50 wide and 350 high has side 350 and scale 2, so dx is 150 + 150 * 2 = 450 and dy is 150:
  // it lands on 450 to 550 across and 150 to 850 down. The 1 covers a single dot, whose box has no
  // extent.
  const double side = std::max({right - left, bottom - top, 1});
  const double scale = (kCanvas - 2 * kMargin) / side;
  const double dx = kMargin + ((side - (right - left)) / 2) * scale;
  const double dy = kMargin + ((side - (bottom - top)) / 2) * scale;

  zinnia_character_t* character = character_;
  zinnia_character_clear(character);
  zinnia_character_set_width(character, kCanvas);
  zinnia_character_set_height(character, kCanvas);
  std::size_t stroke = 0;
  for (int p = 0; p < count; ++p) {
    zinnia_character_add(character, stroke, static_cast<int>(dx + (points[p].x - left) * scale),
                         static_cast<int>(dy + (points[p].y - top) * scale));
    // Counted up after the point is added, so the flagged point still belongs to the stroke it
    // ends.
    if (points[p].flag == '@') ++stroke;
  }
  double confidence = -1.0;
  std::string best;
  for (zinnia_recognizer_t* recognizer : recognizers_) {
    std::string said;
    const double c = classify(recognizer, said);
    // Strict, so a tie stays with the model opened first; a model without a result, at -1, cannot
    // win.
    if (c > confidence) {
      confidence = c;
      best = std::move(said);
    }
  }
  if (label != nullptr) *label = best;
  // An answer of -1 is kept too, so the same points are not classified again before forget().
  known_.emplace(std::move(key), std::make_pair(confidence, std::move(best)));
  return confidence;
}

// Uses the same byte key as confidence(), and the two must change together.
bool Recognizer::knows(const zPOINT* points, int count) const {
  if (count <= 0) return false;
  return known_.count(std::string(reinterpret_cast<const char*>(points),
                                  static_cast<std::size_t>(count) * sizeof(zPOINT))) > 0;
}

// The hook carries `this` as its context, so the recogniser has to outlive it.
VardeloLineRecognizer Recognizer::hook(double weight, double margin, double expected) {
  return VardeloLineRecognizer{score, this, weight, margin, expected};
}

}  // namespace vardelo::line_zinnia
