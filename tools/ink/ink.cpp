// SPDX-License-Identifier: Apache-2.0
#include "ink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <sstream>

#include "point_box.h"

namespace vardelo::ink {

std::size_t Ink::pointCount() const {
  std::size_t count = 0;
  for (const Stroke& stroke : strokes) count += stroke.points.size();
  return count;
}

// Running sum of the point counts: strokes of 3, 2 and 4 points give {0, 3, 5}. The starts rise
// strictly as long as no stroke is empty, which checkInk() enforces, and truthFromStarts()
// searches them by bisection.
std::vector<std::size_t> Ink::strokeStarts() const {
  std::vector<std::size_t> starts;
  starts.reserve(strokes.size());
  std::size_t next = 0;
  for (const Stroke& stroke : strokes) {
    starts.push_back(next);
    next += stroke.points.size();
  }
  return starts;
}

// Returns a reference, so a character without a quality gets one shared static empty string that
// outlives the call. The qualities may be empty as a whole, which is why the index is checked
// against their own length.
const std::string& Truth::quality(std::size_t c) const {
  static const std::string none;
  return c < qualities.size() ? qualities[c] : none;
}

bool Truth::leavesOut() const {
  // Where the truth cuts strokes, the per-stroke list knows only the owner of a stroke's first
  // point and would miss left-out points further along, so the points are asked instead.
  const std::vector<std::size_t>& owners = cutsStrokes() ? pointCharacter : strokeCharacter;
  return std::find(owners.begin(), owners.end(), kLeftOut) != owners.end();
}

// Strokes are visited in writing order, so each set ascends: {0, 1, 0} gives {0, 2} and {1}. A
// left-out stroke is in no set, and a character that begins inside a stroke and owns no stroke's
// first point keeps an empty set.
std::vector<std::vector<std::size_t>> Truth::strokeSets() const {
  std::vector<std::vector<std::size_t>> sets(size());
  for (std::size_t s = 0; s < strokeCharacter.size(); ++s) {
    if (strokeCharacter[s] != kLeftOut) sets[strokeCharacter[s]].push_back(s);
  }
  return sets;
}

// {0, 0, 1, 2} passes; {0, 1, 0} fails at its last stroke, where the number falls. Truth by points
// or with left-out ink is refused before the numbers are compared.
bool Truth::consecutive() const {
  if (cutsStrokes() || leavesOut()) return false;
  // Numbered by first stroke, a run of consecutive strokes per character
  // means the numbers never fall and never skip.
  for (std::size_t s = 1; s < strokeCharacter.size(); ++s) {
    if (strokeCharacter[s] != strokeCharacter[s - 1] && strokeCharacter[s] != strokeCharacter[s - 1] + 1)
      return false;
  }
  return true;
}

std::vector<std::size_t> Truth::pointCharacters(const std::vector<std::size_t>& strokeStarts,
                                                std::size_t pointCount) const {
  // Point owners are returned as they are; otherwise each stroke's owner is repeated over its
  // points, so callers can compare by points whichever way the truth is held.
  if (cutsStrokes()) return pointCharacter;
  return spreadToPoints(strokeCharacter, strokeStarts, pointCount);
}

// Builds an ink of its own from the points of one unit, with the part of the truth that falls on
// them. The unit's points must ascend and exist in the ink: the stroke cursor only moves forward
// and the indices are not checked.
Ink unitInk(const Ink& ink, const Unit& unit) {
  Ink out;
  out.source = ink.source + ": " + unit.name;
  const std::vector<std::size_t> starts = ink.strokeStarts();
  // Empty when the ink has no truth. Each point is then marked as left out below, no label is
  // collected, and the result has no truth either.
  const std::vector<std::size_t> owners =
      ink.truth ? ink.truth->pointCharacters(starts, ink.pointCount()) : std::vector<std::size_t>();
  std::vector<std::size_t> owner;
  owner.reserve(unit.points.size());
  std::size_t stroke = 0;
  std::size_t previous = 0;
  for (std::size_t i = 0; i < unit.points.size(); ++i) {
    const std::size_t p = unit.points[i];
    while (stroke + 1 < starts.size() && starts[stroke + 1] <= p) ++stroke;
    // A new piece where the unit enters another stroke or skips points of
    // this one: the ink between belongs to another unit.
    if (i == 0 || p != previous + 1 || p == starts[stroke]) {
      // With strokes starting at 0 and 4, points {1, 2, 4, 5} make two pieces although 4 follows 5
      // - 1 without a gap in the second: the test on the stroke's start separates 4 from an
      // adjacent 3. Points {0, 1, 3} make two pieces of one stroke, both keeping its place for
      // messages.
      out.strokes.push_back(Stroke{{}, ink.strokes[stroke].place});
    }
    out.strokes.back().points.push_back(ink.strokes[stroke].points[p - starts[stroke]]);
    owner.push_back(owners.empty() ? kLeftOut : owners[p]);
    previous = p;
  }
  std::vector<std::string> labels;
  std::vector<std::string> qualities;
  // Maps a character of the whole ink to its number in the unit, kLeftOut until it is first met.
  // Without truth it has no entries, and the loop below never indexes it.
  std::vector<std::size_t> number(ink.truth ? ink.truth->size() : 0, kLeftOut);
  for (std::size_t& c : owner) {
    if (c == kLeftOut) continue;
    // First meeting: the character takes the next free number and brings its label and quality
    // along, so the three lists stay parallel. Characters outside the unit are dropped.
    if (number[c] == kLeftOut) {
      number[c] = labels.size();
      labels.push_back(ink.truth->labels[c]);
      qualities.push_back(ink.truth->quality(c));
    }
    c = number[c];
  }
  if (!labels.empty()) {
    // Qualities that are all blank are stored as no qualities, the same state as an ink that was
    // read without them.
    if (std::all_of(qualities.begin(), qualities.end(), [](const std::string& q) { return q.empty(); }))
      qualities.clear();
    // The labels serve as names in error messages too. Points of no character are allowed here,
    // and whether the truth cuts strokes is worked out afresh, since the pieces may end where the
    // original stroke was cut.
    out.truth = detail::truthFromPointOwners(out, owner, labels, labels, true, qualities);
  }
  return out;
}

// perStroke {0, 1} with starts {0, 3} and 5 points gives {0, 0, 0, 1, 1}. The last stroke runs to
// pointCount, and points of strokes without an entry in perStroke keep 0.
std::vector<std::size_t> spreadToPoints(const std::vector<std::size_t>& perStroke,
                                        const std::vector<std::size_t>& strokeStarts,
                                        std::size_t pointCount) {
  std::vector<std::size_t> out(pointCount, 0);
  for (std::size_t s = 0; s < strokeStarts.size() && s < perStroke.size(); ++s) {
    const std::size_t end = s + 1 < strokeStarts.size() ? strokeStarts[s + 1] : pointCount;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(strokeStarts[s]),
              out.begin() + static_cast<std::ptrdiff_t>(end), perStroke[s]);
  }
  return out;
}

