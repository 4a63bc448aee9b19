// SPDX-License-Identifier: Apache-2.0
// The hand-written terms' weights, as last fitted by tools/fit/line_fit.py
// (see docs/line-segmenter.md); written by tools/fit/refit.sh, not by hand.
#include "parameters.h"

namespace vardelo::line_detail {

const Weights kFittedWeights = {
    /*squareness=*/1.1511,
    /*sizeFit=*/9.3753,
    /*smallFit=*/0.8266,
    /*widthFit=*/0.2344,
    /*perCharacter=*/0.2645,
    /*cutGap=*/2.0066,
    /*innerGap=*/3.1159,
    /*spacing=*/2.7627,
    /*maxWidth=*/1.55,
    /*overlap=*/2.56,
    /*lateStroke=*/0.8711,
    /*percentile=*/1.0,
    /*shortLine=*/1.8148,
    /*startCorner=*/0.3092,
    /*penJump=*/0.05,
    /*pitchFit=*/0.1221,
    /*narrowKind=*/0.0712,
    /*narrowAspect=*/0.7274,
    /*narrowSize=*/0.8696,
    /*narrowGap=*/5.8018,
    /*narrowPitch=*/0.65,
    /*narrowRun=*/0.6104,
    /*shapeWeight=*/5.0,
    /*shapeMargin=*/1.5,
    /*shapeExpected=*/0.5,
};

}  // namespace vardelo::line_detail
