// SPDX-License-Identifier: Apache-2.0
// W3C InkML: <trace> elements read through their traceFormat's channel order,
// and truth-annotated <traceGroup>s as the ground-truth characters.
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <unordered_map>

#include "ink.h"

namespace vardelo::ink {
namespace {

// Drops a namespace prefix, so "inkml:trace" and "trace" both give "trace". Text nodes have an
// empty name and so match no element name in the walks. The view points into the document's own
// memory.
std::string_view localName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// An xml:id wins over a plain id. With neither, the missing attribute reads as "", so callers take
// an empty string to mean no id.
std::string idOf(const pugi::xml_node& node) {
  if (auto id = node.attribute("xml:id")) return id.value();
  return node.attribute("id").value();
}

// References are written "#id" or "id".
std::string refTarget(const char* value) {
  std::string_view ref = value;
  if (!ref.empty() && ref[0] == '#') ref.remove_prefix(1);
  return std::string(ref);
}

// Describes how many values a point has and at which positions in it X and Y stand. The defaults
// mean plain "x y" pairs and serve traces that come before any format.
struct Channels {
  std::size_t regular = 2;       // values every point has
  std::size_t intermittent = 0;  // values a point may add
  std::size_t x = 0;
  std::size_t y = 1;
};

// Reads one document, once. read() depends on its order: ids are indexed first because contexts
// and traces refer to each other by id, walk() then turns traces into strokes and records their
// numbers, and readTruth() needs those numbers to translate groups into stroke sets.
class InkmlReader {
 public:
  InkmlReader(std::string_view bytes, const std::string& source)
      : bytes_(bytes), lines_(bytes), source_(source) {}

  Ink read() {
    // Forcing UTF-8 keeps the parser from converting the text, so its offsets remain byte
    // positions in bytes_ and can be turned into lines and columns.
    const pugi::xml_parse_result parsed =
        document_.load_buffer(bytes_.data(), bytes_.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
      detail::fail(source_, lines_.lineColumn(static_cast<std::size_t>(parsed.offset)),
                   std::string("malformed XML: ") + parsed.description());
    }
    const pugi::xml_node root = document_.document_element();
    if (localName(root) != "ink") detail::fail(source_, place(root), "the root element is not <ink>");
    ink_.source = source_;
    indexIds(root);
    // Passed by reference through the whole walk, so that a format found under the root reaches
    // the traces that follow it.
    Channels current;
    walk(root, current, nullptr);
    readTruth();
    // Moves the result out of the member, which is why a reader serves for a single read().
    return std::move(ink_);
  }

 private:
  // pugixml reports a negative offset when it has no position for a node; the place is then empty
  // and describe() leaves out the brackets.
  std::string place(const pugi::xml_node& node) const {
    const std::ptrdiff_t offset = node.offset_debug();
    if (offset < 0) return "";
    return "line " + lines_.lineColumn(static_cast<std::size_t>(offset));
  }

  std::string describe(const char* what, const pugi::xml_node& node) const {
    std::string text = what;
    const std::string id = idOf(node);
    if (!id.empty()) text += " \"" + id + "\"";
    const std::string where = place(node);
    if (!where.empty()) text += " (" + where + ")";
    return text;
  }

  void indexIds(const pugi::xml_node& root) { collect(root, 0); }

  // Also bounds the nesting, so that the walks below cannot run out of stack.
  void collect(const pugi::xml_node& node, int depth) {
    // The check comes before the descent, since this function recurses too. It must run ahead of
    // walk(), which has no depth limit of its own.
    if (depth > kMaxDepth) detail::fail(source_, place(node), "elements nest too deep");
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      const std::string id = idOf(child);
      // emplace keeps the first entry, so with duplicate ids the element that comes first in the
      // document is the one references reach. The root's own id is not indexed, as only children
      // are looked at.
      if (!id.empty()) ids_.emplace(id, child);
      collect(child, depth + 1);
    }
  }

  // Strokes are found by the identity of the XML node, not by id, so traces without an id work as
  // well. A trace that walk() passed over, such as one inside <definitions>, has no entry and is
  // refused here.
  std::size_t strokeOf(const pugi::xml_node& trace, const pugi::xml_node& from) const {
    const auto found = traceIndex_.find(trace.internal_object());
    if (found == traceIndex_.end()) {
      detail::fail(source_, describe("traceView", from), "names a trace that is not part of the ink");
    }
    return found->second;
  }