// Reduces point truth to one owner per stroke, for formats that can't hold a cut inside a stroke.
// A character that owns no stroke's first point disappears with its label, and the rest are
// renumbered to close the gap: {0, 2} becomes {0, 1}.
Truth Truth::wholeStrokes() const {
  if (!cutsStrokes()) return *this;
  Truth whole;
  whole.strokeCharacter = strokeCharacter;
  std::vector<std::size_t> number(size(), detail::kNoCharacter);
  for (std::size_t& c : whole.strokeCharacter) {
    if (c == kLeftOut) continue;
    if (number[c] == detail::kNoCharacter) {
      number[c] = whole.labels.size();
      whole.labels.push_back(labels[c]);
      // Qualities are either absent or one per character, so an index valid for the labels is
      // valid here.
      if (!qualities.empty()) whole.qualities.push_back(qualities[c]);
    }
    c = number[c];
  }
  return whole;
}

// Relies on characters being numbered by first appearance: the next new character is the one whose
// number equals the count found so far. Strokes {0, 1, 0, 2} starting at 0, 3, 6 and 9 give {0, 3,
// 9}; the late stroke at 6 adds nothing.
std::vector<std::size_t> Truth::firstPoints(const std::vector<std::size_t>& strokeStarts) const {
  std::vector<std::size_t> first;
  first.reserve(size());
  if (cutsStrokes()) {
    for (std::size_t p = 0; p < pointCharacter.size(); ++p) {
      if (pointCharacter[p] == first.size()) first.push_back(p);
    }
    return first;
  }
  for (std::size_t s = 0; s < strokeCharacter.size(); ++s) {
    if (strokeCharacter[s] == first.size()) first.push_back(strokeStarts[s]);
  }
  return first;
}

