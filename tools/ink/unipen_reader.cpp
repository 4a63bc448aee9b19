// SPDX-License-Identifier: Apache-2.0
// UNIPEN text as the archives write it: .COORD names the channels, every
// .PEN_DOWN and .PEN_UP block is a component, and .SEGMENT lines at one
// level (characters, or a level of .HIERARCHY such as WORD on --level)
// give the ground truth.
//
// Components are numbered from 0 in the order of their blocks. Files that
// record pen-up movement (some .PEN_UP block holds points) number the
// .PEN_UP blocks too; files that do not use .PEN_UP only to lift the pen.
// Pen-up components are dropped from the ink: a stroke is a .PEN_DOWN
// block. A delineation lists components or ranges of them, each end
// optionally at a point: "0-2", "0,1,3", "4:57-4:85", "2:10-5".
//
// As the archives write them: a point that ends one range and begins
// another ("4:89-4:145" then "4:145-4:166") goes with the range it begins;
// ink in no segment of the level is left out of scoring; the quality label
// (OK, BAD, ?) is kept and may choose the segments read; the segments of
// another level may cut the file into units of truth.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

#include "ink.h"

namespace vardelo::ink {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && blank(text[pos])) ++pos;
    const std::size_t begin = pos;
    while (pos < text.size() && !blank(text[pos])) ++pos;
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

// Level names compared without case; CHAR and CHARACTER are one level.
std::string levelKey(std::string_view name) {
  std::string key;
  for (char c : name) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key == "CHAR" ? "CHARACTER" : key;
}

struct Segment {
  std::string_view delineation;
  std::string label;
  std::string quality;
  std::string place;
};

bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

struct Component {
  bool down = false;
  std::size_t points = 0;
  std::size_t firstPoint = 0;  // pen-down points before it
};

class UnipenReader {
 public:
  UnipenReader(std::string_view bytes, const std::string& source, const ReadOptions& options)
      : bytes_(bytes), source_(source), level_(options.level), options_(options) {}

  Ink read() {
    ink_.source = source_;
    readLines();
    endBlock("line " + std::to_string(lineNumber_));
    readTruth();
    return std::move(ink_);
  }

 private:
  [[noreturn]] void fail(const std::string& place, const std::string& message) const {
    detail::fail(source_, place, message);
  }

  void endBlock(const std::string& where) {
    if (open_ && components_.back().down && components_.back().points == 0)
      fail(where, ".PEN_DOWN block has no points");
    open_ = false;
  }

  void startBlock(bool down, const std::string& where) {
    endBlock(where);
    if (channels_.empty()) fail(where, std::string(down ? ".PEN_DOWN" : ".PEN_UP") + " before any .COORD");
    Component component;
    component.down = down;
    component.firstPoint = downPoints_;
    components_.push_back(component);
    open_ = true;
    if (down)
      ink_.strokes.push_back(Stroke{{}, where + " (stroke " + std::to_string(ink_.strokes.size()) + ")"});
  }

  void readKeyword(std::string_view line, const std::string& where) {
    const std::vector<std::string_view> parts = words(line);
    const std::string_view keyword = parts[0];
    if (keyword == ".PEN_DOWN" || keyword == ".PEN_UP") {
      startBlock(keyword == ".PEN_DOWN", where);
      return;
    }
    endBlock(where);
    if (keyword == ".COORD") {
      channels_.assign(parts.begin() + 1, parts.end());
      bool haveX = false;
      bool haveY = false;
      for (std::size_t i = 0; i < channels_.size(); ++i) {
        if (channels_[i] == "X") {
          x_ = i;
          haveX = true;
        } else if (channels_[i] == "Y") {
          y_ = i;
          haveY = true;
        }
      }
      if (!haveX || !haveY) fail(where, ".COORD names no X and Y channels");
    } else if (keyword == ".INCLUDE") {
      fail(where, ".INCLUDE is not read: join the included file into this one");
    } else if (keyword == ".SEGMENT") {
      if (parts.size() < 2) fail(where, ".SEGMENT without a level");
      levels_.push_back(std::string(parts[1]));
      Segment segment;
      segment.place = where;
      segment.delineation = parts.size() >= 3 ? parts[2] : std::string_view();
      if (parts.size() >= 4 && parts[3][0] != '"') segment.quality = std::string(parts[3]);
      const std::size_t quote = line.find('"');
      if (quote != std::string_view::npos) {
        const std::size_t close = line.find('"', quote + 1);
        segment.label = std::string(line.substr(
            quote + 1, close == std::string_view::npos ? std::string_view::npos : close - quote - 1));
      }
      segments_.push_back(std::move(segment));
    }
    // Other keywords (.VERSION, .DT, .COMMENT ...) carry no ink.
  }

