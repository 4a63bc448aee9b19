# SPDX-License-Identifier: Apache-2.0
# Sourced by scripts/fuzz.sh and scripts/ci/40-fuzz.sh: the libFuzzer flags
# every run of a target takes, so that exploration and the CI job fuzz the
# same inputs.
fuzz_target_flags() {
  case "$1" in
    # Raw ink stays below 768 bytes (some 150 records, still past the
    # 100-stroke tables): the merge rounds grow faster than the ink, and
    # slow ink is what slow_ink_fuzzer hunts.
    raw_ink_fuzzer) echo -max_len=768 ;;
    # Patterns repeated into up to 4,096 points.
    slow_ink_fuzzer) echo -max_len=4096 ;;
    # At most 48 strokes of 8 points, in a band of a line's height.
    line_segmenter_fuzzer) echo -max_len=2048 ;;
  esac
  local dict
  dict=$(find fuzz -type f -name "$1.dict" | head -n 1)
  if [ -n "$dict" ]; then echo "-dict=$dict"; fi
}
