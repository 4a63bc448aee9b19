// SPDX-License-Identifier: Apache-2.0
// Raw records as a host dumps them: 5 bytes per zPOINT, x and y signed 16-bit
// little-endian, then the flag byte; '@' ends a stroke.
#include "ink.h"

namespace vardelo::ink {

// Makes one pass: points gather in `stroke`, which joins the ink only when a record's flag is '@'.
// Empty input passes the size check, as 0 is a multiple of 5, and then fails after the loop for
// want of a stroke.
Ink readZpt(std::string_view bytes, const std::string& source) {
  constexpr std::size_t kRecord = 5;
  if (bytes.size() % kRecord != 0) {
    // With 12 bytes, `whole` is 2, so the message names record 2 at byte 10, the first incomplete
    // one.
    const std::size_t whole = bytes.size() / kRecord;
    detail::fail(
        source, "record " + std::to_string(whole) + " (byte " + std::to_string(whole * kRecord) + ")",
        "truncated: " + std::to_string(bytes.size()) + " bytes is not a whole number of 5-byte records");
  }
  Ink ink;
  ink.source = source;
  Stroke stroke;
  const std::size_t count = bytes.size() / kRecord;
  for (std::size_t i = 0; i < count; ++i) {
    const auto* record = reinterpret_cast<const unsigned char*>(bytes.data() + i * kRecord);
    // Joined unsigned, then read as signed: bytes FE FF give 0xFFFE, which is -2.
    const auto x = static_cast<std::int16_t>(static_cast<std::uint16_t>(record[0] | (record[1] << 8)));
    const auto y = static_cast<std::int16_t>(static_cast<std::uint16_t>(record[2] | (record[3] << 8)));
    if (stroke.points.empty()) {
      stroke.place = "record " + std::to_string(i) + " (stroke " + std::to_string(ink.strokes.size()) + ")";
    }
    stroke.points.push_back(Point{static_cast<double>(x), static_cast<double>(y)});
    if (record[4] == '@') {
      ink.strokes.push_back(std::move(stroke));
      // The next record sets `place` only if it finds no points here.
      stroke = Stroke{};
    }
  }
  ink.droppedTail = stroke.points.size();
  if (ink.strokes.empty()) detail::fail(source, "", "no stroke ends with '@'");
  return ink;
}

}  // namespace vardelo::ink