  void readLines() {
    std::size_t pos = 0;
    while (pos < bytes_.size()) {
      std::size_t eol = bytes_.find('\n', pos);
      if (eol == std::string_view::npos) eol = bytes_.size();
      const std::string_view line = trim(bytes_.substr(pos, eol - pos));
      pos = eol + 1;
      ++lineNumber_;
      if (line.empty()) continue;
      const std::string where = "line " + std::to_string(lineNumber_);
      if (line[0] == '.') {
        readKeyword(line, where);
        continue;
      }
      if (!open_) continue;  // keyword arguments on their own lines
      Component& component = components_.back();
      ++component.points;
      // Pen-up points are counted for delineations, never read as ink.
      if (!component.down) continue;
      ++downPoints_;
      const std::vector<std::string_view> values = words(line);
      if (values.size() != channels_.size()) {
        fail(where, "has " + std::to_string(values.size()) + " value" + (values.size() == 1 ? "" : "s") +
                        ", .COORD names " + std::to_string(channels_.size()));
      }
      double x = 0;
      double y = 0;
      if (!parseNumber(values[x_], x) || !parseNumber(values[y_], y)) {
        fail(where, "not a number: \"" + std::string(values[parseNumber(values[x_], x) ? y_ : x_]) + "\"");
      }
      ink_.strokes.back().points.push_back(Point{x, y});
    }
  }

  struct Ref {
    std::size_t component = 0;
    std::size_t point = 0;
    bool hasPoint = false;
  };

  Ref parseRef(std::string_view text, const std::vector<Component>& numbered, const Segment& segment) const {
    Ref ref;
    const std::size_t colon = text.find(':');
    if (!parseIndex(text.substr(0, colon), ref.component)) fail(segment.place, badDelineation(segment));
    if (ref.component >= numbered.size()) {
      fail(segment.place, "names component " + std::to_string(ref.component) +
                              ", which does not exist (the file has " + std::to_string(numbered.size()) +
                              ")");
    }
    if (colon == std::string_view::npos) return ref;
    ref.hasPoint = true;
    if (!parseIndex(text.substr(colon + 1), ref.point)) fail(segment.place, badDelineation(segment));
    const Component& component = numbered[ref.component];
    if (ref.point >= component.points) {
      fail(segment.place, "names point " + std::to_string(ref.point) + " of component " +
                              std::to_string(ref.component) + ", which has " +
                              std::to_string(component.points));
    }
    return ref;
  }

  // A ref as a pen-down point index: the first point it covers, or with
  // `end` one past the last. Pen-up components cover no ink.
  static std::size_t pointOf(const Ref& ref, bool end, const std::vector<Component>& numbered) {
    const Component& component = numbered[ref.component];
    if (!component.down) return component.firstPoint;
    if (!ref.hasPoint) return component.firstPoint + (end ? component.points : 0);
    return component.firstPoint + ref.point + (end ? 1 : 0);
  }

  static std::string badDelineation(const Segment& segment) {
    return "bad delineation \"" + std::string(segment.delineation) + "\"";
  }

  // The segments at one level marked on the pen-down points: owner[p] is
  // the number of the kept segment holding point p, or kNoCharacter.
  struct Marks {
    std::vector<std::size_t> owner;
    std::vector<std::string> labels;
    std::vector<std::string> qualities;
    std::vector<std::string> names;
    bool written = false;  // some segment of the level is in the file
  };

  bool wantedQuality(const Segment& segment) const {
    if (options_.qualities.empty()) return true;
    for (const std::string& quality : options_.qualities) {
      if (sameWord(quality, segment.quality)) return true;
    }
    return false;
  }

