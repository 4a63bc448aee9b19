// SPDX-License-Identifier: Apache-2.0
// VardeloCoreSplit, the core's method with a sensitivity per call: the same
// starts as SplitChar at every sensitivity, a short buffer shows as a larger
// return, bad arguments and memory failures are told apart from answers, and
// calls at different sensitivities run side by side.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "memory.h"
#include "robustness_inks.h"
#include "vardelo_line.h"

namespace vardelo::line_testing {
namespace {

constexpr int kSentinel = -12345;

struct NamedInk {
  std::string name;
  std::vector<zPOINT> points;
};

std::vector<zPOINT> readZpt(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<zPOINT> points(bytes.size() / sizeof(zPOINT));
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + i * sizeof(zPOINT);
    points[i].x = static_cast<std::int16_t>(b[0] | (b[1] << 8));
    points[i].y = static_cast<std::int16_t>(b[2] | (b[3] << 8));
    points[i].flag = b[4];
  }
  return points;
}

// A bundled line, generated lines within the data model and a scatter far
// beyond it (heap tables, more than 20 characters).
const std::vector<NamedInk>& inks() {
  static const std::vector<NamedInk> all = [] {
    std::vector<NamedInk> v;
    v.push_back({"neat.zpt", readZpt(VARDELO_SAMPLES_DIR "/neat.zpt")});
    v.push_back({"line 40 strokes", testing::characterLine(3, 40)});
    v.push_back({"line 100 strokes", testing::characterLine(11, 100)});
    v.push_back({"scatter 400 strokes", testing::scatteredStrokes(5, 400, 0, 2037, 12)});
    return v;
  }();
  return all;
}

std::vector<int> splitCharAt(const std::vector<zPOINT>& ink, int sensitivity) {
  SetSplitThreshold(sensitivity);
  int* starts = nullptr;
  const int n = SplitChar(ink.data(), static_cast<int>(ink.size()), starts);
  SetSplitThreshold(50);
  // A null array comes with 1: the ink is one character starting at 0.
  std::vector<int> result = starts != nullptr ? std::vector<int>(starts, starts + n) : std::vector<int>{0};
  std::free(starts);
  return result;
}

std::vector<int> coreSplitAt(const std::vector<zPOINT>& ink, int sensitivity) {
  const int count = static_cast<int>(ink.size());
  const int n = VardeloCoreSplit(ink.data(), count, sensitivity, nullptr, 0);
  EXPECT_GE(n, 1);
  std::vector<int> starts(static_cast<std::size_t>(std::max(n, 0)), kSentinel);
  EXPECT_EQ(VardeloCoreSplit(ink.data(), count, sensitivity, starts.data(), n), n);
  return starts;
}

TEST(CoreSplit, AgreesWithSplitCharAtEverySensitivity) {
  ASSERT_GT(inks().front().points.size(), 0u) << "examples/hanzi/neat.zpt not read";
  for (const NamedInk& ink : inks()) {
    int distinct = 0;
    std::vector<int> previous;
    for (int sensitivity = 0; sensitivity <= 100; ++sensitivity) {
      const std::vector<int> expected = splitCharAt(ink.points, sensitivity);
      ASSERT_EQ(coreSplitAt(ink.points, sensitivity), expected) << ink.name << " at " << sensitivity;
      distinct += expected != previous;
      previous = expected;
    }
    // The sweep must move the answer, or agreement would show little.
    EXPECT_GT(distinct, 1) << ink.name;
  }
}

TEST(CoreSplit, ShortBufferGetsTheFirstStartsAndTheFullCount) {
  const std::vector<zPOINT>& ink = inks()[3].points;
  const std::vector<int> full = coreSplitAt(ink, 50);
  ASSERT_GT(full.size(), 20u);
  for (int capacity : {0, 1, 20, static_cast<int>(full.size()) - 1}) {
    std::vector<int> room(full.size() + 2, kSentinel);
    EXPECT_EQ(VardeloCoreSplit(ink.data(), static_cast<int>(ink.size()), 50, room.data(), capacity),
              static_cast<int>(full.size()))
        << "capacity " << capacity;
    for (std::size_t i = 0; i < room.size(); ++i) {
      EXPECT_EQ(room[i], i < static_cast<std::size_t>(capacity) ? full[i] : kSentinel)
          << "capacity " << capacity << ", entry " << i;
    }
  }
}

TEST(CoreSplit, InkWithoutStrokesIsOneCharacter) {
  const zPOINT loose[] = {{10, 10, 0}, {20, 20, 0}};
  for (int count : {0, 2}) {
    int starts[2] = {kSentinel, kSentinel};
    EXPECT_EQ(VardeloCoreSplit(count == 0 ? nullptr : loose, count, 50, starts, 2), 1) << count;
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(starts[1], kSentinel);
  }
}

TEST(CoreSplit, RefusesBadArgumentsAndWritesNothing) {
  const zPOINT ink[] = {{10, 10, 0}, {50, 50, '@'}, {200, 10, 0}, {240, 50, '@'}};
  int starts[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
  struct Case {
    const char* what;
    const zPOINT* points;
    int count;
    int sensitivity;
    int* starts;
    int capacity;
  };
  const Case cases[] = {
      {"sensitivity -1", ink, 4, -1, starts, 4},     {"sensitivity 101", ink, 4, 101, starts, 4},
      {"null points", nullptr, 4, 50, starts, 4},    {"negative count", ink, -1, 50, starts, 4},
      {"negative capacity", ink, 4, 50, starts, -1}, {"null buffer with room", ink, 4, 50, nullptr, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VardeloCoreSplit(c.points, c.count, c.sensitivity, c.starts, c.capacity), VARDELO_LINE_INVALID)
        << c.what;
  }
  for (int s : starts) EXPECT_EQ(s, kSentinel);
  // The ends of the range are sensitivities like any other.
  EXPECT_EQ(VardeloCoreSplit(ink, 4, 0, starts, 4), 2);
  EXPECT_EQ(VardeloCoreSplit(ink, 4, 100, starts, 4), 2);
}

// Fails the first allocation of a call: the room for the whole answer when
// the buffer is short, else the tables of ink beyond 100 strokes.
int allocationsSeen = 0;
bool failFirstAllocation(std::size_t) { return ++allocationsSeen == 1; }

TEST(CoreSplit, ReportsMemoryThatCannotBeHad) {
  const std::vector<zPOINT>& ink = inks()[3].points;
  const int count = static_cast<int>(ink.size());
  std::vector<int> room(500, kSentinel);
  detail::setAllocationFailureHook(failFirstAllocation);
  allocationsSeen = 0;
  const int roomy =
      VardeloCoreSplit(ink.data(), count, 50, room.data() + 1, static_cast<int>(room.size()) - 1);
  const int roomyAllocations = allocationsSeen;
  allocationsSeen = 0;
  const int shortBuffer = VardeloCoreSplit(ink.data(), count, 50, room.data() + 1, 3);
  const int shortAllocations = allocationsSeen;
  detail::setAllocationFailureHook(nullptr);
  EXPECT_EQ(roomy, VARDELO_LINE_NO_MEMORY);
  EXPECT_EQ(roomyAllocations, 1);
  EXPECT_EQ(shortBuffer, VARDELO_LINE_NO_MEMORY);
  EXPECT_EQ(shortAllocations, 1);
  // At most entry 0 is set; nothing else of the buffer or around it.
  EXPECT_EQ(room[0], kSentinel);
  for (std::size_t i = 2; i < room.size(); ++i) ASSERT_EQ(room[i], kSentinel) << i;
}

TEST(CoreSplit, CallsAtDifferentSensitivitiesRunSideBySide) {
  // Each thread sweeps its own sensitivities while another keeps changing
  // the process-wide setting, which these calls must not read.
  const std::vector<int> sensitivities = {0, 23, 50, 77, 100};
  std::vector<std::vector<std::vector<int>>> expected;
  for (const NamedInk& ink : inks()) {
    expected.emplace_back();
    for (int s : sensitivities) expected.back().push_back(coreSplitAt(ink.points, s));
  }
  std::vector<int> mismatches(sensitivities.size(), 0);
  std::atomic<bool> done{false};
  std::thread setter([&] {
    for (int s = 0; !done.load(); s = (s + 37) % 101) SetSplitThreshold(s);
    SetSplitThreshold(50);
  });
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < sensitivities.size(); ++t) {
    threads.emplace_back([&, t] {
      std::vector<int> room(512);
      for (int repeat = 0; repeat < 20; ++repeat) {
        for (std::size_t i = 0; i < inks().size(); ++i) {
          const std::vector<zPOINT>& ink = inks()[i].points;
          const int n = VardeloCoreSplit(ink.data(), static_cast<int>(ink.size()), sensitivities[t],
                                         room.data(), static_cast<int>(room.size()));
          if (std::vector<int>(room.begin(), room.begin() + std::max(n, 0)) != expected[i][t])
            ++mismatches[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  done = true;
  setter.join();
  for (std::size_t t = 0; t < sensitivities.size(); ++t) EXPECT_EQ(mismatches[t], 0) << sensitivities[t];
}

TEST(CoreSplit, VersionIsTheHeadersVersion) {
  char expected[32];
  std::snprintf(expected, sizeof expected, "%d.%d.%d", VARDELO_VERSION_MAJOR, VARDELO_VERSION_MINOR,
                VARDELO_VERSION_PATCH);
  EXPECT_STREQ(VardeloVersion(), expected);
  EXPECT_STREQ(VardeloVersion(), VARDELO_VERSION_STRING);
}

}  // namespace
}  // namespace vardelo::line_testing
