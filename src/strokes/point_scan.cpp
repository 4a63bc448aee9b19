#include <cmath>
#include <cstdlib>

#include "working_set.h"

namespace vardelo::detail {

namespace {
constexpr unsigned char kStrokeEnd = '@';
}

InkExtent measureInk(const zPOINT* points, int count) {
  InkExtent ink;
  ink.points = points;
  if (points == nullptr || count <= 0) return ink;
  // The last '@' first, from the end: usually the last point. Then the '@'s
  // up to it are counted without a branch per point.
  int end = count;
  while (end > 0 && points[end - 1].flag != kStrokeEnd) --end;
  int strokes = 0;
  for (int p = 0; p < end; ++p) strokes += points[p].flag == kStrokeEnd ? 1 : 0;
  ink.count = end;
  ink.strokeCount = strokes;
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
