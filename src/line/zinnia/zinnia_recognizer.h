/* SPDX-License-Identifier: Apache-2.0 */
// A recogniser for the line segmenter made of Debian's zinnia with the tegaki
// models: Simplified Chinese (GB2312) and Japanese (kana and Japanese kanji),
// or any zinnia model file. Built only where zinnia and one of the tegaki
// models are installed.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vardelo_line.h"

struct zinnia_recognizer_t;
struct zinnia_character_t;

namespace vardelo::line_zinnia {

// Where the build found (or was told) the tegaki models; empty where it has
// none of that kind.
inline constexpr const char* kChineseModel = VARDELO_LINE_ZINNIA_ZH_MODEL;
inline constexpr const char* kJapaneseModel = VARDELO_LINE_ZINNIA_JA_MODEL;

// The model files of a choice: "zh", "ja", "all" (every tegaki model that is
// installed now) or the path of a zinnia model file, or several of those
// joined by commas (each file once). Throws
// std::invalid_argument, saying why, for a named model that is not
// installed, a path that is no file, or "all" with none installed.
std::vector<std::string> modelFiles(const std::string& choice);
inline constexpr const char* kDefaultChoice = "all";

// Fitted by tools/fit/line_fit_recognizer.py on the real-ink tuning lines of
// both writers (seed 9011, every regime alike) and hard font lines (seed
// 9002): the cheapest of the best character rates within 1.3
// classifications per character of the answer. Real writers' dense lines
// ask more of it than font lines alone did (weight 1.5, margin 0.6 there).
inline constexpr double kDefaultWeight = 3.0;
inline constexpr double kDefaultMargin = 1.5;
inline constexpr double kDefaultExpected = 0.5;

// One set of models per instance: zinnia's recogniser is not documented as
// safe to share between threads, so each thread makes its own. With several
// models a character is as sure as the model that knows it best: each
// model's best score is taken to 0 .. 1 alike, and the highest counts.
class Recognizer {
 public:
  // Throws std::runtime_error when a model cannot be opened (and, by
  // default, std::invalid_argument when no tegaki model is installed).
  explicit Recognizer(const std::vector<std::string>& models = modelFiles(kDefaultChoice));
  explicit Recognizer(const std::string& model) : Recognizer(std::vector<std::string>{model}) {}
  ~Recognizer();
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  // How surely the points are one character, 0 .. 1, and the best label.
  // Answers are kept until forget(), so reading the characters of a cut
  // costs nothing for those the cut already asked about.
  double confidence(const zPOINT* points, int count, std::string* label = nullptr);
  void forget() { known_.clear(); }
  // Whether an answer for these points is kept, so confidence() would not
  // classify them again.
  bool knows(const zPOINT* points, int count) const;

  // The hook for VardeloLineSplitWith; this object is its context.
  VardeloLineRecognizer hook(double weight = kDefaultWeight, double margin = kDefaultMargin,
                             double expected = kDefaultExpected);

  // How many times zinnia classified ink since construction (once per
  // candidate, whatever the number of models).
  long calls() const { return calls_; }
  std::size_t models() const { return recognizers_.size(); }

 private:
  std::vector<zinnia_recognizer_t*> recognizers_;
  // Cleared and refilled for every classification.
  zinnia_character_t* character_ = nullptr;
  long calls_ = 0;
  // Keyed by the points' bytes.
  std::unordered_map<std::string, std::pair<double, std::string>> known_;
};

}  // namespace vardelo::line_zinnia
