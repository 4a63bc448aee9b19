// SPDX-License-Identifier: Apache-2.0
// Fuzzes the line segmenter's C calls: VardeloLineSplit, VardeloLineAssign
// and their recogniser forms, with the fitted weights, with every weight
// drawn (NaN, infinities, negative, huge and tiny values included), and with
// a recogniser whose scores are drawn the same way.
//
// Whatever the weights, a call must not crash, hang or trip a sanitizer.
// Weights the library may refuse give VARDELO_LINE_INVALID or an answer;
// the fitted ones must give an answer. Every answer must be well formed:
// starts ascending at stroke starts, the first at the first stroke; every
// stroke in one character, characters numbered by first stroke; Split and
// Assign agree; a short buffer (or none) gets the full count and nothing
// past its capacity; the recogniser sees only whole strokes of the ink.
//
// This target is for many small inputs (some thousand a second under the
// sanitizers): its ink is folded into a band of line height (see
// foldIntoLine) and its widest character capped. Tall ink and thousands of
// strokes are slow_ink_fuzzer's, which runs the line segmenter too.
//
// Layout: byte 0 picks the calls and what is drawn (bit 0 the recogniser,
// bits 1-2 the weights, bit 3 a second Split into a short buffer, or with
// bit 4 into none, bit 5 Assign too); then 13 weight
// selectors, 3 recogniser selectors and 8 score values (each selector one
// byte, or nine when it asks for raw bits); the rest is ink: per stroke a
// header byte h (1 + (h & 7) points; h & 8 leaves the last stroke without
// its '@'), an origin of two little-endian int16 and two signed steps per
// point.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "vardelo_line.h"

namespace {

constexpr int kMaxStrokes = 48;

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  bool empty() const { return at >= size; }
};

// Values that break arithmetic, then a scale of the default.
double drawValue(Input& in, double base) {
  static const double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    0.0,
                                    -0.0,
                                    -1.0,
                                    1e308,
                                    -1e308,
                                    1e-308,
                                    std::numeric_limits<double>::denorm_min(),
                                    4294967296.0,
                                    0.5,
                                    1.0,
                                    1.0 + std::numeric_limits<double>::epsilon()};
  constexpr std::uint8_t kCount = sizeof kSpecial / sizeof kSpecial[0];
  const std::uint8_t selector = in.byte();
  if (selector < kCount) return kSpecial[selector];
  if (selector < 128) return base * (static_cast<double>(selector) - 64.0) / 16.0;
  std::uint64_t bits = 0;
  for (int b = 0; b < 8; ++b) bits |= static_cast<std::uint64_t>(in.byte()) << (8 * b);
  double raw = 0;
  std::memcpy(&raw, &bits, sizeof raw);
  return raw;
}

struct ScoreTable {
  double values[8];
  std::vector<std::uint32_t> inkPoints;  // sorted (x, y) of the ink
  long calls = 0;
};

std::uint32_t key(const zPOINT& p) {
  return static_cast<std::uint32_t>(static_cast<std::uint16_t>(p.x)) << 16 | static_cast<std::uint16_t>(p.y);
}

// A score that depends only on the points, so Split and Assign see the same.
double score(void* context, const zPOINT* points, int count) {
  auto* table = static_cast<ScoreTable*>(context);
  ++table->calls;
  // Whole strokes of the ink, each ending in '@', and nothing else.
  if (points == nullptr || count <= 0 || points[count - 1].flag != '@') __builtin_trap();
  std::uint32_t hash = 2166136261u;
  for (int p = 0; p < count; ++p) {
    if (!std::binary_search(table->inkPoints.begin(), table->inkPoints.end(), key(points[p])))
      __builtin_trap();
    hash = (hash ^ static_cast<std::uint16_t>(points[p].x)) * 16777619u;
    hash = (hash ^ static_cast<std::uint16_t>(points[p].y)) * 16777619u;
  }
  return table->values[hash % 8];
}

// The fast target keeps ink within a band 2,048 units long and 64 tall (a
// line's height), anywhere in the int16 range, its extremes included. The
// lattice tables every length up to the line's height and the widest
// character it allows, so ink from -32768 to 32767 costs each pass some
// 65,536 entries: a few calls a second under the sanitizers. Ink that tall
// is slow_ink_fuzzer's.
constexpr int kLineLength = 2048;
constexpr int kLineHeight = 64;
// The widest character in character sizes (the fitted 1.55; drawn weights
// reach 1e308) is capped for the same reason; infinities and NaN are still
// drawn, for the options to refuse.
constexpr double kWidestCharacter = 2.0;

