// SPDX-License-Identifier: Apache-2.0
// A C++ host of the line library: segmentLine, inline in vardelo_line.hpp
// over the C calls, gives every stroke its character, also for a stroke written late
// into the first character, and each character's strokes and box; with a
// recogniser it segments once, so the recogniser costs what one C call costs.
// coreSplit gives the core's whole answer at the call's sensitivity.
#include <cstdio>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "vardelo_line.hpp"

static_assert(std::is_same_v<decltype(&VardeloLineSplit),
                             int (*)(const zPOINT*, int, const VardeloLineOptions*, int*, int)>);
static_assert(std::is_same_v<decltype(&VardeloCoreSplit), int (*)(const zPOINT*, int, int, int*, int)>);
static_assert(std::is_same_v<decltype(&VardeloVersion), const char* (*)()>);

namespace {

int recognizerCalls = 0;

double countingRecognizer(void*, const zPOINT*, int) {
  ++recognizerCalls;
  return -1.0;
}

}  // namespace

int main() {
  // Two characters far apart, then a short stroke added to the first one.
  const zPOINT ink[] = {{10, 10, 0}, {50, 50, '@'}, {200, 10, 0}, {240, 50, '@'}, {20, 30, 0}, {30, 30, '@'}};
  const vardelo::line::Segmentation cut = vardelo::line::segmentLine(ink, 6);
  bool ok = cut.strokeCharacter == std::vector<int>{0, 1, 0} && cut.characters.size() == 2;
  if (ok) {
    const vardelo::line::Character& first = cut.characters[0];
    const vardelo::line::Character& second = cut.characters[1];
    ok = first.firstPoint == 0 && first.strokes == std::vector<int>{0, 2} && first.left == 10 &&
         first.right == 50 && first.top == 10 && first.bottom == 50 && second.firstPoint == 2 &&
         second.strokes == std::vector<int>{1} && second.left == 200 && second.right == 240;
  }
  if (!ok) {
    std::fprintf(stderr, "segmentLine: %zu characters, strokes to", cut.characters.size());
    for (int c : cut.strokeCharacter) std::fprintf(stderr, " %d", c);
    std::fprintf(stderr, "\n");
    return 1;
  }
  try {
    vardelo::line::segmentLine(nullptr, 3);
    std::fprintf(stderr, "segmentLine accepted null points with a count\n");
    return 1;
  } catch (const std::invalid_argument&) {
  }

  // Options by name and number: a reward for every character cuts two
  // halves close together apart, which the defaults join.
  const zPOINT halves[] = {{10, 10, 0}, {30, 50, '@'}, {36, 10, 0}, {56, 50, '@'}};
  vardelo::line::Options options;
  options.set("maxWidth", 2.0).set(VARDELO_LINE_PER_CHARACTER, -5.0);
  if (options.get(VARDELO_LINE_MAX_WIDTH) != 2.0 ||
      vardelo::line::segmentLine(halves, 4).characters.size() != 1 ||
      vardelo::line::segmentLine(halves, 4, options.get()).characters.size() != 2) {
    std::fprintf(stderr, "Options: not read by the call\n");
    return 1;
  }
  try {
    options.set("maxwidth", 1.0);
    std::fprintf(stderr, "Options took a name the library does not know\n");
    return 1;
  } catch (const std::invalid_argument&) {
  }

  if (vardelo::line::coreSplit(ink, 4, 70) != std::vector<int>{0, 2} ||
      vardelo::line::coreSplit(ink, 0) != std::vector<int>{0}) {
    std::fprintf(stderr, "coreSplit: wrong starts\n");
    return 1;
  }
  try {
    vardelo::line::coreSplit(ink, 4, -1);
    std::fprintf(stderr, "coreSplit accepted sensitivity -1\n");
    return 1;
  } catch (const std::invalid_argument&) {
  }

  // The halves again; a wide margin puts both readings before the recogniser.
  const VardeloLineRecognizer recognizer{countingRecognizer, nullptr, 1.0, 100.0, 1.0};
  int strokeCharacter[2];
  int characters = 0;
  VardeloLineAssignWith(halves, 4, nullptr, &recognizer, strokeCharacter, 2, &characters);
  const int perCall = recognizerCalls;
  recognizerCalls = 0;
  vardelo::line::segmentLine(halves, 4, nullptr, &recognizer);
  if (perCall == 0 || recognizerCalls != perCall) {
    std::fprintf(stderr, "segmentLine asked the recogniser %d times, one C call %d times\n", recognizerCalls,
                 perCall);
    return 1;
  }
  return 0;
}
