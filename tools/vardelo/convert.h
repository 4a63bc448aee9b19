// Writes ink in the formats the readers take, so that a file converted and
// read back gives the same strokes and the same ground truth.
#pragma once

#include <optional>
#include <string>

#include "ink.h"
#include "segmentation.h"

namespace vardelo::tool {

// InkML with the ground truth (if any) as truth traceGroups and the
// segmentation (if given) as a separate, non-truth traceGroup tree.
std::string toInkml(const ink::Ink& ink, const std::optional<Segmentation>& segmentation);
// {"strokes": ..., "char_starts": truth, "char_labels": ..., "segmentation": {...}}.
std::string toJson(const ink::Ink& ink, const std::optional<Segmentation>& segmentation);
// Raw 5-byte records; the ink must be in range (see ink::toPoints).
std::string toZpt(const ink::Ink& ink);

// The shortest text that reads back as the same double.
std::string numberText(double value);

}  // namespace vardelo::tool
