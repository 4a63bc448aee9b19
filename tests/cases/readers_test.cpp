// SPDX-License-Identifier: Apache-2.0
// The table of good and bad ink files that every reader runs
// (tests/fixtures/ink/cases.json), through the tool's readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ink.h"

namespace {

// Reads the ink files that a JSON table lists for the "cxx" reader and checks each result against
// its table entry. inkCases() pairs a file name with the whole entry, and the test picks its
// checks from the keys found there. An entry with "error" ends after the message check; others
// compare stroke and point counts first, then the truth, which may be null.
struct InkCase {
  std::string file;
  nlohmann::json expected;
};

std::ostream& operator<<(std::ostream& out, const InkCase& c) { return out << c.file; }

std::vector<InkCase> inkCases() {
  std::ifstream file(std::string(VARDELO_FIXTURE_DIR) + "/ink/cases.json");
  // Kept in a variable: a range over a member of a temporary would dangle.
  const nlohmann::json table = nlohmann::json::parse(file);
  std::vector<InkCase> cases;
  for (const nlohmann::json& entry : table.at("cases")) {
    if (entry.contains("readers")) {
      const auto& readers = entry.at("readers");
      if (std::find(readers.begin(), readers.end(), "cxx") == readers.end()) continue;
    }
    cases.push_back(InkCase{entry.at("file"), entry});
  }
  return cases;
}

class InkCases : public ::testing::TestWithParam<InkCase> {};

TEST_P(InkCases, ReadAsTheTableSays) {
  const InkCase& c = GetParam();
  const std::string path = std::string(VARDELO_FIXTURE_DIR) + "/ink/" + c.file;
  if (c.expected.contains("error")) {
    // Caught by hand because the message is checked as well; an exception of another type escapes
    // and fails the test.
    try {
      (void)vardelo::ink::readInkFile(path, vardelo::ink::Format::Auto);
      FAIL() << "read without an error";
    } catch (const vardelo::ink::InkError& error) {
      const std::string what = error.what();
      // Searching backwards from position 0 can match only at the start, so this demands the path
      // as a prefix.
      EXPECT_EQ(what.rfind(path + ": ", 0), 0u) << what;
      EXPECT_NE(what.find(c.expected.at("error").get<std::string>()), std::string::npos) << what;
    }
    return;
  }
  const vardelo::ink::Ink ink = vardelo::ink::readInkFile(path, vardelo::ink::Format::Auto);
  EXPECT_EQ(ink.strokes.size(), c.expected.at("strokes").get<std::size_t>());
  EXPECT_EQ(ink.pointCount(), c.expected.at("points").get<std::size_t>());
  if (c.expected.at("truth").is_null()) {
    EXPECT_FALSE(ink.truth.has_value());
    return;
  }
  // Must stop the test when it fails, since the lines below dereference the optional.
  ASSERT_TRUE(ink.truth.has_value());
  EXPECT_EQ(ink.truth->firstPoints(ink.strokeStarts()),
            c.expected.at("truth").get<std::vector<std::size_t>>());
  // null: a stroke the truth leaves out.
  std::vector<std::size_t> strokeChars;
  for (const nlohmann::json& owner : c.expected.at("stroke_chars")) {
    // For example, owners 0, null, 1 become 0, kLeftOut, 1.
    strokeChars.push_back(owner.is_null() ? vardelo::ink::kLeftOut : owner.get<std::size_t>());
  }
  EXPECT_EQ(ink.truth->strokeCharacter, strokeChars);
  // Labels are compared only where the entry lists them.
  if (c.expected.contains("labels")) {
    EXPECT_EQ(ink.truth->labels, c.expected.at("labels").get<std::vector<std::string>>());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, InkCases, ::testing::ValuesIn(inkCases()),
                         [](const ::testing::TestParamInfo<InkCase>& info) {
                           // GoogleTest names allow no dots or dashes, so "two-lines.json" becomes
                           // "two_lines_json". Files that differ only in such characters would
                           // collide.
                           std::string name = info.param.file;
                           for (char& ch : name) {
                             // The cast matters because isalnum is undefined for negative char
                             // values.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