  // References may share and repeat groups; a bound on the work keeps a
  // small hostile file from taking exponential time.
  void spend(const pugi::xml_node& from) {
    // The count runs over the whole file and is not reset between groups. The depth limit alone
    // would not do: twenty levels of groups that each view the next one twice already make 2^20 =
    // 1048576 visits.
    if (++work_ > kMaxReferenceWork)
      detail::fail(source_, describe("traceView", from), "too many references");
  }

  // Gives a null node for an unknown id, which each caller must test. An empty reference finds
  // nothing either, because empty ids are not indexed.
  pugi::xml_node lookup(const std::string& id) const {
    const auto found = ids_.find(id);
    return found == ids_.end() ? pugi::xml_node() : found->second;
  }

  // Each traceFormat is read once, however many contexts and traces name
  // it: a format may have hundreds of thousands of channels.
  Channels channelsOf(const pugi::xml_node& format) const {
    const auto known = formats_.find(format.internal_object());
    if (known != formats_.end()) return known->second;
    const Channels channels = readChannels(format);
    formats_.emplace(format.internal_object(), channels);
    return channels;
  }

  Channels readChannels(const pugi::xml_node& format) const {
    Channels channels;
    // Counting starts from zero because the default of 2 stands for the case without a format. The
    // default x and y are replaced as well, or the check at the end fails.
    channels.regular = 0;
    bool haveX = false;
    bool haveY = false;
    auto add = [&](const pugi::xml_node& channel, bool intermittent) {
      const std::string_view name = channel.attribute("name").value();
      const std::size_t index = channels.regular + channels.intermittent;
      // An intermittent X or Y does not count, since a point may leave it out. For regular
      // channels T, X, Y this gives x = 1, y = 2 and regular = 3. If a name is repeated, the last
      // one wins.
      if (!intermittent && (name == "X" || name == "x")) {
        channels.x = index;
        haveX = true;
      } else if (!intermittent && (name == "Y" || name == "y")) {
        channels.y = index;
        haveY = true;
      }
      if (intermittent) {
        ++channels.intermittent;
      } else {
        ++channels.regular;
      }
    };
    for (pugi::xml_node child : format.children()) {
      if (localName(child) == "channel") {
        add(child, false);
      } else if (localName(child) == "intermittentChannels") {
        for (pugi::xml_node channel : child.children()) {
          if (localName(channel) == "channel") add(channel, true);
        }
      }
    }
    if (!haveX || !haveY) detail::fail(source_, describe("traceFormat", format), "has no X and Y channels");
    return channels;
  }

  // The traceFormat a <context> or <inkSource> stands for, if it names one.
  // Resolved once per context: every trace may name the same one.
  std::optional<Channels> formatOfContext(const pugi::xml_node& context, int depth = 0) const {
    // A context found to name no format is remembered too, as an empty optional, so it is not
    // searched again. The entry is made only after resolving, so a circle of references is ended
    // by the depth limit in resolveContext(), not by this table.
    const auto known = contexts_.find(context.internal_object());
    if (known != contexts_.end()) return known->second;
    const std::optional<Channels> channels = resolveContext(context, depth);
    contexts_.emplace(context.internal_object(), channels);
    return channels;
  }

  // The first source that yields a format wins: child elements in document order, then
  // traceFormatRef, then contextRef. An empty result is no error; the caller keeps the format it
  // already has.
  std::optional<Channels> resolveContext(const pugi::xml_node& context, int depth) const {
    // Stops contexts that refer back to themselves. The depth grows by one for each nested source
    // or reference followed.
    if (depth > 8) detail::fail(source_, describe("context", context), "references nest too deep");
    for (pugi::xml_node child : context.children()) {
      if (localName(child) == "traceFormat") {
        // With an href the element only stands for another format, and its own channels are not
        // looked at.
        if (const char* ref = child.attribute("href").value(); *ref) return formatByRef(child, ref, depth);
        return channelsOf(child);
      }
      if (localName(child) == "inkSource") {
        // An inkSource without a format does not end the search; later children and the attributes
        // still get their turn.
        if (auto inner = formatOfContext(child, depth + 1)) return inner;
      }
    }
    if (const char* ref = context.attribute("traceFormatRef").value(); *ref)
      return formatByRef(context, ref, depth);
    if (const char* ref = context.attribute("contextRef").value(); *ref) {
      const pugi::xml_node target = lookup(refTarget(ref));
      if (!target)
        detail::fail(source_, describe("context", context), "contextRef names nothing: " + std::string(ref));
      return formatOfContext(target, depth + 1);
    }
    return std::nullopt;
  }