  // Ranges are checked and marked one segment at a time, and a point named
  // twice stops the reading there, so the work and memory stay within the
  // size of the file however many segments name the same ink. The one point
  // two ranges may share is a boundary: the last point of one range named
  // as the first of another, which takes it.
  Marks mark(const std::string& wanted, const std::vector<Component>& numbered, bool filter) const {
    Marks marks;
    marks.owner.assign(downPoints_, detail::kNoCharacter);
    // Per point, how the range holding it names it.
    constexpr unsigned char kFirst = 1;
    constexpr unsigned char kLast = 2;
    std::vector<unsigned char> role(downPoints_, 0);
    std::vector<std::size_t>& owner = marks.owner;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
      if (levelKey(levels_[i]) != wanted) continue;
      marks.written = true;
      const Segment& segment = segments_[i];
      if (segment.delineation.empty()) fail(segment.place, ".SEGMENT " + levels_[i] + " without components");
      if (filter && !wantedQuality(segment)) continue;
      const std::size_t c = marks.labels.size();
      marks.names.push_back(".SEGMENT " + levels_[i] + " (" + segment.place + ")");
      marks.labels.push_back(segment.label);
      marks.qualities.push_back(segment.quality);
      std::string_view rest = segment.delineation;
      while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t dash = item.find('-');
        const Ref first = parseRef(item.substr(0, dash), numbered, segment);
        const Ref last =
            dash == std::string_view::npos ? first : parseRef(item.substr(dash + 1), numbered, segment);
        if (last.component < first.component || (last.component == first.component && first.hasPoint &&
                                                 last.hasPoint && last.point < first.point)) {
          fail(segment.place, badDelineation(segment));
        }
        const std::size_t begin = pointOf(first, false, numbered);
        const std::size_t end = pointOf(last, true, numbered);
        for (std::size_t p = begin; p < end; ++p) {
          const unsigned char here = static_cast<unsigned char>((p == begin && first.hasPoint ? kFirst : 0) |
                                                                (p + 1 == end && last.hasPoint ? kLast : 0));
          if (owner[p] != detail::kNoCharacter && owner[p] != c) {
            if ((here & kFirst) != 0 && role[p] == kLast) {
              owner[p] = c;  // ends the other range, begins this one
              role[p] = here;
              continue;
            }
            if ((here & kLast) != 0 && role[p] == kFirst) continue;  // begins the other range
          }
          if (owner[p] != detail::kNoCharacter) {
            fail(segment.place,
                 owner[p] == c ? "names point " + std::to_string(p) + " of the ink twice"
                               : "shares point " + std::to_string(p) + " of the ink with " + names(marks, p));
          }
          owner[p] = c;
          role[p] = here;
        }
      }
    }
    return marks;
  }

  static const std::string& names(const Marks& marks, std::size_t p) { return marks.names[marks.owner[p]]; }

  [[noreturn]] void failLevel(const std::string& level) const {
    std::set<std::string> present(levels_.begin(), levels_.end());
    std::string list;
    for (const std::string& name : present) list += (list.empty() ? "" : ", ") + name;
    fail("", "no .SEGMENT at level " + level + " (the file has " + list + ")");
  }

  void readTruth() {
    if (segments_.empty()) {
      if (!options_.unit.empty()) fail("", "no .SEGMENT at level " + options_.unit + " (the file has none)");
      return;
    }
    if (ink_.strokes.empty()) fail("", "no strokes");
    // Pen-up blocks are components only where the file records pen-up points.
    bool penUpData = false;
    for (const Component& component : components_)
      penUpData = penUpData || (!component.down && component.points > 0);
    std::vector<Component> numbered;
    for (const Component& component : components_) {
      if (component.down || penUpData) numbered.push_back(component);
    }
    Marks marks = mark(levelKey(level_.empty() ? "CHARACTER" : level_), numbered, true);
    // Asked for by name, a level without segments is a mistake; the default
    // level may simply not be written.
    if (!marks.written && !level_.empty()) failLevel(level_);
    if (!options_.unit.empty()) readUnits(numbered);
    if (marks.labels.empty()) return;
    if (std::all_of(marks.qualities.begin(), marks.qualities.end(),
                    [](const std::string& q) { return q.empty(); }))
      marks.qualities.clear();
    ink_.truth =
        detail::truthFromPointOwners(ink_, marks.owner, marks.labels, marks.names, true, marks.qualities);
  }

  void readUnits(const std::vector<Component>& numbered) {
    const Marks units = mark(levelKey(options_.unit), numbered, false);
    if (!units.written) failLevel(options_.unit);
    ink_.units.resize(units.labels.size());
    for (std::size_t u = 0; u < units.labels.size(); ++u) {
      ink_.units[u].name = units.names[u];
      ink_.units[u].label = units.labels[u];
      ink_.units[u].quality = units.qualities[u];
    }
    for (std::size_t p = 0; p < units.owner.size(); ++p) {
      if (units.owner[p] != detail::kNoCharacter) ink_.units[units.owner[p]].points.push_back(p);
    }
    // A unit whose every point went to its neighbours holds nothing to score.
    std::erase_if(ink_.units, [](const Unit& unit) { return unit.points.empty(); });
  }

  std::string_view bytes_;
  const std::string& source_;
  const std::string& level_;
  const ReadOptions& options_;
  Ink ink_;
  std::vector<std::string_view> channels_;
  std::size_t x_ = 0;
  std::size_t y_ = 0;
  std::vector<Component> components_;
  bool open_ = false;
  std::size_t downPoints_ = 0;
  std::size_t lineNumber_ = 0;
  std::vector<Segment> segments_;
  std::vector<std::string> levels_;
};

}  // namespace

Ink readUnipen(std::string_view bytes, const std::string& source, const ReadOptions& options) {
  return UnipenReader(bytes, source, options).read();
}

}  // namespace vardelo::ink
