#include "ink.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>

namespace vardelo::ink {

std::size_t Ink::pointCount() const {
  std::size_t count = 0;
  for (const Stroke& stroke : strokes) count += stroke.points.size();
  return count;
}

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
    if (std::tolower(static_cast<unsigned char>(c)) != suffix[i]) return false;
  }
  return true;
}
}  // namespace

Format detectFormat(const std::string& path, std::string_view bytes) {
  if (endsWith(path, ".inkml") || endsWith(path, ".xml")) return Format::InkML;
  if (endsWith(path, ".json")) return Format::Json;
  if (endsWith(path, ".unp") || endsWith(path, ".pen") || endsWith(path, ".unipen")) return Format::Unipen;
  if (endsWith(path, ".zpt")) return Format::Zpt;
  // Standard input or an unknown extension: the first non-blank byte tells
  // the text formats apart; anything else is taken as raw records.
  std::size_t i = 0;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
    ++i;
  if (i < bytes.size()) {
    if (bytes[i] == '<') return Format::InkML;
    if (bytes[i] == '{') return Format::Json;
    if (bytes[i] == '.') return Format::Unipen;
  }
  return Format::Zpt;
}

Ink parseInk(std::string_view bytes, Format format, const std::string& source) {
  if (bytes.empty()) detail::fail(source, "", "empty file");
  if (format == Format::Auto) format = detectFormat(source, bytes);
  Ink ink;
  switch (format) {
    case Format::InkML:
      ink = readInkml(bytes, source);
      break;
    case Format::Json:
      ink = readJson(bytes, source);
      break;
    case Format::Unipen:
      ink = readUnipen(bytes, source);
      break;
    case Format::Zpt:
    case Format::Auto:
      ink = readZpt(bytes, source);
      break;
  }
  ink.source = source;
  detail::checkInk(ink);
  return ink;
}

namespace {
struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr && file != stdin) std::fclose(file);
  }
};
}  // namespace

Ink readInkFile(const std::string& path, Format format, std::size_t maxBytes) {
  std::error_code error;
  if (path != "-" && std::filesystem::is_directory(path, error))
    detail::fail(path, "", "is a folder, not an ink file");
  std::unique_ptr<std::FILE, FileCloser> file(path == "-" ? stdin : std::fopen(path.c_str(), "rb"));
  if (!file) detail::fail(path, "", std::strerror(errno));
  std::string bytes;
  char buffer[65536];
  // Read at most one byte past the limit: enough to know the file is too large.
  while (bytes.size() <= maxBytes) {
    const std::size_t want = std::min(sizeof buffer, maxBytes + 1 - bytes.size());
    const std::size_t got = std::fread(buffer, 1, want, file.get());
    bytes.append(buffer, got);
    if (got < want) {
      if (std::ferror(file.get())) detail::fail(path, "", "read error");
      break;
    }
  }
  if (bytes.size() > maxBytes) {
    detail::fail(path, "", "file too large (the limit is " + std::to_string(maxBytes) + " bytes)");
  }
  return parseInk(bytes, format, path);
}

namespace {
std::string formatValue(double value) {
  std::ostringstream out;
  out.precision(10);
  out << value;
  return out.str();
}
}  // namespace

std::vector<zPOINT> toPoints(const Ink& ink) {
  std::vector<zPOINT> points;
  points.reserve(ink.pointCount());
  for (const Stroke& stroke : ink.strokes) {
    for (std::size_t k = 0; k < stroke.points.size(); ++k) {
      const Point& p = stroke.points[k];
      for (int axis = 0; axis < 2; ++axis) {
        const double v = axis == 0 ? p.x : p.y;
        const char* name = axis == 0 ? "x" : "y";
        std::string problem;
        if (!(v >= 0.0 && v <= kCoordinateMax)) {
          problem = " is outside 0..2037";
        } else if (v != std::floor(v)) {
          problem = " is not a whole number";
        }
        if (!problem.empty()) {
          detail::fail(
              ink.source, stroke.place + " point " + std::to_string(k),
              std::string(name) + " = " + formatValue(v) + problem + " (use --fit to transform the ink)");
        }
      }
      const bool last = k + 1 == stroke.points.size();
      points.push_back(zPOINT{static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y),
                              static_cast<unsigned char>(last ? '@' : 0)});
    }
  }
  return points;
}

std::string FitReport::describe() const {
  if (!changed) return "already within 0..2037, unchanged";
  std::ostringstream out;
  out.precision(10);
  out << "translated by (" << offsetX << ", " << offsetY << "), scaled by " << scale << ", rounded";
  return out.str();
}

