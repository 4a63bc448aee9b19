// The bundled sample inks in examples/, for benchmarks.
#pragma once

#include <string>
#include <vector>

#include "vardelo.h"

namespace vardelo::bench {

struct SampleInk {
  std::string name;
  std::vector<zPOINT> points;
};

// Every sample the build knows of; empty when the tree has none.
std::vector<SampleInk> loadSampleInks();

}  // namespace vardelo::bench
