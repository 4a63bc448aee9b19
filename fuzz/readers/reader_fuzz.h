/* SPDX-License-Identifier: Apache-2.0 */
// What every reader fuzzer checks: bad bytes end in an InkError and nothing
// else, and ink that reads fits into range, reaches the library and reads
// back the same after conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert.h"
#include "ink.h"
#include "segmentation.h"

namespace vardelo::fuzz {

inline constexpr std::size_t kMaxSegmentedStrokes = 200;

inline void checkReader(ink::Format format, const std::uint8_t* data, std::size_t size) {
  ink::Ink ink;
  try {
    ink = ink::parseInk(std::string_view(reinterpret_cast<const char*>(data), size), format, "fuzz");
  } catch (const ink::InkError&) {
    return;
  }
  try {
    (void)ink::toPoints(ink);
  } catch (const ink::InkError&) {
    // Out of range; the fit below must bring it in.
  }
  try {
    ink::fitInk(ink);
  } catch (const ink::InkError&) {
    return;  // a side too small to scale: refused, as bad bytes are
  }
  const std::vector<zPOINT> points = ink::toPoints(ink);  // throws, and so fails, if the fit left any
  // The core has fuzzers of its own, and its merging takes time cubic in
  // the groups: beyond a couple of hundred strokes a call would outlast the
  // fuzzer's timeout, so such ink is read and converted but not segmented.
  tool::Segmentation result;
  result.starts = {0};
  if (ink.strokes.size() <= kMaxSegmentedStrokes) {
    tool::Segmenter segmenter;
    result = segmenter.run(ink, points, 50);
  }
  if (result.starts.empty() || result.starts.front() != 0) __builtin_trap();
  // The writers keep the truth by whole strokes. (Labels may change: JSON
  // replaces bytes that are not UTF-8, XML reads "\r\n" as "\n".)
  // Truth that leaves ink out of scoring is not written.
  const bool written = ink.truth && !ink.truth->leavesOut();
  const auto sameTruth = [&ink, written](const ink::Ink& other) {
    if (other.truth.has_value() != written) return false;
    if (!written) return true;
    const ink::Truth whole = ink.truth->wholeStrokes();
    return other.truth->strokeCharacter == whole.strokeCharacter && other.truth->size() == whole.size();
  };
  const ink::Ink back = ink::parseInk(tool::toJson(ink, result), ink::Format::Json, "fuzz-json");
  if (back.pointCount() != ink.pointCount() || !sameTruth(back)) __builtin_trap();
  const ink::Ink again = ink::parseInk(tool::toInkml(ink, result), ink::Format::InkML, "fuzz-inkml");
  if (again.pointCount() != ink.pointCount() || !sameTruth(again)) __builtin_trap();
}

}  // namespace vardelo::fuzz
