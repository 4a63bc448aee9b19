/* SPDX-License-Identifier: Apache-2.0 */
// Draws a segmented ink as SVG: each character in its own colour with its
// box and the index of its first point, optionally the merged blocks, and,
// when the ink carries ground truth, the true boxes with every wrong and
// every missed split marked.
#pragma once

#include <string>

#include "ink.h"
#include "segmentation.h"

namespace vardelo::tool {

struct RenderOptions {
  bool blocks = false;
  std::string title;  // shown in the caption; the file name by default
};

std::string renderSvg(const ink::Ink& ink, const Segmentation& segmentation, const RenderOptions& options);

}  // namespace vardelo::tool
