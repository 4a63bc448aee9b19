// SPDX-License-Identifier: Apache-2.0
#include "sample_inks.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#ifdef VARDELO_BENCH_HAS_INK
#  include "ink.h"
#endif

namespace vardelo::bench {

// The compile definition wins when the build sets it; the fallback is a relative path, so it
// resolves against the directory the benchmark is started from.
std::string bundledSampleFolder() {
#ifdef VARDELO_EXAMPLES_DIR
  return VARDELO_EXAMPLES_DIR;
#else
  return "examples/hanzi";
#endif
}

std::vector<SampleInk> loadInkFolder(const std::string& folder, const std::string& prefix) {
  std::vector<SampleInk> inks;
#ifdef VARDELO_BENCH_HAS_INK
  namespace fs = std::filesystem;
  std::error_code error;
  // The error_code overload reports a missing folder as false and does not throw, so the caller
  // gets an empty list.
  if (!fs::is_directory(folder, error)) return inks;
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".inkml") files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting keeps the benchmarks in the same order
  // from run to run.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    // The try block sits inside the loop, so one unreadable file costs only its own entry.
    try {
      ink::Ink ink = ink::readInkFile(file.string(), ink::Format::InkML);
      (void)ink::fitInk(ink);
      inks.push_back(SampleInk{prefix + file.stem().string(), ink::toPoints(ink)});
    } catch (const std::exception& failure) {
      std::cerr << "skipping " << file.string() << ": " << failure.what() << "\n";
    }
  }
#else
  (void)folder;
  (void)prefix;
#endif
  return inks;
}

}  // namespace vardelo::bench
