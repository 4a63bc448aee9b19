// The zinnia recogniser: it opens its model, tells one character from two,
// and as a hook it sees only whole strokes. Where the tool is built, eval's
// count of classifications is what a host cutting and reading pays.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ink.h"
#include "vardelo_line.hpp"
#include "zinnia_recognizer.h"
#ifdef VARDELO_TEST_TOOL
#  include "eval.h"
#endif

namespace vardelo::line_zinnia {
namespace {

const std::string kSamples = VARDELO_SAMPLES_DIR;

TEST(ZinniaRecognizer, MissingModelThrows) {
  EXPECT_THROW(Recognizer("/nonexistent/model"), std::runtime_error);
}

TEST(ZinniaRecognizer, OneCharacterIsSurerThanTwo) {
  const ink::Ink ink = ink::readInkFile(kSamples + "/neat.inkml", ink::Format::Auto);
  const std::vector<zPOINT> points = ink::toPoints(ink);
  const auto truth = ink.truth->firstPoints(ink.strokeStarts());
  ASSERT_GE(truth.size(), 3u);
  Recognizer recognizer;
  const int one = static_cast<int>(truth[1]);
  const int two = static_cast<int>(truth[2]);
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

#ifdef VARDELO_TEST_TOOL
TEST(ZinniaRecognizer, EvalCountsWhatCuttingAndReadingCost) {
  std::vector<tool::EvalLine> lines;
  // A host: cut each line with the hook, then read every character of the
  // answer through the same recogniser.
  Recognizer host;
  const VardeloLineRecognizer hook = host.hook();
  long characters = 0;
  for (const char* name : {"neat", "touching", "loose", "slanted", "shaky"}) {
    const ink::Ink ink = ink::readInkFile(kSamples + "/" + name + ".inkml", ink::Format::Auto);
    const std::vector<zPOINT> points = ink::toPoints(ink);
    const auto cut = line::segmentLine(points.data(), static_cast<int>(points.size()), nullptr, &hook);
    std::size_t start = 0;
    std::vector<std::size_t> strokeStart;
    for (const auto& stroke : ink.strokes) {
      strokeStart.push_back(start);
      start += stroke.points.size();
    }
    for (const auto& character : cut.characters) {
      std::vector<zPOINT> ink1;
      for (const int s : character.strokes) {
        const std::size_t first = strokeStart[static_cast<std::size_t>(s)];
        const std::size_t size = ink.strokes[static_cast<std::size_t>(s)].points.size();
        ink1.insert(ink1.end(), points.begin() + static_cast<std::ptrdiff_t>(first),
                    points.begin() + static_cast<std::ptrdiff_t>(first + size));
      }
      host.confidence(ink1.data(), static_cast<int>(ink1.size()));
    }
    characters += static_cast<long>(cut.characters.size());
    lines.push_back(tool::prepareLine(ink));
  }
  for (const unsigned jobs : {1u, 3u}) {
    tool::RecognizerCost cost;
    tool::scoreLines(lines, {50}, jobs, {}, tool::Method::LineZinnia, -1.0, -1.0, -1.0, &cost);
    EXPECT_EQ(cost.characters, characters) << jobs << " jobs";
    EXPECT_EQ(cost.classifications, host.calls()) << jobs << " jobs";
  }
}
#endif

}  // namespace
}  // namespace vardelo::line_zinnia
