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

// A character of the ground truth: it begins at point `start` and runs up to
// the next character's start.
struct TruthCharacter {
  std::size_t start = 0;
  std::string label;
};

struct Ink {
  std::string source;  // the file name as given, "-" for standard input
  std::vector<Stroke> strokes;
  // Ascending, distinct starts, the first being 0; absent when the file has
  // no ground truth.
  std::optional<std::vector<TruthCharacter>> truth;
  // Points after the last stroke end in formats that carry end flags; the
  // library ignores them, so the readers drop them and say how many.
  std::size_t droppedTail = 0;

  [[nodiscard]] std::size_t pointCount() const;
  // Index of the first point of each stroke.
  [[nodiscard]] std::vector<std::size_t> strokeStarts() const;
};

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

// Parses bytes already in memory. Throws InkError.
Ink parseInk(std::string_view bytes, Format format, const std::string& source);
// Reads a file ("-" is standard input) of at most `maxBytes` and parses it.
Ink readInkFile(const std::string& path, Format format, std::size_t maxBytes = kMaxFileBytes);

// The library's records for the ink: one '@' at the end of every stroke.
// Throws InkError naming the stroke, the point and the value when a
// coordinate is not a whole number in 0..2037.
std::vector<zPOINT> toPoints(const Ink& ink);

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
// range with whole coordinates is left untouched.
FitReport fitInk(Ink& ink);

// --- per-format readers (each in its own file) ---
Ink readInkml(std::string_view bytes, const std::string& source);
Ink readJson(std::string_view bytes, const std::string& source);
Ink readUnipen(std::string_view bytes, const std::string& source);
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
// Truth from the strokes each character covers. Every stroke must belong to
// exactly one character and each character must be a run of consecutive
// strokes, since the library can only answer with stroke-aligned starts.
// `names[i]` names character i in messages.
std::vector<TruthCharacter> truthFromStrokeSets(const Ink& ink,
                                                const std::vector<std::vector<std::size_t>>& sets,
                                                const std::vector<std::string>& labels,
                                                const std::vector<std::string>& names);
// Checks point-index truth (JSON char_starts) against the ink.
void checkTruthStarts(const Ink& ink, const std::vector<TruthCharacter>& truth, const std::string& place);
// Checks that the ink has strokes and finite coordinates.
void checkInk(const Ink& ink);
}  // namespace detail

}  // namespace vardelo::ink
