// UNIPEN text: .COORD names the channels, each .PEN_DOWN block is a stroke,
// and .SEGMENT CHARACTER lines give the ground truth. Strokes are numbered
// from 0 in the order of their .PEN_DOWN blocks.
#include <charconv>
#include <cmath>

#include "ink.h"

namespace vardelo::ink {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r')) ++pos;
    const std::size_t begin = pos;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t' && text[pos] != '\r') ++pos;
    if (pos > begin) out.push_back(text.substr(begin, pos - begin));
  }
  return out;
}

bool parseNumber(std::string_view word, double& value) {
  const char* begin = word.data();
  const char* end = word.data() + word.size();
  if (begin < end && *begin == '+') ++begin;
  const auto [next, error] = std::from_chars(begin, end, value);
  return error == std::errc() && next == end && std::isfinite(value);
}

bool parseIndex(std::string_view word, std::size_t& value) {
  const auto [next, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc() && next == word.data() + word.size() && !word.empty();
}

struct Segment {
  std::string delineation;
  std::string label;
  std::string place;
};

}  // namespace

Ink readUnipen(std::string_view bytes, const std::string& source) {
  Ink ink;
  ink.source = source;
  std::vector<std::string_view> channels;
  std::size_t xIndex = 0;
  std::size_t yIndex = 0;
  bool penDown = false;
  std::vector<Segment> segments;
  std::size_t lineNumber = 0;
  std::size_t pos = 0;
  auto endStroke = [&](const std::string& where) {
    if (penDown && ink.strokes.back().points.empty())
      detail::fail(source, where, ".PEN_DOWN block has no points");
    penDown = false;
  };
  while (pos < bytes.size()) {
    std::size_t eol = bytes.find('\n', pos);
    if (eol == std::string_view::npos) eol = bytes.size();
    const std::string_view line = trim(bytes.substr(pos, eol - pos));
    pos = eol + 1;
    ++lineNumber;
    const std::string where = "line " + std::to_string(lineNumber);
    if (line.empty()) continue;
    if (line[0] == '.') {
      const std::vector<std::string_view> parts = words(line);
      const std::string_view keyword = parts[0];
      if (keyword == ".COORD") {
        channels.assign(parts.begin() + 1, parts.end());
        bool haveX = false;
        bool haveY = false;
        for (std::size_t i = 0; i < channels.size(); ++i) {
          if (channels[i] == "X") {
            xIndex = i;
            haveX = true;
          } else if (channels[i] == "Y") {
            yIndex = i;
            haveY = true;
          }
        }
        if (!haveX || !haveY) detail::fail(source, where, ".COORD names no X and Y channels");
      } else if (keyword == ".PEN_DOWN") {
        endStroke(where);
        if (channels.empty()) detail::fail(source, where, ".PEN_DOWN before any .COORD");
        penDown = true;
        ink.strokes.push_back(Stroke{{}, where + " (stroke " + std::to_string(ink.strokes.size()) + ")"});
      } else if (keyword == ".PEN_UP") {
        endStroke(where);
      } else if (keyword == ".SEGMENT") {
        endStroke(where);
        if (parts.size() >= 2 && parts[1] == "CHARACTER") {
          if (parts.size() < 3) detail::fail(source, where, ".SEGMENT CHARACTER without strokes");
          Segment segment;
          segment.delineation = std::string(parts[2]);
          segment.place = where;
          const std::size_t quote = line.find('"');
          if (quote != std::string_view::npos) {
            const std::size_t close = line.find('"', quote + 1);
            segment.label = std::string(line.substr(
                quote + 1, close == std::string_view::npos ? std::string_view::npos : close - quote - 1));
          }
          segments.push_back(std::move(segment));
        }
      } else {
        // Other keywords (.VERSION, .HIERARCHY, .DT, .COMMENT ...) carry no ink.
        endStroke(where);
      }
      continue;
    }
    if (!penDown) continue;  // pen-up movement and keyword arguments
    const std::vector<std::string_view> values = words(line);
    if (values.size() != channels.size()) {
      detail::fail(source, where,
                   "has " + std::to_string(values.size()) + " value" + (values.size() == 1 ? "" : "s") +
                       ", .COORD names " + std::to_string(channels.size()));
    }
    double x = 0;
    double y = 0;
    if (!parseNumber(values[xIndex], x) || !parseNumber(values[yIndex], y)) {
      detail::fail(
          source, where,
          "not a number: \"" + std::string(values[parseNumber(values[xIndex], x) ? yIndex : xIndex]) + "\"");
    }
    ink.strokes.back().points.push_back(Point{x, y});
  }
  endStroke("line " + std::to_string(lineNumber));

  if (segments.empty()) return ink;
  // Delineations: "0-2", "0,1,3", and "3:5-4:2" whose point parts we read
  // as whole strokes, since the library only starts characters at strokes.
  std::vector<std::vector<std::size_t>> sets;
  std::vector<std::string> labels;
  std::vector<std::string> names;
  for (const Segment& segment : segments) {
    std::vector<std::size_t> strokes;
    std::string_view rest = segment.delineation;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      std::string_view item = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      const std::size_t dash = item.find('-');
      std::string_view first = item.substr(0, dash);
      std::string_view last = dash == std::string_view::npos ? first : item.substr(dash + 1);
      first = first.substr(0, first.find(':'));
      last = last.substr(0, last.find(':'));
      std::size_t a = 0;
      std::size_t b = 0;
      if (!parseIndex(first, a) || !parseIndex(last, b) || b < a) {
        detail::fail(source, segment.place, "bad stroke list \"" + segment.delineation + "\"");
      }
      if (b >= ink.strokes.size()) {
        detail::fail(source, segment.place, "names stroke " + std::to_string(b) + ", which does not exist");
      }
      for (std::size_t s = a; s <= b; ++s) strokes.push_back(s);
    }
    sets.push_back(std::move(strokes));
    labels.push_back(segment.label);
    names.push_back(".SEGMENT CHARACTER (" + segment.place + ")");
  }
  if (ink.strokes.empty()) detail::fail(source, "", "no strokes");
  ink.truth = detail::truthFromStrokeSets(ink, sets, labels, names);
  return ink;
}

}  // namespace vardelo::ink