// Exact, lower-case names only; an unknown one gives nullopt and leaves the error message to the
// caller.
std::optional<Format> formatFromName(std::string_view name) {
  if (name == "auto") return Format::Auto;
  if (name == "inkml") return Format::InkML;
  if (name == "json") return Format::Json;
  if (name == "unipen") return Format::Unipen;
  if (name == "zpt") return Format::Zpt;
  return std::nullopt;
}

const char* formatName(Format format) {
  switch (format) {
    case Format::Auto:
      return "auto";
    case Format::InkML:
      return "inkml";
    case Format::Json:
      return "json";
    case Format::Unipen:
      return "unipen";
    case Format::Zpt:
      return "zpt";
  }
  return "auto";
}

namespace {
bool endsWith(const std::string& text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const char c = text[text.size() - suffix.size() + i];
    // Only the text is lowered, so the suffix must be given in lower case. The cast is needed
    // because tolower is undefined for negative char values, which bytes of UTF-8 names can be.
    if (std::tolower(static_cast<unsigned char>(c)) != suffix[i]) return false;
  }
  return true;
}
}  // namespace

// A known extension decides without a look at the content, so a .json file holding XML goes to the
// JSON reader and fails there. The result is never Format::Auto.
Format detectFormat(const std::string& path, std::string_view bytes) {
  if (endsWith(path, ".inkml") || endsWith(path, ".xml")) return Format::InkML;
  if (endsWith(path, ".json")) return Format::Json;
  if (endsWith(path, ".unp") || endsWith(path, ".pen") || endsWith(path, ".unipen")) return Format::Unipen;
  if (endsWith(path, ".zpt")) return Format::Zpt;
  // Standard input or an unknown extension: the first non-blank byte tells
  // the text formats apart. Anything else is taken as raw records only from
  // standard input: a file named README.md is no ink.
  std::size_t i = 0;
  // A UTF-8 byte order mark would otherwise hide the first meaningful character.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
    ++i;
  if (i < bytes.size()) {
    if (bytes[i] == '<') return Format::InkML;
    if (bytes[i] == '{') return Format::Json;
    if (bytes[i] == '.') return Format::Unipen;
  }
  if (path != "-") {
    detail::fail(path, "",
                 "not InkML, JSON or UNIPEN by its content, and its name ends in none of .inkml .xml "
                 ".json .unp .pen .unipen .zpt: name the format with --format inkml, json, unipen or zpt");
  }
  return Format::Zpt;
}

