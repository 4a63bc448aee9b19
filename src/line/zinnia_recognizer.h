// A recogniser for the line segmenter made of Debian's zinnia with the tegaki
// Simplified Chinese model, and the Japanese one (kana and Japanese kanji)
// beside it where it is installed. Built only when zinnia and the Chinese
// model are installed.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vardelo_line.h"

struct zinnia_recognizer_t;
struct zinnia_character_t;

namespace vardelo::line_zinnia {

inline constexpr const char* kDefaultModel = VARDELO_LINE_ZINNIA_MODEL;
#ifdef VARDELO_LINE_ZINNIA_JA_MODEL
inline constexpr const char* kJapaneseModel = VARDELO_LINE_ZINNIA_JA_MODEL;
#else
inline constexpr const char* kJapaneseModel = nullptr;
#endif

// Fitted by tools/line_fit_recognizer.py on hard tuning lines of GB2312
// characters (seed 9002): the best character rate within 1.3
// classifications per character of the answer. kDefaultExpected is about
// the median confidence of a true character there.
inline constexpr double kDefaultWeight = 1.5;
inline constexpr double kDefaultMargin = 0.6;
inline constexpr double kDefaultExpected = 0.5;

// One model per instance: zinnia's recogniser is not documented as safe to
// share between threads, so each thread makes its own.
class Recognizer {
 public:
  // The default model and, where built with it, the Japanese one: ink is
  // as much a character as the surer of the two says. Throws
  // std::runtime_error when a model cannot be opened.
  Recognizer();
  // One model alone.
  explicit Recognizer(const std::string& model);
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

  // How many times zinnia classified ink since construction.
  long calls() const { return calls_; }

 private:
  void open(const std::string& model);
  void release();
  double classify(zinnia_recognizer_t* recognizer, std::string& best);

  std::vector<zinnia_recognizer_t*> recognizers_;
  // Cleared and refilled for every classification.
  zinnia_character_t* character_ = nullptr;
  long calls_ = 0;
  // Keyed by the points' bytes.
  std::unordered_map<std::string, std::pair<double, std::string>> known_;
};

}  // namespace vardelo::line_zinnia
