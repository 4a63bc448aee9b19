/* SPDX-License-Identifier: Apache-2.0 */
// Inks read from files for the benchmarks: the bundled samples in examples/
// and, when a folder of them is given, lines made by the samples script.
#pragma once

#include <string>
#include <vector>

#include "vardelo.h"

namespace vardelo::bench {

struct SampleInk {
  std::string name;
  std::vector<zPOINT> points;
};

// Every InkML file of `folder` (not recursive), named `prefix` + file stem,
// in name order. Empty when the folder is missing or the build has no
// readers; files that do not read are reported on stderr and skipped.
std::vector<SampleInk> loadInkFolder(const std::string& folder, const std::string& prefix);

// The folder of the bundled samples.
std::string bundledSampleFolder();

}  // namespace vardelo::bench