// The one way from bytes to a checked ink, whatever the format. For Format::Auto the source
// doubles as the file name, so a source without a known extension is judged by its content.
Ink parseInk(std::string_view bytes, Format format, const std::string& source, const ReadOptions& options) {
  if (bytes.empty()) detail::fail(source, "", "empty file");
  if (format == Format::Auto) format = detectFormat(source, bytes);
  // Options that only the UNIPEN reader receives are refused for other formats, as they would
  // otherwise be dropped silently. This must follow the detection, when the format is settled.
  if (format != Format::Unipen && (!options.qualities.empty() || !options.unit.empty())) {
    detail::fail(source, "",
                 std::string(options.unit.empty() ? "quality labels" : "units of truth") +
                     " are read from UNIPEN files only, and this is " + formatName(format));
  }
  Ink ink;
  try {
    switch (format) {
      case Format::InkML:
        ink = readInkml(bytes, source);
        break;
      case Format::Json:
        ink = readJson(bytes, source);
        break;
      case Format::Unipen:
        ink = readUnipen(bytes, source, options);
        break;
      case Format::Zpt:
      // Auto has been resolved above; the label only completes the switch.
      case Format::Auto:
        ink = readZpt(bytes, source);
        break;
    }
  } catch (const std::bad_alloc&) {
    // Both ways a container can fail to grow are turned into the same kind of error as bad input,
    // so the message names the source.
    detail::fail(source, "", "out of memory while reading");
  } catch (const std::length_error&) {
    detail::fail(source, "", "out of memory while reading");
  }
  // Set before the check, because checkInk() puts the source into its messages.
  ink.source = source;
  detail::checkInk(ink);
  return ink;
}

namespace {
struct FileCloser {
  void operator()(std::FILE* file) const {
    // Standard input belongs to the process and stays open; readInkFile() holds it in the same
    // owner as a file it opened.
    if (file != nullptr && file != stdin) std::fclose(file);
  }
};

// Opens a named file only if it is a regular one. A FIFO would block the
// open, and then the read, until another process writes; devices and sockets
// hold no ink file either. The open does not wait, and the check is made on
// what was opened, so nothing can be swapped in between.
std::FILE* openRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) detail::fail(path, "", std::strerror(errno));
  struct stat info {};
  // errno is kept at once, since the close() below may overwrite it. The descriptor has to be
  // closed before fail(), which throws and has no owner to release it.
  const int error = ::fstat(fd, &info) != 0 ? errno : 0;
  if (error != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    if (error != 0) detail::fail(path, "", std::strerror(error));
    if (S_ISDIR(info.st_mode)) detail::fail(path, "", "is a folder, not an ink file");
    detail::fail(path, "",
                 "is not a regular file (a FIFO, device or socket): give its ink on standard input ('-')");
  }
  // Reads of a regular file never wait, so the flag can stay.
  std::FILE* file = ::fdopen(fd, "rb");
  // On success the stream owns the descriptor and closes it; on failure it is still ours to close.
  if (file == nullptr) {
    const int failure = errno;
    ::close(fd);
    detail::fail(path, "", std::strerror(failure));
  }
  return file;
}
}  // namespace

Ink readInkFile(const std::string& path, Format format, std::size_t maxBytes, const ReadOptions& options) {
  std::unique_ptr<std::FILE, FileCloser> file(path == "-" ? stdin : openRegularFile(path));
  std::string bytes;
  char buffer[65536];
  // Read at most one byte past the limit: enough to know the file is too large.
  while (bytes.size() <= maxBytes) {
    // With a limit of 65536 bytes the first pass asks for 65536 and the second for 1. If that one
    // byte arrives, the size passes the limit and the loop ends.
    const std::size_t want = std::min(sizeof buffer, maxBytes + 1 - bytes.size());
    const std::size_t got = std::fread(buffer, 1, want, file.get());
    bytes.append(buffer, got);
    // fread returns less than asked only at the end or on an error, and ferror tells which.
    // Without that check a failed read would pass as a shorter file.
    if (got < want) {
      if (std::ferror(file.get())) detail::fail(path, "", "read error");
      break;
    }
  }
  // A file of exactly maxBytes is accepted.
  if (bytes.size() > maxBytes) {
    detail::fail(path, "", "file too large (the limit is " + std::to_string(maxBytes) + " bytes)");
  }
  return parseInk(bytes, format, path, options);
}

namespace {
std::string formatValue(double value) {
  std::ostringstream out;
  // The default of 6 digits would print 1234567.5 as 1.23457e+06, hiding the value that the
  // message is about.
  out.precision(10);
  out << value;
  return out.str();
}
}  // namespace

