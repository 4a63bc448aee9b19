#include "sample_inks.h"

namespace vardelo::bench {

// No samples are bundled with the tree yet.
std::vector<SampleInk> loadSampleInks() { return {}; }

}  // namespace vardelo::bench
