/* SPDX-License-Identifier: Apache-2.0 */
/**
 * @file vardelo_line.hpp
 * C++ forms over the C calls of vardelo_line.h: segmentLine returns the line
 * segmenter's cut as vectors. Everything here is inline, so a host links
 * only libvardelo_line, as a C host does. It throws, so it needs a build
 * with exceptions.
 */
#ifndef VARDELO_LINE_HPP
#define VARDELO_LINE_HPP

#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

#include "vardelo_line.h"

/** The line segmenter's C++ forms. */
namespace vardelo::line {

/**
 * An options object that frees itself; set() takes a parameter by name or
 * number and throws std::invalid_argument for an unknown one or a value out
 * of its bounds.
 */
class Options {
 public:
  Options() : options_(VardeloLineOptionsCreate()) {
    if (options_ == nullptr) throw std::bad_alloc();
  }
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;
  ~Options() { VardeloLineOptionsFree(options_); }

  /**
   * Sets a parameter by number.
   * @param parameter its number (VardeloLineParameter)
   * @param value within its bounds
   * @return this object, to set another
   */
  Options& set(int parameter, double value) {
    if (VardeloLineOptionsSet(options_, parameter, value) != 0)
      throw std::invalid_argument("vardelo_line: no such parameter, or a value out of its bounds");
    return *this;
  }
  /**
   * Sets a parameter by name.
   * @param name as VardeloLineParameterName gives it
   * @param value within its bounds
   * @return this object, to set another
   */
  Options& set(const char* name, double value) { return set(VardeloLineParameterNumber(name), value); }
  /**
   * Reads a parameter.
   * @param parameter its number
   * @return its value
   */
  [[nodiscard]] double get(int parameter) const {
    double value = 0.0;
    if (VardeloLineOptionsGet(options_, parameter, &value) != 0)
      throw std::invalid_argument("vardelo_line: no such parameter");
    return value;
  }
  /**
   * The C object, for the calls of vardelo_line.h.
   * @return the options, owned by this object
   */
  [[nodiscard]] const VardeloLineOptions* get() const { return options_; }

 private:
  VardeloLineOptions* options_;
};

/** One character: its strokes in writing order and the box of their points. */
struct Character {
  int firstPoint = 0;       /**< index of the first point of its first stroke */
  std::vector<int> strokes; /**< its strokes, by number in writing order */
  int left = 0;             /**< smallest x of its points */
  int right = 0;            /**< largest x of its points */
  int top = 0;              /**< smallest y of its points */
  int bottom = 0;           /**< largest y of its points */
};

/** A line's cut; every stroke belongs to exactly one character. */
struct Segmentation {
  std::vector<int> strokeCharacter;  /**< the character of each stroke, in writing order */
  std::vector<Character> characters; /**< in the order VardeloLineSplit gives their starts */
};

/**
 * Segments a line with the line segmenter (VardeloLineAssignWith). Inline
 * over the C calls, so the shared library exports nothing of C++.
 * @param points the ink, `count` records
 * @param count the number of records
 * @param options the parameters, or nullptr for the defaults
 * @param recognizer a recogniser, or nullptr for geometry alone
 * @return every stroke's character and each character's strokes and box
 * @throws std::invalid_argument for bad arguments
 * @throws std::length_error for ink beyond VARDELO_LINE_MAX_STROKES or VARDELO_LINE_MAX_POINTS
 * @throws std::bad_alloc when memory runs out
 */
inline Segmentation segmentLine(const zPOINT* points, int count, const VardeloLineOptions* options = nullptr,
                                const VardeloLineRecognizer* recognizer = nullptr) {
  // A stroke ends at each '@', so the room is known without asking the
  // library twice, which would run the segmentation and recogniser again.
  int strokes = 0;
  for (int p = 0; points != nullptr && p < count; ++p) strokes += points[p].flag == '@';
  Segmentation result;
  result.strokeCharacter.resize(static_cast<std::size_t>(strokes));
  int characters = 0;
  const int assigned = VardeloLineAssignWith(points, count, options, recognizer,
                                             result.strokeCharacter.data(), strokes, &characters);
  if (assigned == VARDELO_LINE_INVALID) throw std::invalid_argument("vardelo_line: bad ink arguments");
  if (assigned == VARDELO_LINE_TOO_LARGE) throw std::length_error("vardelo_line: ink beyond the limits");
  if (assigned < 0) throw std::bad_alloc();
  if (assigned != strokes) throw std::logic_error("vardelo_line: the library counted other strokes");
  result.characters.resize(static_cast<std::size_t>(characters));
  std::vector<bool> seen(static_cast<std::size_t>(characters), false);
  int stroke = 0;
  bool open = false;
  for (int p = 0; p < count && stroke < strokes; ++p) {
    Character& c =
        result.characters[static_cast<std::size_t>(result.strokeCharacter[static_cast<std::size_t>(stroke)])];
    const std::size_t index =
        static_cast<std::size_t>(result.strokeCharacter[static_cast<std::size_t>(stroke)]);
    if (!open) {
      if (!seen[index]) {
        seen[index] = true;
        c.firstPoint = p;
        c.left = c.right = points[p].x;
        c.top = c.bottom = points[p].y;
      }
      c.strokes.push_back(stroke);
      open = true;
    }
    if (points[p].x < c.left) c.left = points[p].x;
    if (points[p].x > c.right) c.right = points[p].x;
    if (points[p].y < c.top) c.top = points[p].y;
    if (points[p].y > c.bottom) c.bottom = points[p].y;
    if (points[p].flag == '@') {
      ++stroke;
      open = false;
    }
  }
  return result;
}

/**
 * The core's cut at `sensitivity` for this call only (VardeloCoreSplit):
 * every character's first point, never cut short.
 * @param points the ink, `count` records
 * @param count the number of records
 * @param sensitivity 0 .. 100; higher values cut fewer characters
 * @return the start of each character; at least one entry, the first 0
 * @throws std::invalid_argument for bad arguments or a sensitivity outside 0 .. 100
 * @throws std::length_error for ink beyond VARDELO_LINE_MAX_STROKES or VARDELO_LINE_MAX_POINTS
 * @throws std::bad_alloc when memory runs out
 */
inline std::vector<int> coreSplit(const zPOINT* points, int count, int sensitivity = 50) {
  // No answer has more characters than strokes, so one call suffices.
  int strokes = 0;
  for (int p = 0; points != nullptr && p < count; ++p) strokes += points[p].flag == '@';
  std::vector<int> starts(static_cast<std::size_t>(strokes > 0 ? strokes : 1));
  const int n = VardeloCoreSplit(points, count, sensitivity, starts.data(), static_cast<int>(starts.size()));
  if (n == VARDELO_LINE_INVALID)
    throw std::invalid_argument("vardelo_line: bad ink arguments or sensitivity");
  if (n == VARDELO_LINE_TOO_LARGE) throw std::length_error("vardelo_line: ink beyond the limits");
  if (n < 0) throw std::bad_alloc();
  if (static_cast<std::size_t>(n) > starts.size())
    throw std::logic_error("vardelo_line: more characters than strokes");
  starts.resize(static_cast<std::size_t>(n));
  return starts;
}

} /* namespace vardelo::line */

#endif /* VARDELO_LINE_HPP */
