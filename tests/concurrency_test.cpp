// SPDX-License-Identifier: Apache-2.0
// Segmentation calls share nothing but the tuning factors, which they only
// read: many threads segmenting different inks at once must get exactly the
// answers of one thread doing the same work in turn. Run under ThreadSanitizer
// this also shows any data race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core_fixtures.h"
#include "interface/pipeline.h"
#include "robustness_inks.h"

namespace vardelo::testing {
namespace {

constexpr int kThreads = 16;
constexpr int kPasses = 3;

std::vector<std::vector<zPOINT>> mixedInks() {
  std::vector<std::vector<zPOINT>> inks;
  for (std::uint32_t seed = 1; seed <= 24; ++seed)
    inks.push_back(characterLine(seed, 10 + 4 * static_cast<int>(seed)));
  // Beyond the data model: heap tables and long member lists.
  inks.push_back(characterLine(101, 180));
  inks.push_back(characterWithDots(45));
  inks.push_back(scatteredStrokes(7, 150, 0, 2000, 6));
  inks.push_back({});
  return inks;
}

// Each thread walks every ink, starting at its own offset so that different
// inks are in flight at once, and counts answers that differ from `expected`.
template <typename Answer, typename Segment>
int mismatchesUnderLoad(const std::vector<std::vector<zPOINT>>& inks,
                        const std::vector<std::vector<Answer>>& expected, Segment segmentOn) {
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int pass = 0; pass < kPasses; ++pass) {
        for (std::size_t k = 0; k < inks.size(); ++k) {
          const std::size_t ink = (k + static_cast<std::size_t>(t) * 5) % inks.size();
          if (!(segmentOn(t, inks[ink]) == expected[static_cast<std::size_t>(t)][ink])) ++mismatches;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return mismatches.load();
}

TEST(ConcurrentCalls, ExportedCallsGiveTheSequentialAnswers) {
  SetSplitThreshold(50);
  const auto inks = mixedInks();
  std::vector<BothCalls> sequential;
  for (const auto& ink : inks) sequential.push_back(runBothCalls(ink));
  const std::vector<std::vector<BothCalls>> expected(kThreads, sequential);
  EXPECT_EQ(mismatchesUnderLoad(inks, expected,
                                [](int, const std::vector<zPOINT>& ink) { return runBothCalls(ink); }),
            0);
}

// Tools segment with a sensitivity of their own per thread, through the
// internal pipeline; the process-wide factors must play no part.
std::vector<int> segmentWith(const detail::TuningFactors& factors, const std::vector<zPOINT>& ink) {
  const detail::InkExtent extent = detail::measureInk(ink.data(), static_cast<int>(ink.size()));
  std::vector<int> starts(static_cast<std::size_t>(std::max(extent.strokeCount, 1)));
  detail::WorkingSet ws;
  const detail::Outcome outcome = detail::segment(ws, extent, detail::SegmentOptions{factors}, starts.data(),
                                                  static_cast<int>(starts.size()));
  starts.resize(static_cast<std::size_t>(outcome.count));
  return starts;
}

TEST(ConcurrentCalls, SegmentWithPerThreadFactorsGivesTheSequentialAnswers) {
  const int thresholds[] = {0, 20, 50, 77, 100};
  auto factorsOf = [&](int thread) { return detail::tuningFactorsFor(thresholds[thread % 5]); };
  const auto inks = mixedInks();
  std::vector<std::vector<std::vector<int>>> expected;
  for (int t = 0; t < kThreads; ++t) {
    std::vector<std::vector<int>> answers;
    for (const auto& ink : inks) answers.push_back(segmentWith(factorsOf(t), ink));
    expected.push_back(answers);
  }
  // Make sure the thresholds matter on these inks, or the test shows nothing.
  ASSERT_NE(expected[0], expected[4]);
  SetSplitThreshold(93);
  EXPECT_EQ(mismatchesUnderLoad(
                inks, expected,
                [&](int t, const std::vector<zPOINT>& ink) { return segmentWith(factorsOf(t), ink); }),
            0);
  SetSplitThreshold(50);
}

}  // namespace
}  // namespace vardelo::testing
