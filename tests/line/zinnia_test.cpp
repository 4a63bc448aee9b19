// The zinnia recogniser: it opens its model, tells one character from two,
// and as a hook it sees only whole strokes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ink.h"
#include "zinnia_recognizer.h"

namespace vardelo::line_zinnia {
namespace {

const std::string kSamples = VARDELO_SAMPLES_DIR;

TEST(ZinniaRecognizer, MissingModelThrows) {
  EXPECT_THROW(Recognizer("/nonexistent/model"), std::runtime_error);
}

TEST(ZinniaRecognizer, OneCharacterIsSurerThanTwo) {
  const ink::Ink ink = ink::readInkFile(kSamples + "/neat.inkml", ink::Format::Auto);
  const std::vector<zPOINT> points = ink::toPoints(ink);
  const auto& truth = *ink.truth;
  ASSERT_GE(truth.size(), 3u);
  Recognizer recognizer;
  const int one = static_cast<int>(truth[1].start);
  const int two = static_cast<int>(truth[2].start);
  std::string label;
  const double single = recognizer.confidence(points.data(), one, &label);
  const double pair = recognizer.confidence(points.data(), two);
  EXPECT_GT(single, pair);
  EXPECT_FALSE(label.empty());
  EXPECT_EQ(recognizer.calls(), 2);
}

TEST(ZinniaRecognizer, EmptyInkHasNoOpinion) {
  Recognizer recognizer;
  EXPECT_LT(recognizer.confidence(nullptr, 0), 0.0);
}

}  // namespace
}  // namespace vardelo::line_zinnia
