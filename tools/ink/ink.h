/* SPDX-License-Identifier: Apache-2.0 */
// The ink model the tool reads every format into, and the step that turns it
// into the library's zPOINT records.
//
// Readers keep coordinates as the file gives them (decimal, negative, large);
// only `toPoints` and `fitInk` decide what reaches the library, so out-of-range
// ink is refused or transformed explicitly, never clipped on the way.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vardelo.h"

namespace vardelo::ink {

// Files larger than this are refused before parsing: a line of ink is a few
// kilobytes, and the limit bounds the memory a hostile file can make us take.
inline constexpr std::size_t kMaxFileBytes = 16u * 1024u * 1024u;

// Lines with more strokes are refused: a real line has a few hundred. The
// merge rounds cost at most about the square of the stroke count, and the
// worst hostile ink known takes about a second at this limit (0.1 s at
// 4,096), so a file cannot stall the tool for longer.
inline constexpr std::size_t kMaxStrokes = 16384;
// And with more points: the line library takes no more (its work per point
// is small, but a host must not be made to hold any number of them).
inline constexpr std::size_t kMaxPoints = 1048576;

// The coordinate range the library is made for.
inline constexpr double kCoordinateMax = 2037.0;

struct Point {
  double x = 0;
  double y = 0;
};

struct Stroke {
  std::vector<Point> points;
  // Where the stroke was read, for messages: `trace "t3" (line 12)`,
  // `/strokes/3`, `line 40`, `record 17`.
  std::string place;
};

// The character of ink that the truth leaves out of scoring: UNIPEN ink in
// no segment of the level read (a word nobody segmented, a character of
// another quality than asked for).
inline constexpr std::size_t kLeftOut = static_cast<std::size_t>(-1);

// Ground truth: which character every stroke belongs to, and every point
// where the truth cuts inside strokes (UNIPEN point delineations). A
// character may hold any strokes, not only a run of consecutive ones.
// Characters are numbered in the order of their first point, every number
// from 0 to size() - 1 is used, and every stroke (point) has one character
// or, in UNIPEN truth only, kLeftOut.
struct Truth {
  // Per character: its label, "" when the file names none.
  std::vector<std::string> labels;
  // Per character: its quality label as the file writes it (UNIPEN: OK,
  // BAD, ?), "" when it gives none. Empty when no character has one.
  std::vector<std::string> qualities;
  // Per stroke: its character; for a stroke the truth cuts, the character
  // of its first point.
  std::vector<std::size_t> strokeCharacter;
  // Per point of the ink, in writing order: its character. Empty unless the
  // truth cuts inside a stroke, or leaves part of a stroke out; such truth
  // can only be scored by points.
  std::vector<std::size_t> pointCharacter;

  [[nodiscard]] std::size_t size() const { return labels.size(); }
  [[nodiscard]] bool cutsStrokes() const { return !pointCharacter.empty(); }
  // The quality of character c, "" when none is written.
  [[nodiscard]] const std::string& quality(std::size_t c) const;
  // Whether some ink is left out of scoring.
  [[nodiscard]] bool leavesOut() const;
  // Per character, its strokes ascending; a stroke the truth cuts is listed
  // under the character of its first point only, a stroke left out nowhere.
  [[nodiscard]] std::vector<std::vector<std::size_t>> strokeSets() const;
  // Whether every character is a run of consecutive whole strokes, so that
  // character starts (the library's answer) can express it.
  [[nodiscard]] bool consecutive() const;
  // Per point: its character (pointCharacter, or spread from the strokes).
  [[nodiscard]] std::vector<std::size_t> pointCharacters(const std::vector<std::size_t>& strokeStarts,
                                                         std::size_t pointCount) const;
  // The truth by whole strokes: every stroke goes to the character of its
  // first point, characters left without a stroke are dropped. Itself when
  // the truth cuts no stroke. What formats without point truth can write.
  [[nodiscard]] Truth wholeStrokes() const;
  // The first point of each character, ascending.
  [[nodiscard]] std::vector<std::size_t> firstPoints(const std::vector<std::size_t>& strokeStarts) const;
};

// A unit of truth in a file that holds many: a UNIPEN segment of the level
// asked for as units (a WORD, a LINE), scored as a line of its own.
struct Unit {
  std::string name;                 // ".SEGMENT WORD (line 40)", for messages
  std::string label;                // "" when the file names none
  std::string quality;              // as the file writes it, "" when none
  std::vector<std::size_t> points;  // the unit's points of the ink, ascending
};

struct Ink {
  std::string source;  // the file name as given, "-" for standard input
  std::vector<Stroke> strokes;
  // Absent when the file has no ground truth.
  std::optional<Truth> truth;
  // Points after the last stroke end in formats that carry end flags; the
  // library ignores them, so the readers drop them and say how many.
  std::size_t droppedTail = 0;
  // UNIPEN with ReadOptions::unit: the units, in file order; a unit's ink
  // and truth come from unitInk.
  std::vector<Unit> units;