FitReport fitInk(Ink& ink) {
  FitReport report;
  double minX = std::numeric_limits<double>::infinity();
  double minY = minX;
  double maxX = -minX;
  double maxY = -minX;
  bool outside = false;
  bool fractional = false;
  for (const Stroke& stroke : ink.strokes) {
    for (const Point& p : stroke.points) {
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
      if (p.x < 0 || p.y < 0 || p.x > kCoordinateMax || p.y > kCoordinateMax) outside = true;
      if (p.x != std::floor(p.x) || p.y != std::floor(p.y)) fractional = true;
    }
  }
  if (!outside && !fractional) return report;
  const double side = std::max(maxX - minX, maxY - minY);
  double scale = 1.0;
  if (side > kCoordinateMax || (fractional && side > 0)) scale = kCoordinateMax / side;
  report.changed = true;
  report.scale = scale;
  report.offsetX = -minX;
  report.offsetY = -minY;
  for (Stroke& stroke : ink.strokes) {
    for (Point& p : stroke.points) {
      // Clamped because a product can round a hair past the bound.
      p.x = std::clamp(std::round((p.x - minX) * scale), 0.0, kCoordinateMax);
      p.y = std::clamp(std::round((p.y - minY) * scale), 0.0, kCoordinateMax);
    }
  }
  return report;
}

namespace detail {

std::string lineColumn(std::string_view bytes, std::size_t offset) {
  return LineIndex(bytes).lineColumn(offset);
}

LineIndex::LineIndex(std::string_view bytes) : lineStarts_{0}, size_(bytes.size()) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') lineStarts_.push_back(i + 1);
  }
}

std::string LineIndex::lineColumn(std::size_t offset) const {
  offset = std::min(offset, size_);
  const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  const auto line = static_cast<std::size_t>(after - lineStarts_.begin());
  return std::to_string(line) + ":" + std::to_string(offset - *(after - 1) + 1);
}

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

std::vector<TruthCharacter> truthFromStrokeSets(const Ink& ink,
                                                const std::vector<std::vector<std::size_t>>& sets,
                                                const std::vector<std::string>& labels,
                                                const std::vector<std::string>& names) {
  const std::size_t strokeCount = ink.strokes.size();
  std::vector<std::size_t> owner(strokeCount, sets.size());
  for (std::size_t c = 0; c < sets.size(); ++c) {
    if (sets[c].empty()) fail(ink.source, names[c], "truth character covers no stroke");
    for (std::size_t s : sets[c]) {
      if (s >= strokeCount)
        fail(ink.source, names[c], "names stroke " + std::to_string(s) + ", which does not exist");
      if (owner[s] != sets.size() && owner[s] != c) {
        fail(ink.source, names[c], "shares " + ink.strokes[s].place + " with " + names[owner[s]]);
      }
      owner[s] = c;
    }
  }
  for (std::size_t s = 0; s < strokeCount; ++s) {
    if (owner[s] == sets.size()) fail(ink.source, ink.strokes[s].place, "belongs to no truth character");
    if (s > 0 && owner[s] != owner[s - 1]) {
      // A character that resumes after another one began cannot be told by starts.
      for (std::size_t t = 0; t + 1 < s; ++t) {
        if (owner[t] == owner[s]) {
          fail(ink.source, names[owner[s]], "is not a run of consecutive strokes");
        }
      }
    }
  }
  const std::vector<std::size_t> strokeStart = ink.strokeStarts();
  std::vector<TruthCharacter> truth;
  for (std::size_t s = 0; s < strokeCount; ++s) {
    if (s == 0 || owner[s] != owner[s - 1]) truth.push_back(TruthCharacter{strokeStart[s], labels[owner[s]]});
  }
  return truth;
}

void checkTruthStarts(const Ink& ink, const std::vector<TruthCharacter>& truth, const std::string& place) {
  const std::size_t points = ink.pointCount();
  if (truth.empty()) fail(ink.source, place, "empty list of character starts");
  if (truth[0].start != 0) fail(ink.source, place, "the first character must start at point 0");
  const std::vector<std::size_t> strokeStart = ink.strokeStarts();
  for (std::size_t i = 1; i < truth.size(); ++i) {
    if (truth[i].start <= truth[i - 1].start) {
      fail(ink.source, place + "/" + std::to_string(i), "character starts must ascend");
    }
    if (truth[i].start >= points) {
      fail(ink.source, place + "/" + std::to_string(i),
           "start " + std::to_string(truth[i].start) + " is past the last point " +
               std::to_string(points - 1));
    }
    // The library can only answer with stroke starts, and the other formats
    // give truth by strokes; a start inside a stroke could never be matched.
    if (!std::binary_search(strokeStart.begin(), strokeStart.end(), truth[i].start)) {
      fail(ink.source, place + "/" + std::to_string(i),
           "start " + std::to_string(truth[i].start) + " is not the first point of a stroke");
    }
  }
}

void checkInk(const Ink& ink) {
  if (ink.strokes.empty()) fail(ink.source, "", "no strokes");
  if (ink.strokes.size() > kMaxStrokes) {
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
  // zPOINT indices are ints in the library.
  if (ink.pointCount() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2)) {
    fail(ink.source, "", "too many points");
  }
}

}  // namespace detail
}  // namespace vardelo::ink