// `value` moved into [anchor, anchor + span) where `low` is the lowest value.
int fold(int value, int low, int span) {
  const int anchor = std::min(low, 32767 - (span - 1));
  return anchor + (value - low) % span;
}

// Folds the coordinates into the band from the ink's lowest.
void foldIntoLine(std::vector<zPOINT>& ink) {
  if (ink.empty()) return;
  int lowX = ink[0].x, lowY = ink[0].y;
  for (const zPOINT& p : ink) {
    lowX = std::min<int>(lowX, p.x);
    lowY = std::min<int>(lowY, p.y);
  }
  for (zPOINT& p : ink) {
    p.x = static_cast<std::int16_t>(fold(p.x, lowX, kLineLength));
    p.y = static_cast<std::int16_t>(fold(p.y, lowY, kLineHeight));
  }
}

std::vector<zPOINT> decodeInk(Input& in) {
  std::vector<zPOINT> ink;
  int strokes = 0;
  while (!in.empty() && strokes < kMaxStrokes) {
    const std::uint8_t header = in.byte();
    const int points = 1 + (header & 7);
    auto x = static_cast<std::int16_t>(in.byte() | (in.byte() << 8));
    auto y = static_cast<std::int16_t>(in.byte() | (in.byte() << 8));
    for (int k = 0; k < points; ++k) {
      x = static_cast<std::int16_t>(x + static_cast<signed char>(in.byte()));
      y = static_cast<std::int16_t>(y + static_cast<signed char>(in.byte()));
      const bool last = k + 1 == points;
      const bool open = last && (header & 8) && in.empty();
      ink.push_back(zPOINT{x, y, static_cast<unsigned char>(last && !open ? '@' : 0)});
    }
    ++strokes;
  }
  foldIntoLine(ink);
  return ink;
}

std::vector<int> strokeStarts(const std::vector<zPOINT>& ink) {
  std::vector<int> starts;
  int begin = 0;
  for (int p = 0; p < static_cast<int>(ink.size()); ++p) {
    if (ink[static_cast<std::size_t>(p)].flag == '@') {
      starts.push_back(begin);
      begin = p + 1;
    }
  }
  return starts;
}

void check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr int kCanary = 0x5A5A5A5A;