// Converts without changing a coordinate: one that is out of range or fractional is an error, not
// rounded. Either range fits the 16-bit fields, so the casts below lose nothing. Ink that fails
// Range::Core can be passed through fitInk() first.
std::vector<zPOINT> toPoints(const Ink& ink, Range range) {
  const double low = range == Range::Core ? 0.0 : -32768.0;
  const double high = range == Range::Core ? kCoordinateMax : 32767.0;
  const char* outside = range == Range::Core ? " is outside 0..2037" : " is outside -32768..32767";
  std::vector<zPOINT> points;
  points.reserve(ink.pointCount());
  for (const Stroke& stroke : ink.strokes) {
    for (std::size_t k = 0; k < stroke.points.size(); ++k) {
      const Point& p = stroke.points[k];
      for (int axis = 0; axis < 2; ++axis) {
        const double v = axis == 0 ? p.x : p.y;
        const char* name = axis == 0 ? "x" : "y";
        std::string problem;
        // Written as a negation so that NaN, which fails both comparisons, counts as outside.
        if (!(v >= low && v <= high)) {
          problem = outside;
        } else if (v != std::floor(v)) {
          problem = " is not a whole number";
        }
        if (!problem.empty()) {
          detail::fail(
              ink.source, stroke.place + " point " + std::to_string(k),
              std::string(name) + " = " + formatValue(v) + problem + " (use --fit to transform the ink)");
        }
      }
      // The end of a stroke is marked on its last point, so a stroke of one point carries the mark
      // on that point. An empty stroke would leave no trace in the result.
      const bool last = k + 1 == stroke.points.size();
      points.push_back(zPOINT{static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y),
                              static_cast<unsigned char>(last ? '@' : 0)});
    }
  }
  return points;
}

// Translation is named first because the offsets are in the ink's original units, applied before
// the scale.
std::string FitReport::describe() const {
  if (!changed) return "already within 0..2037, unchanged";
  std::ostringstream out;
  out.precision(10);
  out << "translated by (" << offsetX << ", " << offsetY << "), scaled by " << scale << ", rounded";
  return out.str();
}

// Moves the ink to the origin and, where needed, scales it to whole coordinates within 0..2037.
// One factor serves both axes, so the proportions stay apart from rounding. Ink that already fits
// is left where it is, even if it doesn't touch the origin.
FitReport fitInk(Ink& ink) {
  FitReport report;
  vardelo::detail::PointBox<double> bounds = vardelo::detail::PointBox<double>::empty();
  bool outside = false;
  bool fractional = false;
  for (const Stroke& stroke : ink.strokes) {
    for (const Point& p : stroke.points) {
      bounds.add(p.x, p.y);
      if (p.x < 0 || p.y < 0 || p.x > kCoordinateMax || p.y > kCoordinateMax) outside = true;
      if (p.x != std::floor(p.x) || p.y != std::floor(p.y)) fractional = true;
    }
  }
  // Ink without points leaves here too, before the empty box is used.
  if (!outside && !fractional) return report;
  const double minX = bounds.left;
  const double minY = bounds.top;
  const double maxX = bounds.right;
  const double maxY = bounds.bottom;
  // Halves, so that ink spread from -1e308 to 1e308 has a finite side: the
  // halving is exact, and (x/2 - min/2) * (2037 / (side/2)) rounds as
  // (x - min) * (2037 / side) does.
  const double halfSide = std::max(maxX * 0.5 - minX * 0.5, maxY * 0.5 - minY * 0.5);
  double halfScale = 2.0;  // twice the scale, applied to halves
  // Whole-number ink whose larger side fits is only moved: x from -10 to 90 becomes 0 to 100. A
  // side of 4074 has half 2037, so halfScale is 1 and the scale 0.5. Fractional ink is stretched
  // to the full 2037 even when small, as rounding would otherwise flatten its detail; if its
  // points coincide, the scale stays 1 and nothing is divided by zero.
  if (halfSide > kCoordinateMax * 0.5 || (fractional && halfSide > 0)) halfScale = kCoordinateMax / halfSide;
  // A side below some 1e-305 needs a scale past the largest double: inf,
  // and 0 * inf would put NaN into the ink. No real ink is that small.
  if (!std::isfinite(halfScale)) {
    detail::fail(
        ink.source, "",
        "the ink's larger side, " + formatValue(halfSide * 2.0) + ", is too small to scale to 0..2037");
  }
  // The ink is changed only after this point, so the failure above leaves it as it was.
  report.changed = true;
  report.scale = halfScale * 0.5;
  // + 0.0 turns -0 into 0: "translated by (-0, 5)" reads as a mistake.
  report.offsetX = -minX + 0.0;
  report.offsetY = -minY + 0.0;
  // Rounding and clamping leave whole numbers within 0..2037, which is what toPoints() demands for
  // Range::Core.
  for (Stroke& stroke : ink.strokes) {
    for (Point& p : stroke.points) {
      // Clamped because a product can round a hair past the bound.
      p.x = std::clamp(std::round((p.x * 0.5 - minX * 0.5) * halfScale), 0.0, kCoordinateMax);
      p.y = std::clamp(std::round((p.y * 0.5 - minY * 0.5) * halfScale), 0.0, kCoordinateMax);
    }
  }
  return report;
}

