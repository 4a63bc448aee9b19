// SPDX-License-Identifier: Apache-2.0
// JSON ink: {"strokes": [[[x, y], ...], ...]} or {"points": [[x, y, flag], ...]},
// with ground truth as "char_starts" (the first point of each character) or
// "stroke_chars" (the character of each stroke, any strokes per character),
// and optional "char_labels". Given both, they must agree.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "ink.h"

namespace vardelo::ink {
namespace {

using nlohmann::json;

// The parser keeps nesting on its own stack, but values nested this deep
// are no ink; refusing them early keeps memory and time small.
constexpr int kMaxDepth = 64;

void checkDepth(std::string_view bytes, const std::string& source) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) detail::fail(source, detail::lineColumn(bytes, i), "values nest too deep");
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
}

double coordinate(const json& value, const std::string& source, const std::string& place) {
  if (!value.is_number()) detail::fail(source, place, "a coordinate must be a number");
  const double v = value.get<double>();
  if (!std::isfinite(v)) detail::fail(source, place, "a coordinate must be finite");
  return v;
}

bool endsStroke(const json& flag, const std::string& source, const std::string& place) {
  if (flag.is_string()) {
    const std::string& text = flag.get_ref<const std::string&>();
    if (text.size() > 1) detail::fail(source, place, "a flag is one character or a number 0..255");
    return text == "@";
  }
  if (flag.is_number_integer() || flag.is_number_unsigned()) {
    const auto code = flag.get<std::int64_t>();
    if (code < 0 || code > 255) detail::fail(source, place, "a flag is one character or a number 0..255");
    return code == '@';
  }
  detail::fail(source, place, "a flag is one character or a number 0..255");
}

void readStrokes(const json& strokes, Ink& ink) {
  if (!strokes.is_array()) detail::fail(ink.source, "/strokes", "must be an array of strokes");
  for (std::size_t s = 0; s < strokes.size(); ++s) {
    const std::string place = "/strokes/" + std::to_string(s);
    const json& points = strokes[s];
    if (!points.is_array()) detail::fail(ink.source, place, "a stroke must be an array of [x, y] points");
    if (points.empty()) detail::fail(ink.source, place, "stroke has no points");
    Stroke stroke;
    stroke.place = place;
    for (std::size_t k = 0; k < points.size(); ++k) {
      const std::string at = place + "/" + std::to_string(k);
      const json& p = points[k];
      if (!p.is_array() || p.size() < 2) detail::fail(ink.source, at, "a point must be [x, y]");
      stroke.points.push_back(
          Point{coordinate(p[0], ink.source, at + "/0"), coordinate(p[1], ink.source, at + "/1")});
    }
    ink.strokes.push_back(std::move(stroke));
  }
}

void readPoints(const json& points, Ink& ink) {
  if (!points.is_array()) detail::fail(ink.source, "/points", "must be an array of [x, y, flag] points");
  Stroke stroke;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const std::string at = "/points/" + std::to_string(k);
    const json& p = points[k];
    if (!p.is_array() || p.size() != 3) detail::fail(ink.source, at, "a point must be [x, y, flag]");
    if (stroke.points.empty())
      stroke.place = "/points/" + std::to_string(k) + " (stroke " + std::to_string(ink.strokes.size()) + ")";
    stroke.points.push_back(
        Point{coordinate(p[0], ink.source, at + "/0"), coordinate(p[1], ink.source, at + "/1")});
    if (endsStroke(p[2], ink.source, at + "/2")) {
      ink.strokes.push_back(std::move(stroke));
      stroke = Stroke{};
    }
  }
  ink.droppedTail = stroke.points.size();
}

