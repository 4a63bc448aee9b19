// SPDX-License-Identifier: Apache-2.0
// Hosts call from threads with small stacks. A segmentation call of in-model
// ink keeps its tables in automatic storage and must still fit in 64 KiB.
#include <gtest/gtest.h>
#include <pthread.h>

#include <ostream>
#include <vector>

#include "core_fixtures.h"
#include "robustness_inks.h"

namespace vardelo::testing {
namespace {

// Segments an ink on a thread whose stack is limited to this size and compares the answer with one
// computed on the test's own stack. Ink and answer travel through a struct on the waiting caller's
// stack, so the join has to come before the answer is read or the struct goes out of scope. An
// overrun would typically end the process instead of failing an expectation.
constexpr std::size_t kStackBytes = 64 * 1024;

struct Job {
  const std::vector<zPOINT>* ink;
  BothCalls answer;
};

void* segmentOnSmallStack(void* argument) {
  auto* job = static_cast<Job*>(argument);
  job->answer = runBothCalls(*job->ink);
  return nullptr;
}

BothCalls askOnSmallStack(const std::vector<zPOINT>& ink) {
  Job job{&ink, {}};
  pthread_attr_t attributes;
  EXPECT_EQ(pthread_attr_init(&attributes), 0);
  EXPECT_EQ(pthread_attr_setstacksize(&attributes, kStackBytes), 0);
  pthread_t thread;
  EXPECT_EQ(pthread_create(&thread, &attributes, segmentOnSmallStack, &job), 0);
  EXPECT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  return job.answer;
}

struct StackCase {
  const char* name;
  // A function pointer, so the ink is built when the test runs; lambdas without captures convert
  // to it.
  std::vector<zPOINT> (*ink)();
};
// Keeps test names in ctest short.
void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

class SmallStack : public ::testing::TestWithParam<StackCase> {};

TEST_P(SmallStack, CallOfInModelInkFitsIn64KiB) {
  // The threshold is process-wide; setting it here gives both runs the same factors, whatever ran
  // before.
  SetSplitThreshold(50);
  const std::vector<zPOINT> ink = GetParam().ink();
  const BothCalls expected = runBothCalls(ink);
  // With one character or none the two runs could agree after very little work.
  ASSERT_GT(expected.splitChar2Count, 1);
  EXPECT_EQ(askOnSmallStack(ink), expected);
}

INSTANTIATE_TEST_SUITE_P(Inks, SmallStack,
                         ::testing::Values(StackCase{"HundredStrokes", [] { return characterLine(21, 100); }},
                                           StackCase{"DeepMerges", [] { return characterWithDots(29); }}),
                         [](const ::testing::TestParamInfo<StackCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vardelo::testing