  [[nodiscard]] std::size_t pointCount() const;
  // Index of the first point of each stroke.
  [[nodiscard]] std::vector<std::size_t> strokeStarts() const;
};

// The ink of one unit as a line of its own: its points, a stroke piece for
// every run of them within one stroke, and the truth's characters on them
// renumbered (no truth when none of its points is in a character).
Ink unitInk(const Ink& ink, const Unit& unit);

// A value per stroke spread to every point of the stroke.
std::vector<std::size_t> spreadToPoints(const std::vector<std::size_t>& perStroke,
                                        const std::vector<std::size_t>& strokeStarts, std::size_t pointCount);

// A one-line message that already names the file and the place.
class InkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Format { Auto, InkML, Json, Unipen, Zpt };

// "inkml", "json", "unipen", "zpt" or "auto"; nullopt for anything else.
std::optional<Format> formatFromName(std::string_view name);
const char* formatName(Format format);
// From the file extension, else from the first bytes.
Format detectFormat(const std::string& path, std::string_view bytes);

struct ReadOptions {
  // UNIPEN: the .SEGMENT level whose segments are the truth characters
  // (CHARACTER or CHAR, WORD, LINE ..., any case). Empty is CHARACTER, and
  // a file without segments at that level has no truth; a level given by
  // name must have segments. Ink in no segment of the level is read and
  // left out of scoring.
  std::string level;
  // UNIPEN: a level (WORD, LINE ...) whose segments are units of truth,
  // each scored as a line of its own (Ink::units); empty: the file is one
  // line. Must have segments.
  std::string unit;
  // UNIPEN: the quality labels (OK, BAD, ?; any case) of the segments read
  // as characters; the others' ink is left out of scoring. Empty: all.
  // Refused for the other formats, which label no quality.
  std::vector<std::string> qualities;
};

// Parses bytes already in memory. Throws InkError, which names the file,
// for every failure, running out of memory included.
Ink parseInk(std::string_view bytes, Format format, const std::string& source,
             const ReadOptions& options = {});
// Reads a file ("-" is standard input) of at most `maxBytes` and parses it.
// A named file must be a regular file: a FIFO, device or socket is refused
// rather than waited on (standard input may be any of them).
Ink readInkFile(const std::string& path, Format format, std::size_t maxBytes = kMaxFileBytes,
                const ReadOptions& options = {});

// The coordinates a segmenter takes: the core's rules are made for 0..2037,
// while the line segmenter reads only differences and takes any int16.
enum class Range { Core, Int16 };

// The library's records for the ink: one '@' at the end of every stroke.
// Throws InkError naming the stroke, the point and the value when a
// coordinate is not a whole number in `range`.
std::vector<zPOINT> toPoints(const Ink& ink, Range range = Range::Core);

struct FitReport {
  bool changed = false;
  double scale = 1.0;
  double offsetX = 0.0;  // added before scaling
  double offsetY = 0.0;
  [[nodiscard]] std::string describe() const;
};

// Brings ink into 0..2037 when it is not there already: translates its box
// to the origin, then scales uniformly (down when the larger side exceeds
// 2037; to a larger side of 2037 when coordinates are decimal, so that
// rounding keeps the shape) and rounds to whole numbers. Ink already in
// range with whole coordinates is left untouched. Throws InkError when the
// larger side is so small (below about 2e-305) that the scale would not be
// a finite double.
FitReport fitInk(Ink& ink);

// --- per-format readers (each in its own file) ---
Ink readInkml(std::string_view bytes, const std::string& source);
Ink readJson(std::string_view bytes, const std::string& source);
Ink readUnipen(std::string_view bytes, const std::string& source, const ReadOptions& options = {});
Ink readZpt(std::string_view bytes, const std::string& source);

// Helpers the readers share.
namespace detail {
// "line:column" of a byte offset.
std::string lineColumn(std::string_view bytes, std::size_t offset);
// The same for many offsets into one text, without rescanning it each time.
class LineIndex {
 public:
  explicit LineIndex(std::string_view bytes);
  [[nodiscard]] std::string lineColumn(std::size_t offset) const;

 private:
  std::vector<std::size_t> lineStarts_;
  std::size_t size_;
};
[[noreturn]] void fail(const std::string& source, const std::string& place, const std::string& message);
// Truth from the strokes each character covers (`sets[c]`, any order).
// Every stroke must belong to exactly one character. `names[c]` names set c
// in messages; `labels[c]` is its label. Characters are renumbered by their
// first stroke.
Truth truthFromStrokeSets(const Ink& ink, const std::vector<std::vector<std::size_t>>& sets,
                          const std::vector<std::string>& labels, const std::vector<std::string>& names);
// Truth from the character of every stroke (numbers need not be in order,
// but every number below labels.size() must be used). `place` names the
// list in messages.
Truth truthFromStrokeOwners(const Ink& ink, const std::vector<std::size_t>& owner,
                            const std::vector<std::string>& labels, const std::string& place);
// Truth from the character of every point, in writing order; a stroke whose
// points all share a character makes stroke truth, else the truth cuts it.
// `kNoCharacter` marks a point no character holds, an error naming it
// unless `leaveOut`, where it is left out of scoring. `qualities` is per
// character, or empty.
inline constexpr std::size_t kNoCharacter = kLeftOut;
Truth truthFromPointOwners(const Ink& ink, const std::vector<std::size_t>& owner,
                           const std::vector<std::string>& labels, const std::vector<std::string>& names,
                           bool leaveOut = false, const std::vector<std::string>& qualities = {});
// Checks point-index truth (JSON char_starts) against the ink and makes it
// stroke truth.
Truth truthFromStarts(const Ink& ink, const std::vector<std::size_t>& starts,
                      const std::vector<std::string>& labels, const std::string& place);
// Checks that the ink has strokes and finite coordinates.
void checkInk(const Ink& ink);
}  // namespace detail

}  // namespace vardelo::ink
