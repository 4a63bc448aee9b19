// SPDX-License-Identifier: Apache-2.0
// Fuzzes the unipen reader, also as eval reads archive files: by units of
// WORD with the characters of some quality labels, each unit scored.
#include "metrics.h"
#include "reader_fuzz.h"

namespace {

void checkUnits(const std::uint8_t* data, std::size_t size) {
  using namespace vardelo;
  ink::ReadOptions options;
  options.unit = "WORD";
  options.qualities = {"OK", "?"};
  ink::Ink ink;
  try {
    ink = ink::parseInk(std::string_view(reinterpret_cast<const char*>(data), size), ink::Format::Unipen,
                        "fuzz", options);
  } catch (const ink::InkError&) {
    return;
  }
  // Units hold points of the ink, ascending, none twice.
  std::vector<bool> taken(ink.pointCount(), false);
  for (const ink::Unit& unit : ink.units) {
    for (std::size_t i = 0; i < unit.points.size(); ++i) {
      const std::size_t p = unit.points[i];
      if (p >= taken.size() || taken[p] || (i > 0 && p <= unit.points[i - 1])) __builtin_trap();
      taken[p] = true;
    }
    const ink::Ink line = ink::unitInk(ink, unit);
    if (line.pointCount() != unit.points.size()) __builtin_trap();
    if (!line.truth) continue;
    // Any answer scores without reading past the truth: every stroke alone.
    std::vector<std::size_t> answer(line.strokes.size());
    for (std::size_t s = 0; s < answer.size(); ++s) answer[s] = s;
    const tool::Score score = tool::scoreLine(answer, *line.truth, line.strokeStarts(), line.pointCount());
    if (score.rightPoints > score.truePoints) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vardelo::fuzz::checkReader(vardelo::ink::Format::Unipen, data, size);
  checkUnits(data, size);
  return 0;
}