namespace detail {

// Scans the whole text on each call; for repeated lookups build one LineIndex and keep it.
std::string lineColumn(std::string_view bytes, std::size_t offset) {
  return LineIndex(bytes).lineColumn(offset);
}

// The first line starts at 0 even in empty text, so a lookup always finds a line. "ab\ncd" gives
// the starts {0, 3}.
LineIndex::LineIndex(std::string_view bytes) : lineStarts_{0}, size_(bytes.size()) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') lineStarts_.push_back(i + 1);
  }
}

std::string LineIndex::lineColumn(std::size_t offset) const {
  // An offset past the end is reported as the position just after the last byte.
  offset = std::min(offset, size_);
  const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  // The number of starts at or before the offset is the line number counted from 1. In "ab\ncd",
  // offset 4 has two such starts and lies 1 past the second, giving "2:2". Columns count bytes,
  // not characters.
  const auto line = static_cast<std::size_t>(after - lineStarts_.begin());
  return std::to_string(line) + ":" + std::to_string(offset - *(after - 1) + 1);
}

// Always throws, and callers rely on it: they go on as if the tested condition held. The text
// reads "source: place: message", without the middle part when the place is empty.
void fail(const std::string& source, const std::string& place, const std::string& message) {
  std::string text = source.empty() ? "<input>" : source;
  if (!place.empty()) text += ": " + place;
  text += ": " + message;
  // One line, whatever the file put into names or labels.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  throw InkError(text);
}

namespace {
// Renumbers `owner` (in writing order) by first appearance and reorders the
// labels to match.
void renumber(std::vector<std::size_t>& owner, std::vector<std::string>& labels,
              std::vector<std::string>* qualities = nullptr) {
  // Owners {2, 0, 2} with labels a, b, c become {0, 1, 0} with labels c, a. The label b, which
  // nothing owns, is dropped without a word, so callers check for unused characters first.
  std::vector<std::size_t> number(labels.size(), kNoCharacter);
  std::vector<std::string> ordered;
  std::vector<std::string> orderedQualities;
  ordered.reserve(labels.size());
  for (std::size_t& c : owner) {
    if (c == kNoCharacter) continue;  // left out of scoring
    if (number[c] == kNoCharacter) {
      number[c] = ordered.size();
      // Moving out of the old list is fine because each character gets here once: its number is
      // set from then on.
      ordered.push_back(std::move(labels[c]));
      if (qualities != nullptr && !qualities->empty()) orderedQualities.push_back(std::move((*qualities)[c]));
    }
    c = number[c];
  }
  labels = std::move(ordered);
  if (qualities != nullptr) *qualities = std::move(orderedQualities);
}
}  // namespace

