/* SPDX-License-Identifier: Apache-2.0 */
// What must hold for any ink, checked by the fuzz targets and the robustness
// tests alike. Each check returns an empty string when everything holds and
// otherwise says what broke, so fuzzers can abort and tests can print it.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "interface/pipeline.h"
#include "vardelo.h"

namespace vardelo::invariants {

// SplitChar2 gets more room than it may use, so writes past the returned
// count or past 20 entries land on sentinels instead of going unnoticed.
inline constexpr int kRoomPastLimit = 44;
inline constexpr int kSentinel = -0x5a5a5a5b;

struct Answer {
  int count = 0;
  bool nullArray = false;
  std::vector<int> entries;
};

inline std::string describe(const char* call, const std::string& what) {
  return std::string(call) + ": " + what;
}

// The entries of one call: entry 0 is 0, they never descend, and each is a
// point index of the ink (entry 0 is allowed on empty ink too).
inline std::string checkEntries(const char* call, const std::vector<int>& entries, int count) {
  if (entries.empty() || entries[0] != 0) return describe(call, "entry 0 is not 0");
  for (std::size_t k = 1; k < entries.size(); ++k) {
    if (entries[k] < entries[k - 1]) return describe(call, "entry " + std::to_string(k) + " descends");
    if (entries[k] < 0 || entries[k] >= count) {
      return describe(
          call, "entry " + std::to_string(k) + " = " + std::to_string(entries[k]) + " is no point index");
    }
  }
  return {};
}

inline Answer callSplitChar(const zPOINT* points, int count) {
  Answer answer;
  int* starts = reinterpret_cast<int*>(&answer);  // must be overwritten by the call
  answer.count = SplitChar(points, count, starts);
  answer.nullArray = starts == nullptr;
  if (starts != nullptr && answer.count >= 1) answer.entries.assign(starts, starts + answer.count);
  std::free(starts);
  return answer;
}

// Runs both exported calls with the process-wide factors and checks every
// promise of their contract. `strokes` is the number of '@' in the ink.
inline std::string checkBothCalls(const zPOINT* points, int count, int strokes) {
  const Answer first = callSplitChar(points, count);
  if (first.count < 1) return describe("SplitChar", "returned " + std::to_string(first.count));
  const int room = detail::kSplitCharEntries > strokes ? detail::kSplitCharEntries : strokes;
  if (first.count > room) return describe("SplitChar", "returned more entries than its array holds");
  if (first.nullArray && first.count != 1) return describe("SplitChar", "null array with a count above 1");
  if (!first.nullArray) {
    if (std::string fault = checkEntries("SplitChar", first.entries, count); !fault.empty()) return fault;
  }

  std::vector<int> buffer(detail::kSplitChar2Entries + kRoomPastLimit, kSentinel);
  const int n = SplitChar2(points, count, buffer.data());
  if (n < 1 || n > detail::kSplitChar2Entries) return describe("SplitChar2", "returned " + std::to_string(n));
  for (std::size_t k = static_cast<std::size_t>(n); k < buffer.size(); ++k) {
    if (buffer[k] != kSentinel)
      return describe("SplitChar2", "wrote entry " + std::to_string(k) + " past the count");
  }
  const std::vector<int> second(buffer.begin(), buffer.begin() + n);
  if (std::string fault = checkEntries("SplitChar2", second, count); !fault.empty()) return fault;

  // The same pipeline behind both: SplitChar2 is SplitChar cut at 20 entries.
  const int expected = first.count < detail::kSplitChar2Entries ? first.count : detail::kSplitChar2Entries;
  if (n != expected) {
    return "SplitChar returned " + std::to_string(first.count) + ", SplitChar2 " + std::to_string(n);
  }
  if (!first.nullArray) {
    for (int k = 0; k < n; ++k) {
      if (first.entries[static_cast<std::size_t>(k)] != second[static_cast<std::size_t>(k)]) {
        return "the calls disagree on entry " + std::to_string(k);
      }
    }
  }
  return {};
}

inline int countStrokes(const zPOINT* points, int count) {
  int strokes = 0;
  for (int p = 0; p < count; ++p) strokes += points[p].flag == '@' ? 1 : 0;
  return strokes;
}

// Runs the internal pipeline and checks what the merge rounds promise: every
// group becomes a block at most once, so blocks never outnumber groups, and
// every round settles something, so the rounds stay within three per group
// (each group retires once, and is absorbed at most once more than it is put
// back, which happens at most once per retirement). An observer stops the
// rounds past that cap, so a put-back that undid termination shows as a
// broken invariant instead of a hang.
struct RoundCap {
  int rounds = 0;
  bool exceeded = false;
};

inline bool capRounds(const detail::WorkingSet& ws, void* context) {
  auto* cap = static_cast<RoundCap*>(context);
  const int groups = ws.lastGroup + 1;
  if (++cap->rounds > 3 * groups || ws.blockCount > groups) cap->exceeded = true;
  return !cap->exceeded;
}

inline std::string checkPipeline(const zPOINT* points, int count, const detail::TuningFactors& factors) {
  const detail::InkExtent ink = detail::measureInk(points, count);
  const int room = detail::kSplitCharEntries > ink.strokeCount ? detail::kSplitCharEntries : ink.strokeCount;
  std::vector<int> starts(static_cast<std::size_t>(room), kSentinel);
  RoundCap cap;
  detail::SegmentOptions options;
  options.factors = factors;
  options.observer = capRounds;
  options.context = &cap;
  detail::WorkingSet ws;
  const detail::Outcome outcome = detail::segment(ws, ink, options, starts.data(), room);
  const int groups = ws.lastGroup + 1;
  if (cap.exceeded) {
    return "more than " + std::to_string(3 * groups) + " merge rounds, or more blocks than groups, for " +
           std::to_string(groups) + " groups";
  }
  if (outcome.merge == detail::MergeStatus::outOfMemory) return "out of memory";
  if (ws.blockCount > groups)
    return std::to_string(ws.blockCount) + " blocks from " + std::to_string(groups) + " groups";
  if (outcome.count < 1 || outcome.count > room) return "segment returned " + std::to_string(outcome.count);
  if (outcome.count > 1 && outcome.count > ws.blockCount) return "more characters than blocks";
  if (outcome.total < outcome.count) return "fewer characters counted than written";
  if (outcome.singleGroup() != (ws.lastGroup == 0)) return "single-group exit taken wrongly";
  return {};
}

}  // namespace vardelo::invariants
