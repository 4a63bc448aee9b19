// SPDX-License-Identifier: Apache-2.0
// Every bundled sample at five sensitivities against the starts the library
// gave when the table was written. Refactoring and speed work change how the
// core finds its answer, never the answer: any change here is a change in
// behaviour and needs a reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ink.h"
#include "vardelo.h"

namespace {

// Runs the splitter over a fixed table and compares whole lists of character starts, so one moved,
// added or lost start fails its row. For each row the ink is read from disk and flattened to one
// point array, the sensitivity is set through a library-wide setting, and then the split call is
// made. That setting outlives each call, so it has to be set before every split and put back at
// the end.
struct SampleAnswer {
  const char* file;  // in examples/hanzi
  int sensitivity;
  // Indexes into the flattened points of all strokes, not stroke numbers; ascending, with 0 first
  // in every row.
  std::vector<int> starts;
};

// Within a file the number of starts never grows with sensitivity, but the lists are not nested:
// touching.inkml goes from 8 starts at 25 to 6 at 50, yet gains 94 and 549. The neat rows are
// identical for all three formats, so a difference between them points at a reader rather than the
// splitter.
const SampleAnswer kSampleAnswers[] = {
    {"loose.inkml", 0, {0, 29, 54, 84, 111, 128, 182, 198, 321, 355, 429, 466, 534, 555, 585}},
    {"loose.inkml", 25, {0, 54, 111, 128, 198, 321, 429, 534, 555, 585}},
    {"loose.inkml", 50, {0, 54, 111, 128, 198, 321, 429, 534, 555}},
    {"loose.inkml", 75, {0, 54, 111, 198, 321, 429, 534}},
    {"loose.inkml", 100, {0, 54, 111, 198, 321, 429, 534}},
    {"neat.inkml", 0, {0, 54, 58, 66, 141, 154, 208, 278, 287, 325, 344, 395, 457}},
    {"neat.inkml", 25, {0, 54, 66, 141, 208, 278, 325, 344, 395, 457}},
    {"neat.inkml", 50, {0, 66, 141, 208, 278, 325, 395, 457}},
    {"neat.inkml", 75, {0, 66, 141, 208, 278, 325, 395, 457}},
    {"neat.inkml", 100, {0, 66, 141, 208, 278, 325, 395, 457}},
    {"shaky.inkml", 0, {0, 50, 53, 62, 101, 107, 135, 178, 230, 256, 275, 298, 306, 332, 344, 362}},
    {"shaky.inkml", 25, {0, 50, 101, 178, 230, 306, 332}},
    {"shaky.inkml", 50, {0, 50, 101, 178, 230, 306, 332}},
    {"shaky.inkml", 75, {0, 50, 101, 178, 230, 306}},
    {"shaky.inkml", 100, {0, 50, 101, 178, 230}},
    {"slanted.inkml", 0, {0,   26,  31,  71,  106, 157, 197, 201, 216, 238, 275,
                          292, 324, 327, 344, 373, 386, 390, 420, 425, 450, 456}},
    {"slanted.inkml", 25, {0, 26, 71, 106, 157, 197, 216, 275, 292, 324, 386, 425, 450}},
    {"slanted.inkml", 50, {0, 26, 71, 106, 157, 197, 216, 275, 324, 386, 450}},
    {"slanted.inkml", 75, {0, 26, 71, 157, 216, 275, 324, 386, 450}},
    {"slanted.inkml", 100, {0, 26, 71, 157, 216, 275, 324, 386, 450}},
    {"touching.inkml", 0, {0, 55, 94, 119, 151, 220, 285, 335, 445, 481, 549}},
    {"touching.inkml", 25, {0, 55, 151, 220, 285, 335, 445, 481}},
    {"touching.inkml", 50, {0, 94, 220, 335, 445, 549}},
    {"touching.inkml", 75, {0, 94, 220, 335, 481}},
    {"touching.inkml", 100, {0, 220, 335, 481}},
    {"neat.json", 0, {0, 54, 58, 66, 141, 154, 208, 278, 287, 325, 344, 395, 457}},
    {"neat.json", 25, {0, 54, 66, 141, 208, 278, 325, 344, 395, 457}},
    {"neat.json", 50, {0, 66, 141, 208, 278, 325, 395, 457}},
    {"neat.json", 75, {0, 66, 141, 208, 278, 325, 395, 457}},
    {"neat.json", 100, {0, 66, 141, 208, 278, 325, 395, 457}},
    {"neat.zpt", 0, {0, 54, 58, 66, 141, 154, 208, 278, 287, 325, 344, 395, 457}},
    {"neat.zpt", 25, {0, 54, 66, 141, 208, 278, 325, 344, 395, 457}},
    {"neat.zpt", 50, {0, 66, 141, 208, 278, 325, 395, 457}},
    {"neat.zpt", 75, {0, 66, 141, 208, 278, 325, 395, 457}},
    {"neat.zpt", 100, {0, 66, 141, 208, 278, 325, 395, 457}},
};

TEST(SampleAnswers, EveryBundledSampleKeepsItsStarts) {
  for (const SampleAnswer& row : kSampleAnswers) {
    // A mismatch does not stop the loop, so this names the row in each failure.
    SCOPED_TRACE(std::string(row.file) + " at sensitivity " + std::to_string(row.sensitivity));
    const auto ink = vardelo::ink::readInkFile(std::string(VARDELO_EXAMPLES_DIR "/hanzi/") + row.file,
                                               vardelo::ink::Format::Auto);
    const std::vector<zPOINT> points = vardelo::ink::toPoints(ink);
    // SplitChar takes no sensitivity argument and uses the value set here.
    SetSplitThreshold(row.sensitivity);
    int* starts = nullptr;
    const int count = SplitChar(points.data(), static_cast<int>(points.size()), starts);
    std::vector<int> got;
    // The result is copied out before the buffer is freed. A null result counts as a single
    // character starting at point 0, hence {0}.
    if (starts != nullptr) got.assign(starts, starts + count);
    std::free(starts);
    if (starts == nullptr) got.assign(1, 0);
    EXPECT_EQ(got, row.starts);
  }
  // The last row leaves 100 behind, which later tests in the same process would otherwise inherit.
  SetSplitThreshold(50);
}

}  // namespace