// Options freed on every way out.
struct OptionsHolder {
  VardeloLineOptions* options = VardeloLineOptionsCreate();
  OptionsHolder() = default;
  OptionsHolder(const OptionsHolder&) = delete;
  OptionsHolder& operator=(const OptionsHolder&) = delete;
  ~OptionsHolder() { VardeloLineOptionsFree(options); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  const std::uint8_t mode = in.byte();
  const bool withRecognizer = mode & 1;
  const int paramsKind = (mode >> 1) & 3;  // 0 NULL, 1 defaults, 2-3 drawn
  const bool shortBuffer = mode & 8;

  // The first parameters of the library's table (as many as the corpus
  // was written for), each drawn about its default; a value the options
  // refuse keeps the default.
  OptionsHolder holder;
  VardeloLineOptions* options = holder.options;
  if (options == nullptr) return 0;
  constexpr int kDrawn = 13;
  for (int k = 0; k < kDrawn && k < VardeloLineParameterCount(); ++k) {
    VardeloLineBounds bounds{};
    check(VardeloLineParameterBounds(k, &bounds) == 0);
    double drawn = drawValue(in, bounds.fallback);
    if (k == VARDELO_LINE_MAX_WIDTH && std::isfinite(drawn) && drawn > kWidestCharacter)
      drawn = kWidestCharacter;
    if (paramsKind >= 2) VardeloLineOptionsSet(options, k, drawn);
  }
  ScoreTable table{};
  VardeloLineRecognizer recognizer{};
  recognizer.score = score;
  recognizer.context = &table;
  recognizer.weight = drawValue(in, 1.0);
  recognizer.margin = drawValue(in, 1.0);
  recognizer.expected = drawValue(in, 0.5);
  for (double& value : table.values) value = drawValue(in, 0.5);
  const std::vector<zPOINT> ink = decodeInk(in);
  for (const zPOINT& point : ink) table.inkPoints.push_back(key(point));
  std::sort(table.inkPoints.begin(), table.inkPoints.end());

  const VardeloLineOptions* p = paramsKind == 0 ? nullptr : options;
  const VardeloLineRecognizer* r = withRecognizer ? &recognizer : nullptr;
  // Only the fitted weights and a recogniser of ordinary figures must
  // give an answer; anything else may be refused.
  const bool plainRecognizer =
      !withRecognizer || (recognizer.weight >= 0 && recognizer.weight <= 100 && recognizer.margin >= 0 &&
                          recognizer.margin <= 100 && recognizer.expected >= 0 && recognizer.expected <= 1);
  const bool mustAnswer = paramsKind < 2 && plainRecognizer;

  const int count = static_cast<int>(ink.size());
  const std::vector<int> starts = strokeStarts(ink);
  const int strokes = static_cast<int>(starts.size());

  // Split, into a buffer one larger than any answer, with a canary after.
  std::vector<int> split(static_cast<std::size_t>(strokes) + 1, kCanary);
  const int n = withRecognizer ? VardeloLineSplitWith(ink.data(), count, p, r, split.data(), strokes)
                               : VardeloLineSplit(ink.data(), count, p, split.data(), strokes);
  if (n == VARDELO_LINE_INVALID && !mustAnswer) {
    for (int v : split) check(v == kCanary);  // nothing written
    return 0;
  }
  check(n >= 0 && n <= strokes);
  check(split[static_cast<std::size_t>(strokes)] == kCanary);
  check(strokes == 0 ? n == 0 : n >= 1);
  for (int c = 0; c < n; ++c) {
    const int start = split[static_cast<std::size_t>(c)];
    check(c == 0 ? start == 0 : start > split[static_cast<std::size_t>(c) - 1]);
    bool atStroke = false;
    for (int s : starts) atStroke = atStroke || s == start;
    check(atStroke);
  }

  // Assign (with bit 5; each call is a whole cut of the line, so not every
  // input pays for two): every stroke one character, numbered by first
  // stroke, and the first stroke of each character where Split starts it.
  std::vector<int> owner(static_cast<std::size_t>(strokes) + 1, kCanary);
  if (mode & 32) {
    int characters = -1;
    const int assigned =
        withRecognizer ? VardeloLineAssignWith(ink.data(), count, p, r, owner.data(), strokes, &characters)
                       : VardeloLineAssign(ink.data(), count, p, owner.data(), strokes, &characters);
    check(assigned == strokes && characters == n);
    check(owner[static_cast<std::size_t>(strokes)] == kCanary);
    int seen = 0;
    for (int s = 0; s < strokes; ++s) {
      const int c = owner[static_cast<std::size_t>(s)];
      check(c >= 0 && c < characters && c <= seen);
      if (c == seen) {
        check(split[static_cast<std::size_t>(c)] == starts[static_cast<std::size_t>(s)]);
        ++seen;
      }
    }
    check(seen == characters);
  }

  // A short buffer: the full count, and nothing written past the capacity;
  // or, every other time, no buffer at all (each a whole call, so one).
  if (shortBuffer && n > 1 && (mode & 16) == 0) {
    const int capacity = n / 2;
    std::vector<int> part(static_cast<std::size_t>(n), kCanary);
    const int again = withRecognizer ? VardeloLineSplitWith(ink.data(), count, p, r, part.data(), capacity)
                                     : VardeloLineSplit(ink.data(), count, p, part.data(), capacity);
    check(again == n);
    for (int c = 0; c < n; ++c) {
      check(c < capacity ? part[static_cast<std::size_t>(c)] == split[static_cast<std::size_t>(c)]
                         : part[static_cast<std::size_t>(c)] == kCanary);
    }
  } else if (shortBuffer && n > 1) {
    check((withRecognizer ? VardeloLineSplitWith(ink.data(), count, p, r, nullptr, 0)
                          : VardeloLineSplit(ink.data(), count, p, nullptr, 0)) == n);
  }
  // Bad arguments are refused whatever the weights.
  check(VardeloLineSplitWith(ink.data(), -1, p, r, split.data(), strokes) == VARDELO_LINE_INVALID);
  check(VardeloLineAssignWith(nullptr, 3, p, r, owner.data(), strokes, nullptr) == VARDELO_LINE_INVALID);
  return 0;
}
