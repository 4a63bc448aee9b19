// SPDX-License-Identifier: Apache-2.0
// The table of argument cases that every interface runs
// (tests/fixtures/cases/arguments.json), through the C calls of
// libvardelo_line and their C++ forms in vardelo_line.hpp.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "vardelo_line.h"
#include "vardelo_line.hpp"

namespace {

// Turns the entries of a JSON table into parameterized tests, run once through the C calls and
// once through the C++ forms. cases() keeps the entries meant for the interface it is given and
// copies the points of the ink each one names; both tests then split those points and compare the
// start indices. An empty starts list marks input that must be refused: the C call returns
// VARDELO_LINE_INVALID, the C++ form throws std::invalid_argument.
struct Case {
  std::string name;
  std::string method;
  std::vector<zPOINT> points;
  bool hasSensitivity = false;
  int sensitivity = 50;
  std::vector<int> starts;  // empty: an error
  std::string error;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

std::vector<Case> cases(const std::string& interface) {
  std::ifstream file(VARDELO_ARGUMENT_CASES);
  const nlohmann::json table = nlohmann::json::parse(file);
  std::vector<Case> found;
  for (const nlohmann::json& entry : table.at("cases")) {
    // An entry without this list runs for both interfaces; one that lists only "c" is dropped by
    // cases("cxx").
    if (entry.contains("interfaces")) {
      const auto& names = entry.at("interfaces");
      if (std::find(names.begin(), names.end(), interface) == names.end()) continue;
    }
    Case c;
    c.name = entry.at("name");
    c.method = entry.at("method");
    for (const nlohmann::json& point : table.at("inks").at(entry.at("ink").get<std::string>())) {
      c.points.push_back(zPOINT{point.at(0).get<std::int16_t>(), point.at(1).get<std::int16_t>(),
                                point.at(2).get<unsigned char>()});
    }
    if (entry.contains("sensitivity")) {
      c.hasSensitivity = true;
      c.sensitivity = entry.at("sensitivity");
    }
    // An entry without starts leaves the list empty, which both tests read as a refusal, so a case
    // with an answer needs at least one start.
    if (entry.contains("starts")) c.starts = entry.at("starts").get<std::vector<int>>();
    if (entry.contains("error")) c.error = entry.at("error");
    found.push_back(std::move(c));
  }
  return found;
}

// GoogleTest needs unique names of letters, digits and underscores, and the table's names are used
// unchanged.
std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

class CArguments : public ::testing::TestWithParam<Case> {};

TEST_P(CArguments, GiveTheTablesAnswerOrRefuse) {
  const Case& c = GetParam();
  const int count = static_cast<int>(c.points.size());
  // One entry more than there are points, so an empty ink still passes a real array with capacity
  // 1.
  std::vector<int> starts(c.points.size() + 1);
  const int capacity = static_cast<int>(starts.size());
  const int n = c.method == "core"
                    ? VardeloCoreSplit(c.points.data(), count, c.sensitivity, starts.data(), capacity)
                    : VardeloLineSplit(c.points.data(), count, nullptr, starts.data(), capacity);
  if (c.starts.empty()) {
    EXPECT_EQ(n, VARDELO_LINE_INVALID) << c.error;
  } else {
    // Stops here on a negative result, which the cast below would turn into a huge size.
    ASSERT_GE(n, 0);
    starts.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(starts, c.starts);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CArguments, ::testing::ValuesIn(cases("c")), caseName);

class CxxArguments : public ::testing::TestWithParam<Case> {};

TEST_P(CxxArguments, GiveTheTablesAnswerOrThrow) {
  const Case& c = GetParam();
  const int count = static_cast<int>(c.points.size());
  const auto run = [&] {
    if (c.method == "line") {
      std::vector<int> firsts;
      for (const vardelo::line::Character& character :
           vardelo::line::segmentLine(c.points.data(), count).characters)
        firsts.push_back(character.firstPoint);
      return firsts;
    }
    // Without a sensitivity in the table the argument is left out, so the call's own default is
    // tested too.
    return c.hasSensitivity ? vardelo::line::coreSplit(c.points.data(), count, c.sensitivity)
                            : vardelo::line::coreSplit(c.points.data(), count);
  };
  if (c.starts.empty()) {
    EXPECT_THROW(run(), std::invalid_argument) << c.error;
  } else {
    EXPECT_EQ(run(), c.starts);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CxxArguments, ::testing::ValuesIn(cases("cxx")), caseName);

}  // namespace
