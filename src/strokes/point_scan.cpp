// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

#include "strokes/strokes.h"

namespace vardelo::detail {

namespace {
constexpr unsigned char kStrokeEnd = '@';

// The '@'s among the first `end` points.
int countStrokeEnds(const zPOINT* points, int end) {
  int strokes = 0;
  int p = 0;
#if defined(__SSE2__)
  // Sixteen points are five 16-byte blocks, with the flag of point k at
  // byte 5k + 4. Each block is compared with '@' at once and the matches at
  // flag places are added up bytewise; the byte sums are gathered before
  // they could reach 256.
  alignas(16) static constexpr unsigned char kFlagPlaces[80] = {
      0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0,
      0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0,
      1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static_assert(sizeof(zPOINT) == 5);
  const auto* bytes = reinterpret_cast<const unsigned char*>(points);
  const __m128i strokeEnd = _mm_set1_epi8(static_cast<char>(kStrokeEnd));
  __m128i places[5];
  for (int b = 0; b < 5; ++b)
    places[b] = _mm_load_si128(reinterpret_cast<const __m128i*>(kFlagPlaces + 16 * b));
  while (end - p >= 16) {
    // At most one match per byte and block, so 255 rounds cannot overflow.
    const int rounds = std::min((end - p) / 16, 255);
    __m128i sums = _mm_setzero_si128();
    for (int r = 0; r < rounds; ++r, p += 16) {
      const unsigned char* block = bytes + 5 * static_cast<std::size_t>(p);
      for (int b = 0; b < 5; ++b) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * b));
        sums = _mm_add_epi8(sums, _mm_and_si128(_mm_cmpeq_epi8(v, strokeEnd), places[b]));
      }
    }
    const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
    strokes += _mm_cvtsi128_si32(total) + _mm_extract_epi16(total, 4);
  }
#endif
  for (; p < end; ++p) strokes += points[p].flag == kStrokeEnd ? 1 : 0;
  return strokes;
}

}  // namespace

InkExtent measureInk(const zPOINT* points, int count) {
  InkExtent ink;
  ink.points = points;
  if (points == nullptr || count <= 0) return ink;
  // The last '@' first, from the end: usually the last point. Then the '@'s
  // up to it are counted without a branch per point.
  int end = count;
  while (end > 0 && points[end - 1].flag != kStrokeEnd) --end;
  ink.count = end;
  ink.strokeCount = countStrokeEnds(points, end);
  return ink;
}

// Reads points 0 .. count-1; the pipeline passes the count of measureInk,
// which ends at the last '@'. A stroke's length is stored when its '@' is
// reached, so segments after the last '@' add to no entry even when they are
// read, and the length table is never indexed past the stroke count.
void scanPoints(WorkingSet& ws, const zPOINT* points, int count) {
  if (count <= 0) return;
  double currentLength = 0.0;
  std::int32_t firstX = points[0].x;
  std::int32_t firstY = points[0].y;
  std::uint32_t strokeStart = 0;

  for (int p = 0; p < count; ++p) {
    const zPOINT& point = points[p];
    if (p >= 1 && points[p - 1].flag != kStrokeEnd) {
      const std::int64_t dx = std::int64_t{point.x} - points[p - 1].x;
      const std::int64_t dy = std::int64_t{point.y} - points[p - 1].y;
      const double segment = std::sqrt(static_cast<double>(dx * dx + dy * dy));
      currentLength += segment;
    }
    if (point.flag != kStrokeEnd) continue;

    // The same sums in the same order as adding each segment to the entry.
    ws.strokeLength[ws.strokeCount] = currentLength;
    ++ws.strokeCount;
    const std::int32_t x = point.x;
    const std::int32_t y = point.y;
    ws.sumDx += std::abs(x - firstX);
    ws.sumDy += std::abs(y - firstY);
    if (currentLength > static_cast<double>(ws.maxStrokeLength)) {
      ws.maxStrokeLength = static_cast<std::int64_t>(currentLength);
    }
    currentLength = 0.0;

    const std::int32_t minX = x < firstX ? x : firstX;
    const std::int32_t maxX = x < firstX ? firstX : x;
    const std::int32_t minY = y < firstY ? y : firstY;
    const std::int32_t maxY = y < firstY ? firstY : y;

    // Only the group opened last is compared; touching boxes join it.
    bool opensGroup = ws.lastGroup < 0;
    if (!opensGroup) {
      const zBOX& last = ws.groups[ws.lastGroup];
      opensGroup = maxX < std::int32_t{last.left} || minX > std::int32_t{last.right} ||
                   maxY < std::int32_t{last.top} || minY > std::int32_t{last.bottom};
    }
    if (opensGroup) {
      ++ws.lastGroup;
      ws.groups[ws.lastGroup].start = strokeStart;
    }

    // The box covers stroke endpoints only; interior points never widen it.
    zBOX& group = ws.groups[ws.lastGroup];
    if (minY <= std::int32_t{group.top}) group.top = static_cast<std::uint16_t>(minY);
    if (maxY >= std::int32_t{group.bottom}) group.bottom = static_cast<std::uint16_t>(maxY);
    if (minX <= std::int32_t{group.left}) group.left = static_cast<std::uint16_t>(minX);
    if (maxX >= std::int32_t{group.right}) group.right = static_cast<std::uint16_t>(maxX);

    if (p < count - 1) {
      firstX = points[p + 1].x;
      firstY = points[p + 1].y;
      strokeStart = static_cast<std::uint32_t>(p + 1);
    }
  }
}

}  // namespace vardelo::detail
