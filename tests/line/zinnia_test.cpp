// SPDX-License-Identifier: Apache-2.0
// The zinnia recogniser: it opens its model, tells one character from two,
// and as a hook it sees only whole strokes. Where the tool is built, eval's
// count of classifications is what a host cutting and reading pays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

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
  EXPECT_THROW(Recognizer(std::vector<std::string>{}), std::runtime_error);
}

bool installed(const char* path) { return path[0] != '\0' && std::filesystem::is_regular_file(path); }

// What each choice loads, where the build's models are installed; a named
// model that is not installed is refused, as a path that is no file is.
TEST(ZinniaModels, ChoicesNameTheirFiles) {
  std::vector<std::string> all;
  for (const char* path : {kChineseModel, kJapaneseModel}) {
    if (installed(path)) all.emplace_back(path);
  }
  ASSERT_FALSE(all.empty()) << "the recogniser is built only with a model";
  struct Case {
    std::string choice;
    std::vector<std::string> files;  // empty: refused
  };
  const auto only = [](const char* path) {
    return installed(path) ? std::vector<std::string>{path} : std::vector<std::string>{};
  };
  std::vector<std::string> twice = only(kJapaneseModel);
  for (const std::string& file : only(kChineseModel)) twice.insert(twice.begin(), file);
  const Case cases[] = {
      {"zh", only(kChineseModel)},
      {"ja", only(kJapaneseModel)},
      {"all", all},
      {"all,zh,ja", all},  // each file once
      {"zh,ja", installed(kChineseModel) && installed(kJapaneseModel) ? twice : std::vector<std::string>{}},
      {"/nonexistent/model", {}},
      {"zh,/nonexistent/model", {}},
      {"", {}},
      {"zh,", {}},
      {"ZH", {}},
  };
  for (const Case& c : cases) {
    if (c.files.empty()) {
      EXPECT_THROW(modelFiles(c.choice), std::invalid_argument) << c.choice;
    } else {
      EXPECT_EQ(modelFiles(c.choice), c.files) << c.choice;
    }
  }
  try {
    modelFiles("/nonexistent/model");
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/model"), std::string::npos) << error.what();
  }
  // A file that is no model opens as none.
  EXPECT_THROW(Recognizer(std::string(kSamples + "/neat.inkml")), std::runtime_error);
}

// With several models a character is as sure as the surest of them, and
// the models are all loaded.
TEST(ZinniaModels, SeveralModelsTakeTheBest) {
  if (!installed(kChineseModel) || !installed(kJapaneseModel)) GTEST_SKIP() << "needs both tegaki models";
  const ink::Ink ink = ink::readInkFile(kSamples + "/neat.inkml", ink::Format::Auto);
  const std::vector<zPOINT> points = ink::toPoints(ink);
  const auto truth = ink.truth->firstPoints(ink.strokeStarts());
  ASSERT_GE(truth.size(), 3u);
  Recognizer both(modelFiles("all"));
  EXPECT_EQ(both.models(), 2u);
  Recognizer chinese(kChineseModel);
  Recognizer japanese(kJapaneseModel);
  for (const std::size_t end : {truth[1], truth[2], points.size()}) {
    const int count = static_cast<int>(end);
    const double best =
        std::max(chinese.confidence(points.data(), count), japanese.confidence(points.data(), count));
    EXPECT_DOUBLE_EQ(both.confidence(points.data(), count), best) << end << " points";
  }
  EXPECT_EQ(both.calls(), 3);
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
