// SPDX-License-Identifier: Apache-2.0
#include "zinnia_recognizer.h"

#include <zinnia.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "point_box.h"

namespace vardelo::line_zinnia {

namespace {

// zinnia's models are trained on a square canvas; ink is centred in it with
// a margin, keeping its aspect, so that a narrow mark stays narrow. A margin
// of 15% tells true characters from false ones best on the tuning lines.
constexpr int kCanvas = 1000;
// Taken off on both sides, this leaves 700 of the 1000 units for the longer side of the ink.
constexpr int kMargin = 150;
// The tegaki model's best score is below -0.3 for most ink that is no
// character and above it for most true characters; a score of 0.7 is as
// sure as it gets.
constexpr double kNothingLike = -0.3;
// A model may have a class of ink that is no character (pieces of one, or
// of two side by side: tools/fit/zinnia/train_model.py --pieces); ink it rates
// as that is no character to it.
constexpr const char* kNotACharacter = "_none_";

// The cast is unchecked: context must be the Recognizer that hook() put there.
double score(void* context, const zPOINT* points, int count) {
  return static_cast<Recognizer*>(context)->confidence(points, count);
}

// Resolves one name of a choice. The keywords are tested before the file system, so a model file
// called just "zh" has to be given as a path such as "./zh".
std::vector<std::string> filesOf(const std::string& choice) {
  const auto installed = [](const char* path) {
    return path[0] != '\0' && std::filesystem::is_regular_file(path);
  };
  const auto named = [&](const char* path, const char* what) {
    if (!installed(path))
      throw std::invalid_argument(std::string("the ") + what + " model is not installed" +
                                  (path[0] != '\0' ? std::string(" (no ") + path + ")" : std::string()));
    return std::vector<std::string>{path};
  };
  if (choice == "zh") return named(kChineseModel, "Simplified Chinese");
  if (choice == "ja") return named(kJapaneseModel, "Japanese");
  if (choice == "all") {
    // Chinese comes first, and the order counts: confidence() gives a tie to the earlier model.
    std::vector<std::string> files;
    for (const char* path : {kChineseModel, kJapaneseModel}) {
      if (installed(path)) files.emplace_back(path);
    }
    if (files.empty()) throw std::invalid_argument("no zinnia model is installed");
    return files;
  }
  // With the error code a path that cannot be examined counts as no file, so the caller gets the
  // same std::invalid_argument and not a filesystem_error.
  std::error_code error;
  if (!std::filesystem::is_regular_file(choice, error))
    throw std::invalid_argument(choice + ": no such model file (zh, ja, all or the path of a zinnia model)");
  return {choice};
}

}  // namespace

// Splits the choice at its commas, so a path that contains one cannot be named. With both models
// installed, "zh,all" gives the Chinese file, then both, and the repeated Chinese one is dropped:
// two files.
std::vector<std::string> modelFiles(const std::string& choice) {
  std::vector<std::string> files;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = choice.find(',', begin);
    const std::string part = choice.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    // This also catches a trailing comma: in "zh," the second part begins at the end of the string
    // and is empty.
    if (part.empty()) throw std::invalid_argument("an empty model name in \"" + choice + "\"");
    for (std::string& file : filesOf(part)) {
      // Files are compared as text, so two spellings of one path count as two models.
      if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(std::move(file));
    }
    if (end == std::string::npos) return files;
    begin = end + 1;
  }
}