// Sets, labels and names run parallel, one entry per character. Sets {{1}, {0, 2}} give owners {1,
// 0, 1}, renumbered to {0, 1, 0} with the two labels swapped. A stroke named by two characters is
// an error, as is one named by none.
Truth truthFromStrokeSets(const Ink& ink, const std::vector<std::vector<std::size_t>>& sets,
                          const std::vector<std::string>& labels, const std::vector<std::string>& names) {
  const std::size_t strokeCount = ink.strokes.size();
  std::vector<std::size_t> owner(strokeCount, kNoCharacter);
  for (std::size_t c = 0; c < sets.size(); ++c) {
    if (sets[c].empty()) fail(ink.source, names[c], "truth character covers no stroke");
    for (std::size_t s : sets[c]) {
      if (s >= strokeCount)
        fail(ink.source, names[c], "names stroke " + std::to_string(s) + ", which does not exist");
      // A stroke listed twice by the same character is accepted.
      if (owner[s] != kNoCharacter && owner[s] != c) {
        fail(ink.source, names[c], "shares " + ink.strokes[s].place + " with " + names[owner[s]]);
      }
      owner[s] = c;
    }
  }
  for (std::size_t s = 0; s < strokeCount; ++s) {
    if (owner[s] == kNoCharacter) fail(ink.source, ink.strokes[s].place, "belongs to no truth character");
  }
  Truth truth;
  truth.labels = labels;
  renumber(owner, truth.labels);
  truth.strokeCharacter = std::move(owner);
  return truth;
}

// Takes one owner per stroke, in any numbering below labels.size(), and renumbers it by first
// appearance.
Truth truthFromStrokeOwners(const Ink& ink, const std::vector<std::size_t>& owner,
                            const std::vector<std::string>& labels, const std::string& place) {
  if (owner.size() != ink.strokes.size()) {
    fail(ink.source, place,
         "has " + std::to_string(owner.size()) + (owner.size() == 1 ? " entry" : " entries") + " for " +
             std::to_string(ink.strokes.size()) + (ink.strokes.size() == 1 ? " stroke" : " strokes"));
  }
  std::vector<bool> used(labels.size(), false);
  for (std::size_t s = 0; s < owner.size(); ++s) {
    if (owner[s] >= labels.size()) {
      fail(ink.source, place + "/" + std::to_string(s),
           "character " + std::to_string(owner[s]) + " is past the last one, " +
               std::to_string(labels.size() - 1));
    }
    used[owner[s]] = true;
  }
  for (std::size_t c = 0; c < used.size(); ++c) {
    // Without this check renumber() would drop the character's label silently.
    if (!used[c]) fail(ink.source, place, "character " + std::to_string(c) + " has no stroke");
  }
  Truth truth;
  truth.labels = labels;
  truth.strokeCharacter = owner;
  renumber(truth.strokeCharacter, truth.labels);
  return truth;
}

// The owners hold one entry per point of the ink, counted through its strokes. With leaveOut,
// points may belong to no character; without it, such a point is an error.
Truth truthFromPointOwners(const Ink& ink, const std::vector<std::size_t>& owner,
                           const std::vector<std::string>& labels, const std::vector<std::string>& names,
                           bool leaveOut, const std::vector<std::string>& qualities) {
  Truth truth;
  truth.labels = labels;
  truth.qualities = qualities;
  truth.pointCharacter = owner;
  std::vector<bool> used(labels.size(), false);
  bool cuts = false;
  std::size_t p = 0;
  for (const Stroke& stroke : ink.strokes) {
    for (std::size_t k = 0; k < stroke.points.size(); ++k, ++p) {
      // Compared within a stroke only, since a change between strokes is no cut. It comes before
      // left-out points are skipped, so a stroke that is partly left out counts as cut as well.
      if (k > 0 && owner[p] != owner[p - 1]) cuts = true;
      if (owner[p] == kNoCharacter) {
        if (leaveOut) continue;
        fail(ink.source, stroke.place + " point " + std::to_string(k), "belongs to no truth character");
      }
      used[owner[p]] = true;
    }
  }
  for (std::size_t c = 0; c < used.size(); ++c) {
    if (!used[c]) fail(ink.source, names[c], "truth character covers no point of the ink");
  }
  renumber(truth.pointCharacter, truth.labels, &truth.qualities);
  const std::vector<std::size_t> starts = ink.strokeStarts();
  truth.strokeCharacter.reserve(starts.size());
  // A stroke goes to the owner of its first point, read after the renumbering so that both lists
  // use the same numbers. Points {0, 0, 1} and {1} give strokes {0, 1}; a character lying wholly
  // inside another's stroke gets no stroke.
  for (std::size_t start : starts) truth.strokeCharacter.push_back(truth.pointCharacter[start]);
  // Point owners are kept only where they say more than the strokes do; an empty list is the sign
  // of truth by whole strokes.
  if (!cuts) truth.pointCharacter.clear();
  return truth;
}

