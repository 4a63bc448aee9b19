// SPDX-License-Identifier: Apache-2.0
// The tool's --method line: the segmenter and eval reach the line
// segmenter, and eval's results do not depend on the number of threads.
#include <gtest/gtest.h>

#include "eval.h"
#include "ink.h"
#include "segmentation.h"
#include "vardelo_line.h"

namespace vardelo::tool {
namespace {

const std::string kSamples = VARDELO_SAMPLES_DIR;

std::vector<std::size_t> truthStarts(const ink::Ink& ink) {
  return ink.truth->firstPoints(ink.strokeStarts());
}

TEST(LineMethod, CutsTheTouchingSampleWhereTheTruthDoes) {
  const ink::Ink ink = ink::readInkFile(kSamples + "/touching.inkml", ink::Format::Auto);
  Segmenter segmenter;
  const Segmentation result = segmenter.run(ink, ink::toPoints(ink), 50, Method::Line);
  std::vector<std::size_t> starts(result.starts.begin(), result.starts.end());
  EXPECT_EQ(starts, truthStarts(ink));
  EXPECT_EQ(result.method, Method::Line);
  EXPECT_TRUE(result.blocks.empty());
  EXPECT_EQ(result.characters.size(), starts.size());
}

// Each character of the bundled samples, cut out and segmented alone, is
// one character: a lone character has no neighbour to share its parts with.
TEST(LineMethod, EveryCharacterOfTheSamplesAloneIsOne) {
  for (const char* name : {"neat", "loose", "shaky", "slanted", "touching"}) {
    const ink::Ink ink = ink::readInkFile(kSamples + "/" + name + ".inkml", ink::Format::Auto);
    const std::vector<zPOINT> points = ink::toPoints(ink);
    const std::vector<std::size_t> starts = truthStarts(ink);
    for (std::size_t c = 0; c < starts.size(); ++c) {
      const std::size_t end = c + 1 < starts.size() ? starts[c + 1] : points.size();
      const std::vector<zPOINT> alone(points.begin() + static_cast<std::ptrdiff_t>(starts[c]),
                                      points.begin() + static_cast<std::ptrdiff_t>(end));
      EXPECT_EQ(VardeloLineSplit(alone.data(), static_cast<int>(alone.size()), nullptr, nullptr, 0), 1)
          << name << ", character " << c;
    }
  }
}

TEST(LineMethod, EmptyInkIsStillOneCharacterInTheTool) {
  Segmenter segmenter;
  EXPECT_EQ(segmenter.starts({}, 50, Method::Line), std::vector<int>{0});
}

TEST(LineMethod, EvalIsTheSameForAnyNumberOfJobs) {
  std::vector<EvalLine> lines;
  for (const char* name : {"neat", "touching", "loose", "slanted", "shaky"}) {
    lines.push_back(prepareLine(ink::readInkFile(kSamples + "/" + name + ".inkml", ink::Format::Auto)));
  }
  const auto one = scoreLines(lines, {50}, 1, {}, Method::Line);
  const auto eight = scoreLines(lines, {50}, 8, {}, Method::Line);
  EXPECT_EQ(one, eight);
  Score total;
  for (const Score& s : one[0]) total += s;
  EXPECT_EQ(total.segmentedCharacters, total.trueCharacters);
}

}  // namespace
}  // namespace vardelo::tool