// The first failure ends the opening and leaves its reason in `why`. Everything made so far is
// then destroyed by hand, because the destructor does not run for an object whose constructor
// throws.
Recognizer::Recognizer(const std::vector<std::string>& models) : character_(zinnia_character_new()) {
  std::string why = character_ == nullptr ? "out of memory" : "";
  std::string failed;
  for (const std::string& model : models) {
    if (!why.empty()) break;
    zinnia_recognizer_t* recognizer = zinnia_recognizer_new();
    if (recognizer == nullptr) {
      why = "out of memory";
    } else if (zinnia_recognizer_open(recognizer, model.c_str()) == 0) {
      // The message is copied into a string before the recogniser it came from is destroyed.
      why = zinnia_recognizer_strerror(recognizer);
      zinnia_recognizer_destroy(recognizer);
    } else {
      recognizers_.push_back(recognizer);
      continue;
    }
    failed = model;
  }
  if (why.empty() && models.empty()) why = "no model given";
  if (!why.empty()) {
    for (zinnia_recognizer_t* recognizer : recognizers_) zinnia_recognizer_destroy(recognizer);
    if (character_ != nullptr) zinnia_character_destroy(character_);
    throw std::runtime_error("zinnia: cannot open " + (failed.empty() ? std::string("a model") : failed) +
                             ": " + why);
  }
}

// character_ needs no null test here, since a constructor that got none has thrown.
Recognizer::~Recognizer() {
  zinnia_character_destroy(character_);
  for (zinnia_recognizer_t* recognizer : recognizers_) zinnia_recognizer_destroy(recognizer);
}

double Recognizer::confidence(const zPOINT* points, int count, std::string* label) {
  // No points means no answer: nothing is stored and the label is left as it was.
  if (count <= 0) return -1.0;
  // The key holds the points' coordinates as they stand, so the same shape moved along the line is
  // classified anew.
  std::string key(reinterpret_cast<const char*>(points), static_cast<std::size_t>(count) * sizeof(zPOINT));
  if (const auto found = known_.find(key); found != known_.end()) {
    if (label != nullptr) *label = found->second.second;
    return found->second.first;
  }
  ++calls_;
  const auto [left, top, right, bottom] = detail::boxOfPoints<int>(points, 0, count);
  // The 1 keeps a single dot from dividing by zero. Ink 200 wide and 100 high has side 200 and
  // scale 3.5, so dx is 150 and dy is 150 + 50 * 3.5 = 325: it fills 150 to 850 across and 325 to
  // 675 down.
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
    // The flagged point is the last of its stroke; the next point opens a new one.
    if (points[p].flag == '@') ++stroke;
  }
  // Below the lowest clamped value, so the first model with any result is taken even at 0. If none
  // has a result, -1 is returned, and kept like any other answer.
  double confidence = -1.0;
  std::string best;
  for (zinnia_recognizer_t* recognizer : recognizers_) {
    zinnia_result_t* result = zinnia_recognizer_classify(recognizer, character, 1);
    if (result != nullptr && zinnia_result_size(result) > 0) {
      const bool none = std::strcmp(zinnia_result_value(result, 0), kNotACharacter) == 0;
      // A score of -0.3 or less becomes 0, 0.2 becomes 0.5, and 0.7 or more becomes 1. The
      // no-character class counts as 0 whatever its score, so a surer model can still outvote it.
      const double sure = none ? 0.0 : std::clamp(zinnia_result_score(result, 0) - kNothingLike, 0.0, 1.0);
      if (sure > confidence) {
        confidence = sure;
        best = none ? "" : zinnia_result_value(result, 0);
      }
    }
    // The label belongs to the result, so it had to be copied into `best` before this.
    if (result != nullptr) zinnia_result_destroy(result);
  }
  // The label is copied out first, because the next line moves `best` away.
  if (label != nullptr) *label = best;
  known_.emplace(std::move(key), std::make_pair(confidence, std::move(best)));
  return confidence;
}

// Must build its key exactly as confidence() does, or kept answers would not be found.
bool Recognizer::knows(const zPOINT* points, int count) const {
  if (count <= 0) return false;
  return known_.count(std::string(reinterpret_cast<const char*>(points),
                                  static_cast<std::size_t>(count) * sizeof(zPOINT))) > 0;
}

// The hook holds a plain pointer to this object, which must outlive every use of it.
VardeloLineRecognizer Recognizer::hook(double weight, double margin, double expected) {
  return VardeloLineRecognizer{score, this, weight, margin, expected};
}

}  // namespace vardelo::line_zinnia
