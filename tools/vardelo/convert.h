/* SPDX-License-Identifier: Apache-2.0 */
// Writes ink in the formats the readers take, so that a file converted and
// read back gives the same strokes and the same ground truth.
#pragma once

#include <optional>
#include <string>

#include "ink.h"
#include "segmentation.h"

namespace vardelo::tool {

// InkML with the ground truth (if any) as truth traceGroups and the
// segmentation (if given) as a separate, non-truth traceGroup tree. Neither
// writer writes truth that leaves ink out of scoring: their truth must hold
// every stroke.
std::string toInkml(const ink::Ink& ink, const std::optional<Segmentation>& segmentation);
// {"strokes": ..., "char_starts": truth, "char_labels": ..., "segmentation": {...}}.
std::string toJson(const ink::Ink& ink, const std::optional<Segmentation>& segmentation);
// Raw 5-byte records; the ink must be in range (see ink::toPoints).
std::string toZpt(const ink::Ink& ink);

// Writes `bytes` to the file `path` so that it holds either its old content
// or all of the new: into a temporary file beside it, then renamed over it.
// A device or pipe (/dev/stdout, say) is written in place. Throws
// ink::InkError naming the file and the reason.
void writeFileReplacing(const std::string& path, const std::string& bytes);

// The shortest text that reads back as the same double.
std::string numberText(double value);

}  // namespace vardelo::tool
