# SPDX-License-Identifier: Apache-2.0
# Sourced by scripts/fuzz.sh and scripts/ci/40-fuzz.sh: the libFuzzer flags
# every run of a target takes, so that exploration and the CI job fuzz the
# same inputs.
fuzz_target_flags() {
  case "$1" in
    # Raw ink stays below 1 KB (some 200 strokes, still past the 100-stroke
    # tables): random records seldom end strokes, and slow ink is what
    # slow_ink_fuzzer hunts.
    raw_ink_fuzzer) echo -max_len=1024 ;;
    # Patterns repeated into up to 4,096 points.
    slow_ink_fuzzer) echo -max_len=4096 ;;
    # At most 48 strokes of 8 points.
    line_segmenter_fuzzer) echo -max_len=2048 ;;
  esac
  local dict
  dict=$(find fuzz -type f -name "$1.dict" | head -n 1)
  if [ -n "$dict" ]; then echo "-dict=$dict"; fi
}