Truth truthFromStarts(const Ink& ink, const std::vector<std::size_t>& starts,
                      const std::vector<std::string>& labels, const std::string& place) {
  const std::size_t points = ink.pointCount();
  if (starts.empty()) fail(ink.source, place, "empty list of character starts");
  if (starts[0] != 0) fail(ink.source, place, "the first character must start at point 0");
  const std::vector<std::size_t> strokeStart = ink.strokeStarts();
  for (std::size_t i = 1; i < starts.size(); ++i) {
    // Equal starts are refused too, as the earlier character would have no stroke.
    if (starts[i] <= starts[i - 1]) {
      fail(ink.source, place + "/" + std::to_string(i), "character starts must ascend");
    }
    if (starts[i] >= points) {
      fail(ink.source, place + "/" + std::to_string(i),
           "start " + std::to_string(starts[i]) + " is past the last point " + std::to_string(points - 1));
    }
    // Starts say where strokes begin a character; one inside a stroke
    // would make a character of half a stroke.
    if (!std::binary_search(strokeStart.begin(), strokeStart.end(), starts[i])) {
      fail(ink.source, place + "/" + std::to_string(i),
           "start " + std::to_string(starts[i]) + " is not the first point of a stroke");
    }
  }
  Truth truth;
  truth.labels = labels;
  // Missing labels become empty and surplus ones are cut off, so the labels always match the
  // number of starts.
  truth.labels.resize(starts.size());
  std::size_t c = 0;
  for (std::size_t start : strokeStart) {
    while (c + 1 < starts.size() && starts[c + 1] <= start) ++c;
    // Strokes starting at 0, 3 and 6 with starts {0, 6} give {0, 0, 1}. The numbers already follow
    // first appearance, so no renumbering is needed.
    truth.strokeCharacter.push_back(c);
  }
  return truth;
}

// The guarantees that code after parseInk() builds on: at least one stroke, no empty stroke,
// finite coordinates, and counts within the limits.
void checkInk(const Ink& ink) {
  if (ink.strokes.empty()) fail(ink.source, "", "no strokes");
  if (ink.strokes.size() > kMaxStrokes) {
    // The stroke at this index exists, as there are more than kMaxStrokes; it is the first one
    // over the limit.
    fail(ink.source, ink.strokes[kMaxStrokes].place,
         "too many strokes: " + std::to_string(ink.strokes.size()) + " (the limit is " +
             std::to_string(kMaxStrokes) + ")");
  }
  for (const Stroke& stroke : ink.strokes) {
    if (stroke.points.empty()) fail(ink.source, stroke.place, "stroke has no points");
    for (std::size_t k = 0; k < stroke.points.size(); ++k) {
      const Point& p = stroke.points[k];
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        fail(ink.source, stroke.place + " point " + std::to_string(k), "coordinate is not a finite number");
      }
    }
  }
  if (ink.pointCount() > kMaxPoints) {
    fail(ink.source, "",
         "too many points: " + std::to_string(ink.pointCount()) + " (the limit is " +
             std::to_string(kMaxPoints) + ")");
  }
}

}  // namespace detail
}  // namespace vardelo::ink