  // The target may be a traceFormat itself or an element that leads to one, such as a context.
  // Unlike in resolveContext(), finding no format is an error here, because the reference promised
  // one.
  Channels formatByRef(const pugi::xml_node& from, const char* ref, int depth) const {
    const pugi::xml_node target = lookup(refTarget(ref));
    if (!target)
      detail::fail(source_, describe(from.name(), from), "names no traceFormat: " + std::string(ref));
    if (localName(target) == "traceFormat") return channelsOf(target);
    if (auto channels = formatOfContext(target, depth + 1)) return *channels;
    detail::fail(source_, describe(from.name(), from), "names no traceFormat: " + std::string(ref));
  }

  // Walks in document order: a <context> or <traceFormat> directly under
  // <ink> changes the format of the traces after it.
  void walk(const pugi::xml_node& node, Channels& current, const Channels* groupFormat) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      const std::string_view name = localName(child);
      // Traces in here are templates for the walk's purposes: they become no strokes, though
      // indexIds() has made their ids, and those of contexts and formats, available to references.
      if (name == "definitions") continue;
      if (name == "context" && node == document_.document_element()) {
        if (auto channels = formatOfContext(child)) current = *channels;
      } else if (name == "traceFormat" && node == document_.document_element()) {
        current = channelsOf(child);
      } else if (name == "trace") {
        readTrace(child, groupFormat != nullptr ? *groupFormat : current);
      } else if (name == "traceGroup") {
        if (const char* ref = child.attribute("contextRef").value(); *ref) {
          const pugi::xml_node target = lookup(refTarget(ref));
          if (!target)
            detail::fail(source_, describe("traceGroup", child),
                         "contextRef names nothing: " + std::string(ref));
          const auto channels = formatOfContext(target);
          // A context without a format falls back to the enclosing group's format, then to the
          // current one. The local copy outlives the recursive call that gets its address.
          const Channels inner = channels ? *channels : (groupFormat ? *groupFormat : current);
          walk(child, current, &inner);
        } else {
          walk(child, current, groupFormat);
        }
      }
    }
  }

  void readTrace(const pugi::xml_node& trace, const Channels& inherited) {
    Channels channels = inherited;
    if (const char* ref = trace.attribute("contextRef").value(); *ref) {
      const pugi::xml_node target = lookup(refTarget(ref));
      if (!target)
        detail::fail(source_, describe("trace", trace), "contextRef names nothing: " + std::string(ref));
      // The trace's own context comes before anything inherited, but only if it leads to a format.
      if (auto own = formatOfContext(target)) channels = *own;
    }
    Stroke stroke;
    // Must be set before parsing, because the errors in parseTraceText() quote it.
    stroke.place = describe("trace", trace);
    parseTraceText(trace.child_value(), channels, stroke);
    if (stroke.points.empty()) detail::fail(source_, stroke.place, "trace has no points");
    // The size before the push is the number this stroke is about to get, so the two lines must
    // keep their order.
    traceIndex_.emplace(trace.internal_object(), ink_.strokes.size());
    ink_.strokes.push_back(std::move(stroke));
  }

  // Values of a point are separated by blanks, points by commas. A value may
  // carry a qualifier: '!' explicit, '\'' first difference, '"' second
  // difference; a qualifier holds for its channel until another is given.
  void parseTraceText(std::string_view text, const Channels& channels, Stroke& stroke) {
    // Kept per channel across the points of a trace: value is the last absolute value, velocity
    // the last difference, and seen tells whether there is an earlier value to take a difference
    // from.
    struct ChannelState {
      char mode = '!';
      double value = 0;
      double velocity = 0;
      bool seen = false;
    };
    const std::size_t width = channels.regular + channels.intermittent;
    // State only for the channels the trace writes: a format may name
    // hundreds of thousands of intermittent channels that no point uses, and
    // every trace would pay for them.
    std::vector<ChannelState> state;
    std::vector<double> values;
    std::size_t pos = 0;
    std::size_t pointNumber = 0;
    auto finishPoint = [&]() {
      if (values.empty()) {
        detail::fail(source_, stroke.place + " point " + std::to_string(pointNumber), "empty point");
      }
      // Intermittent values may be left off from the end of a point, so counts from regular up to
      // width are accepted.
      if (values.size() < channels.regular || values.size() > width) {
        detail::fail(source_, stroke.place + " point " + std::to_string(pointNumber),
                     "has " + std::to_string(values.size()) + " value" + (values.size() == 1 ? "" : "s") +
                         ", its traceFormat has " + std::to_string(channels.regular) + " channels");
      }
      stroke.points.push_back(Point{values[channels.x], values[channels.y]});
      values.clear();
      ++pointNumber;
    };
    // True while a point is begun but not yet closed by a comma. "1 2," is therefore one point,
    // while a leading comma or ",," closes a point without values and fails.
    bool any = false;
    while (pos < text.size()) {
      const char c = text[pos];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos;
        continue;
      }
      if (c == ',') {
        finishPoint();
        any = false;
        ++pos;
        continue;
      }
      const std::size_t channel = values.size();
      if (channel >= width) {
        detail::fail(source_, stroke.place + " point " + std::to_string(pointNumber),
                     "has more values than its traceFormat has channels");
      }
      // The resize may move the states, so the reference below is taken after it and used only
      // within this turn of the loop.
      if (channel >= state.size()) state.resize(channel + 1);
      ChannelState& st = state[channel];
      if (c == '!' || c == '\'' || c == '"') {
        st.mode = c;
        ++pos;
      }
      const char* begin = text.data() + pos;
      const char* end = text.data() + text.size();
      // from_chars takes no leading '+'.
      if (begin < end && *begin == '+') ++begin;
      double number = 0;
      const auto [next, error] = std::from_chars(begin, end, number);
      // from_chars also accepts "inf" and "nan", which are no coordinates, hence the second test.
      if (error != std::errc() || !std::isfinite(number)) {
        std::string token(text.substr(pos, std::min<std::size_t>(12, text.size() - pos)));
        detail::fail(source_, stroke.place + " point " + std::to_string(pointNumber),
                     "not a number: \"" + token + "\"");
      }
      // Parsing stops at the first character that cannot belong to the number, so values need no
      // blank between them: "10-5" is read as 10 and then -5, and "10'5" as 10 and then a
      // difference of 5.
      pos = static_cast<std::size_t>(next - text.data());
      // For one channel, the values 10, '3, 4, "1 become 10, 13, 17, 22: the 4 is still a first
      // difference, and "1 raises the velocity from 4 to 5. Explicit values keep the velocity up
      // to date, so 10, 12, "1 ends at 12 + 3 = 15.
      if (st.mode == '!') {
        if (st.seen) st.velocity = number - st.value;
        st.value = number;
      } else if (st.mode == '\'') {
        st.velocity = number;
        st.value += number;
      } else {
        st.velocity += number;
        st.value += st.velocity;
      }
      st.seen = true;
      values.push_back(st.value);
      any = true;
    }
    // The last point usually has no comma after it and is closed here.
    if (any) finishPoint();
  }

  // Appends the strokes a view stands for, in the order reached. A trace reached twice is appended
  // twice.
  void gatherTraces(const pugi::xml_node& view, std::vector<std::size_t>& strokes, int depth) {
    const char* ref = view.attribute("traceDataRef").value();
    const pugi::xml_node target = lookup(refTarget(ref));
    if (!target)
      detail::fail(source_, describe("traceView", view), "names no trace: \"" + std::string(ref) + "\"");
    // Ends views that lead back to themselves; each group or view followed adds one to the depth.
    if (depth > 32) detail::fail(source_, describe("traceView", view), "references nest too deep");
    const std::string_view kind = localName(target);
    spend(view);
    if (kind == "trace") {
      strokes.push_back(strokeOf(target, view));
    } else if (kind == "traceGroup" || kind == "traceView") {
      gatherGroup(target, strokes, depth + 1);
    } else {
      detail::fail(source_, describe("traceView", view),
                   "names a <" + std::string(target.name()) + ">, not a trace");
    }
  }

  // Takes a view as well as a group, so gatherTraces() can pass on either kind of target. The two
  // functions call each other until only traces remain.
  void gatherGroup(const pugi::xml_node& group, std::vector<std::size_t>& strokes, int depth) {
    if (localName(group) == "traceView") {
      gatherTraces(group, strokes, depth);
      return;
    }
    for (pugi::xml_node child : group.children()) {
      const std::string_view name = localName(child);
      if (name == "trace") {
        spend(child);
        strokes.push_back(strokeOf(child, child));
      }
      if (name == "traceView") gatherTraces(child, strokes, depth);
      // Nested groups are included whether or not they carry a truth of their own.
      if (name == "traceGroup") gatherGroup(child, strokes, depth + 1);
    }
  }

  static bool isTruth(const pugi::xml_node& annotation) {
    return localName(annotation) == "annotation" &&
           std::strcmp(annotation.attribute("type").value(), "truth") == 0;
  }

  // A character is a truth-annotated group that holds traces or trace views
  // itself; truth groups holding only groups (words, lines) are containers.
  void readTruth() {
    std::vector<std::vector<std::size_t>> sets;
    std::vector<std::string> labels;
    std::vector<std::string> names;
    // This pass only checks: the strokes are thrown away, but a bad reference fails the file even
    // when no truth group uses the view. Its visits count toward the same work limit as the pass
    // below.
    for (const pugi::xpath_node& found : document_.select_nodes("//*[local-name()='traceView']")) {
      std::vector<std::size_t> ignored;
      gatherTraces(found.node(), ignored, 0);
    }
    for (const pugi::xpath_node& found : document_.select_nodes("//*[local-name()='traceGroup']")) {
      const pugi::xml_node group = found.node();
      pugi::xml_node truth;
      bool holdsInk = false;
      for (pugi::xml_node child : group.children()) {
        // If a group has several truth annotations, the first one gives the label.
        if (!truth && isTruth(child)) truth = child;
        const std::string_view name = localName(child);
        if (name == "trace" || name == "traceView") holdsInk = true;
      }
      if (!truth || !holdsInk) continue;
      std::vector<std::size_t> strokes;
      gatherGroup(group, strokes, 0);
      // The three lists run in parallel: entry i of each belongs to the same character, so they
      // must be filled together.
      sets.push_back(std::move(strokes));
      labels.emplace_back(truth.child_value());
      names.push_back(describe("traceGroup", group));
    }
    // Without any truth-annotated character the ink's truth stays unset.
    if (!sets.empty()) ink_.truth = detail::truthFromStrokeSets(ink_, sets, labels, names);
  }

  // The root is at depth 0, so an element 256 levels below it is the deepest one accepted.
  static constexpr int kMaxDepth = 256;
  static constexpr std::size_t kMaxReferenceWork = 1000000;

  std::string_view bytes_;
  detail::LineIndex lines_;
  // Held by reference, as bytes_ is held as a view: the caller's string and buffer must outlive
  // the reader.
  const std::string& source_;
  std::size_t work_ = 0;
  // Owns the nodes that the tables below hold or use as keys. It is not changed after loading, so
  // the node addresses stay valid as keys.
  pugi::xml_document document_;
  std::map<std::string, pugi::xml_node> ids_;
  std::map<const void*, std::size_t> traceIndex_;
  // Both caches are mutable because the const functions that resolve formats fill them.
  mutable std::unordered_map<const void*, Channels> formats_;
  mutable std::unordered_map<const void*, std::optional<Channels>> contexts_;
  Ink ink_;
};

}  // namespace

Ink readInkml(std::string_view bytes, const std::string& source) { return InkmlReader(bytes, source).read(); }

}  // namespace vardelo::ink