// The truth of "char_starts" or "stroke_chars", with "char_labels" when
// `withLabels`.
Truth readTruth(const json& document, const Ink& ink, const std::string& key, bool withLabels) {
  const std::string& source = ink.source;
  const bool starts = key == "char_starts";
  const json& list = document[key];
  if (!list.is_array()) {
    detail::fail(source, "/" + key,
                 starts ? "must be an array of point indices" : "must be an array of character indices");
  }
  std::vector<std::size_t> values;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string at = "/" + key + "/" + std::to_string(i);
    if (!list[i].is_number_unsigned()) {
      detail::fail(source, at,
                   starts ? "a start must be a point index (a whole number >= 0)"
                          : "a character must be an index (a whole number >= 0)");
    }
    values.push_back(list[i].get<std::size_t>());
    // Every character holds a stroke, so no index reaches the stroke count;
    // checked here so that a hostile index cannot size the labels.
    if (!starts && values.back() >= ink.strokes.size()) {
      detail::fail(source, at,
                   "character " + std::to_string(values.back()) + " cannot exist with " +
                       std::to_string(ink.strokes.size()) + " strokes");
    }
    characters = std::max(characters, values.back() + 1);
  }
  if (starts) characters = values.size();
  std::vector<std::string> labels(characters);
  if (withLabels && document.contains("char_labels")) {
    const json& names = document["char_labels"];
    if (!names.is_array() || names.size() != characters) {
      detail::fail(source, "/char_labels",
                   starts ? "must be an array of strings, one per start"
                          : "must be an array of strings, one per character");
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!names[i].is_string())
        detail::fail(source, "/char_labels/" + std::to_string(i), "must be a string");
      labels[i] = names[i].get<std::string>();
    }
  }
  return starts ? detail::truthFromStarts(ink, values, labels, "/char_starts")
                : detail::truthFromStrokeOwners(ink, values, labels, "/stroke_chars");
}

}  // namespace

Ink readJson(std::string_view bytes, const std::string& source) {
  // The parser takes a NUL for the end of the text and would accept
  // whatever follows it; JSON text has no NUL byte anywhere.
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos)
    detail::fail(source, detail::lineColumn(bytes, nul), "malformed JSON: a NUL byte");
  checkDepth(bytes, source);
  json document;
  try {
    document = json::parse(bytes.begin(), bytes.end());
  } catch (const json::parse_error& error) {
    // The message carries its own position prefix; the byte is what we name.
    std::string what = error.what();
    const auto colon = what.rfind(": ");
    if (colon != std::string::npos) what = what.substr(colon + 2);
    detail::fail(source, detail::lineColumn(bytes, error.byte > 0 ? error.byte - 1 : 0),
                 "malformed JSON: " + what);
  } catch (const json::exception& error) {
    // A number too large for a double ends up here, without a position;
    // the message quotes the number.
    std::string what = error.what();
    const auto bracket = what.find("] ");
    if (bracket != std::string::npos) what = what.substr(bracket + 2);
    detail::fail(source, "", "malformed JSON: " + what);
  }
  Ink ink;
  ink.source = source;
  if (!document.is_object()) detail::fail(source, "/", "the top level must be an object");
  const bool hasStrokes = document.contains("strokes");
  const bool hasPoints = document.contains("points");
  if (hasStrokes == hasPoints) detail::fail(source, "/", "needs exactly one of \"strokes\" and \"points\"");
  if (hasStrokes) {
    readStrokes(document["strokes"], ink);
  } else {
    readPoints(document["points"], ink);
  }
  const bool hasStarts = document.contains("char_starts");
  const bool hasOwners = document.contains("stroke_chars");
  if (!hasStarts && !hasOwners) return ink;
  if (ink.strokes.empty()) detail::fail(source, "", "no strokes");
  // Both may be given; then they must agree, and the labels follow the
  // numbers of stroke_chars.
  ink.truth = readTruth(document, ink, hasOwners ? "stroke_chars" : "char_starts", true);
  if (hasStarts && hasOwners &&
      readTruth(document, ink, "char_starts", false).strokeCharacter != ink.truth->strokeCharacter) {
    detail::fail(source, "/char_starts", "says other characters than /stroke_chars");
  }
  return ink;
}

}  // namespace vardelo::ink
