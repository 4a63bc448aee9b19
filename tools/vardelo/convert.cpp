#include "convert.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>

namespace vardelo::tool {

std::string numberText(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

namespace {

nlohmann::json jsonNumber(double value) {
  // Whole numbers print as integers: 12.0 reads back the same but is noise.
  if (value > -1e15 && value < 1e15 && value == static_cast<double>(static_cast<std::int64_t>(value))) {
    return static_cast<std::int64_t>(value);
  }
  return value;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "t" + to_string().
std::string traceId(const char* prefix, std::size_t index) {
  std::string id = prefix;
  id += std::to_string(index);
  return id;
}

struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// The strokes of each character of a stroke assignment.
std::vector<std::vector<std::size_t>> strokeSets(const std::vector<std::size_t>& strokeCharacter) {
  std::vector<std::vector<std::size_t>> sets;
  for (std::size_t s = 0; s < strokeCharacter.size(); ++s) {
    if (strokeCharacter[s] >= sets.size()) sets.resize(strokeCharacter[s] + 1);
    sets[strokeCharacter[s]].push_back(s);
  }
  return sets;
}

void addGroups(pugi::xml_node parent, const std::vector<std::vector<std::size_t>>& strokes,
               const std::vector<std::string>& labels, const char* annotationType,
               const std::string& idPrefix) {
  for (std::size_t c = 0; c < strokes.size(); ++c) {
    pugi::xml_node group = parent.append_child("traceGroup");
    group.append_attribute("xml:id") = (idPrefix + std::to_string(c)).c_str();
    pugi::xml_node annotation = group.append_child("annotation");
    annotation.append_attribute("type") = annotationType;
    annotation.text() = c < labels.size() ? labels[c].c_str() : "";
    for (std::size_t s : strokes[c]) {
      group.append_child("traceView").append_attribute("traceDataRef") = traceId("#t", s).c_str();
    }
  }
}

}  // namespace

std::string toInkml(const ink::Ink& ink, const std::optional<Segmentation>& segmentation) {
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("ink");
  root.append_attribute("xmlns") = "http://www.w3.org/2003/InkML";
  pugi::xml_node format = root.append_child("traceFormat");
  format.append_child("channel").append_attribute("name") = "X";
  format.append_child("channel").append_attribute("name") = "Y";
  for (std::size_t s = 0; s < ink.strokes.size(); ++s) {
    pugi::xml_node trace = root.append_child("trace");
    trace.append_attribute("xml:id") = traceId("t", s).c_str();
    std::string text;
    for (const ink::Point& p : ink.strokes[s].points) {
      if (!text.empty()) text += ", ";
      text += numberText(p.x) + " " + numberText(p.y);
    }
    trace.text() = text.c_str();
  }
  // Truth that cuts inside strokes is written by whole strokes.
  if (ink.truth) {
    const ink::Truth truth = ink.truth->wholeStrokes();
    addGroups(root, truth.strokeSets(), truth.labels, "truth", "truth");
  }
  if (segmentation) {
    pugi::xml_node tree = root.append_child("traceGroup");
    tree.append_attribute("xml:id") = "segmentation";
    pugi::xml_node note = tree.append_child("annotation");
    note.append_attribute("type") = "segmentation";
    note.text() = ("vardelo, sensitivity " + std::to_string(segmentation->sensitivity)).c_str();
    addGroups(tree, strokeSets(assignmentOfStarts(ink.strokeStarts(), segmentation->starts)), {}, "character",
              "c");
  }
  StringWriter writer;
  document.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  return writer.text;
}

std::string toJson(const ink::Ink& ink, const std::optional<Segmentation>& segmentation) {
  using nlohmann::json;
  json document;
  json strokes = json::array();
  for (const ink::Stroke& stroke : ink.strokes) {
    json points = json::array();
    for (const ink::Point& p : stroke.points) points.push_back({jsonNumber(p.x), jsonNumber(p.y)});
    strokes.push_back(std::move(points));
  }
  document["strokes"] = std::move(strokes);
  if (ink.truth) {
    // Starts where they can say it, else the character of every stroke;
    // truth that cuts inside strokes by whole strokes.
    const ink::Truth truth = ink.truth->wholeStrokes();
    if (truth.consecutive()) {
      document["char_starts"] = truth.firstPoints(ink.strokeStarts());
    } else {
      document["stroke_chars"] = truth.strokeCharacter;
    }
    const auto& labels = truth.labels;
    if (std::any_of(labels.begin(), labels.end(), [](const std::string& l) { return !l.empty(); }))
      document["char_labels"] = labels;
  }
  if (segmentation) {
    document["segmentation"] = {{"sensitivity", segmentation->sensitivity}, {"starts", segmentation->starts}};
  }
  // Labels come from files and need not be valid UTF-8.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string toZpt(const ink::Ink& ink) {
  const std::vector<zPOINT> points = ink::toPoints(ink);
  std::string bytes;
  bytes.reserve(points.size() * 5);
  for (const zPOINT& p : points) {
    const auto x = static_cast<std::uint16_t>(p.x);
    const auto y = static_cast<std::uint16_t>(p.y);
    bytes.push_back(static_cast<char>(x & 0xFF));
    bytes.push_back(static_cast<char>(x >> 8));
    bytes.push_back(static_cast<char>(y & 0xFF));
    bytes.push_back(static_cast<char>(y >> 8));
    bytes.push_back(static_cast<char>(p.flag));
  }
  return bytes;
}

}  // namespace vardelo::tool
