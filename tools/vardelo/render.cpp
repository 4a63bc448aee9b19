// SPDX-License-Identifier: Apache-2.0
#include "render.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "convert.h"

namespace vardelo::tool {
namespace {

// Distinct on white and none of them the red and orange of the error marks.
constexpr const char* kPalette[] = {"#1f77b4", "#2ca02c", "#9467bd", "#8c564b",
                                    "#17becf", "#e377c2", "#7f7f7f", "#bcbd22"};
// The marks and the legend samples both take these colours, so changing one here changes both
// places.
constexpr const char* kWrongColour = "#d62728";
constexpr const char* kMissedColour = "#ff7f0e";

// Makes text fit for element content and for double-quoted attributes alike. It works byte by
// byte, and the bytes of a multi-byte UTF-8 character are all 0x80 or above, so they pass through
// unchanged; the cast to unsigned keeps them from comparing as negative and being taken for
// control characters.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters are not allowed in XML 1.0.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
          // One space per control character, so a line break in a title also becomes a space; only
          // the tab is kept.
          out += ' ';
        } else {
          out += c;
        }
    }
  }
  return out;
}

// Coordinates to two decimals at most: enough for a picture, and short.
std::string num(double value) { return numberText(std::round(value * 100.0) / 100.0); }

// Gives the four geometry attributes of a rect element, grown by `pad` on every side: left 10,
// right 30 and pad 2 give x 8 and width 24. The padding also gives a visible box to a single dot,
// whose own box has no size.
std::string rect(const Box& box, double pad) {
  return "x=\"" + num(box.left - pad) + "\" y=\"" + num(box.top - pad) + "\" width=\"" +
         num(box.right - box.left + 2 * pad) + "\" height=\"" + num(box.bottom - box.top + 2 * pad) + "\"";
}

// The palette repeats after its eight colours, so character 8 is drawn in the colour of character
// 0.
const char* colourOf(std::size_t character) {
  return kPalette[character % (sizeof kPalette / sizeof kPalette[0])];
}

// Text widths are estimated, as no font is at hand: DejaVu Sans digits and
// letters average a little over half the font size.
double labelWidth(const std::string& text, double font) {
  double count = 0;
  for (char ch : text) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so a two-byte letter
    // counts once.
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) count += 1;
  }
  // With font 10, "123" is taken to be 10 * 0.62 * 3 = 18.6 wide.
  return font * 0.62 * count;
}

// One kind of mark in the legend with its wording. `text` is not owned: it must point to something
// that outlives the entry, as the string literals used below do.
struct LegendEntry {
  enum Kind { Character, Label, Truth, Wrong, Missed, Block } kind;
  const char* text;
  const char* kindName() const {
    // Indexed by the value of `kind`, so the names must stay in the order of the enumerators.
    static constexpr const char* kNames[] = {"character",   "label",        "truth",
                                             "wrong-split", "missed-split", "block"};
    return kNames[kind];
  }
};

}  // namespace

// Works in two passes. The first settles every size, row and band in ink coordinates; the second
// writes the elements, later ones over earlier ones. The height of the view depends on how many
// rows of labels, marks and legend are needed, so all of these must be placed before the svg
// element is written. Needs at least one character, and each character's first stroke needs a
// point: the median size and the first-point circle read them without a check.
std::string renderSvg(const ink::Ink& ink, const Segmentation& segmentation, const RenderOptions& options) {
  const std::vector<CharacterSpan>& chars = segmentation.characters;
  const Box all = boxOf(chars);

  // True characters may hold any strokes, or cut inside strokes: each box
  // is over the points of its character.
  std::vector<CharacterSpan> truthSpans;
  // Holds the same first points as `truthSpans`, as int so that they can be compared with the
  // predicted starts.
  std::vector<int> truthStarts;
  std::vector<std::size_t> truthOwner;  // per point, kLeftOut where the truth scores none
  if (ink.truth) {
    const std::vector<std::size_t> strokeStarts = ink.strokeStarts();
    for (std::size_t start : ink.truth->firstPoints(strokeStarts)) {
      // The position in this list is the number of the true character; `truthOwner`, the labels
      // and the qualities are all looked up by that number.
      truthStarts.push_back(static_cast<int>(start));
      CharacterSpan span;
      span.firstPoint = start;
      span.box = Box::empty();
      truthSpans.push_back(span);
    }
    truthOwner = ink.truth->pointCharacters(strokeStarts, ink.pointCount());
    // Runs on across the strokes, because `truthOwner` is indexed by the point's place in the
    // whole ink. It advances for left-out points too, or all later points would be given to the
    // wrong character.
    std::size_t point = 0;
    for (const ink::Stroke& stroke : ink.strokes) {
      for (const ink::Point& p : stroke.points) {
        const std::size_t c = truthOwner[point++];
        if (c != ink::kLeftOut) truthSpans[c].box.add(p.x, p.y);
      }
    }
  }

  // The unit every size is measured in: a typical character's larger side.
  std::vector<double> sides;
  // With truth the typical size comes from the true boxes, so characters the segmentation joined
  // or split do not shift the median.
  for (const CharacterSpan& span : truthSpans.empty() ? chars : truthSpans) {
    sides.push_back(std::max(span.box.right - span.box.left, span.box.bottom - span.box.top));
  }
  // Only the middle element is needed, so a full sort is avoided. For an even number this is the
  // upper of the two middle ones: 4, 10, 12, 30 gives 12.
  std::nth_element(sides.begin(), sides.begin() + static_cast<std::ptrdiff_t>(sides.size() / 2), sides.end());
  // The second term keeps pen and text from becoming too thin on long ink: a median of 50 in ink
  // 4000 wide gives max(50, 100) = 100.
  const double unit =
      std::max(sides[sides.size() / 2], std::max(all.right - all.left, all.bottom - all.top) / 40.0);
  // Ink that is a single dot has boxes of size zero; the floor of 8 keeps pen, font and margin,
  // and with them the view's height used as a divisor below, above zero.
  const double u = std::max(unit, 8.0);
  const double pen = u / 22.0;
  const double font = u / 5.0;
  const double margin = u * 0.35;

  // Marks of wrong and missed splits sit between the two characters the
  // split separates; close ones get their text on another row.
  struct Mark {
    // The strings of a mark are literals, so plain pointers are enough. `x` is in ink coordinates,
    // and `row` is filled in once the marks are sorted.
    const char* cls;
    const char* colour;
    double x;
    const char* text;
    bool dashed;
    int row = 0;
  };
  std::vector<Mark> marks;
  int wrong = 0;
  int missed = 0;
  if (ink.truth) {
    // Splits are compared by the index of the point they begin at, so a split one stroke away from
    // a true one counts as one wrong and one missed.
    const std::set<int> truthSet(truthStarts.begin(), truthStarts.end());
    const std::set<int> predictedSet(segmentation.starts.begin(), segmentation.starts.end());
    // The first character has no split before it, so this loop and the one over the true
    // characters both start at 1.
    for (std::size_t c = 1; c < chars.size(); ++c) {
      if (truthSet.count(static_cast<int>(chars[c].firstPoint))) continue;
      // A cut in ink left out of scoring is neither right nor wrong.
      if (truthOwner[chars[c].firstPoint] == ink::kLeftOut) continue;
      ++wrong;
      // The mark stands halfway between the facing sides of the two boxes: right side 40 and left
      // side 50 give 45. If the boxes overlap it falls inside the overlap.
      marks.push_back({"wrong-split", kWrongColour, (chars[c - 1].box.right + chars[c].box.left) / 2,
                       "wrong split", false});
    }
    // Characters from `Segmenter::run` begin at stroke starts, so a true character that begins
    // inside a stroke is always counted as missed.
    for (std::size_t t = 1; t < truthSpans.size(); ++t) {
      if (predictedSet.count(static_cast<int>(truthSpans[t].firstPoint))) continue;
      ++missed;
      marks.push_back({"missed-split", kMissedColour,
                       (truthSpans[t - 1].box.right + truthSpans[t].box.left) / 2, "missed split", true});
    }
  }
  // The rows below are filled in one sweep from left to right, remembering only where each row
  // ends; that works only if the marks come in order of x.
  std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.x < b.x; });
  const double markFont = font * 0.8;
  // The factor 12 is the number of characters in the longer of the two texts; "wrong split" has 11
  // and fits in the same width.
  const double markTextWidth = markFont * 0.62 * 12;  // "missed split"
  constexpr int kMarkRows = 3;
  // Far left of any ink, so every row counts as free for its first mark.
  double rowEnd[kMarkRows] = {-1e300, -1e300, -1e300};
  int rowsUsed = 0;
  for (Mark& m : marks) {
    int row = 0;
    for (int r = 0; r < kMarkRows; ++r) {
      if (m.x - markTextWidth / 2 > rowEnd[r] + markFont * 0.3) {
        row = r;
        break;
      }
      // Remembers the row that ends furthest left. When no row has room the mark goes there, where
      // its text overlaps the one before it the least.
      if (rowEnd[r] < rowEnd[row]) row = r;
    }
    m.row = row;
    rowEnd[row] = m.x + markTextWidth / 2;
    rowsUsed = std::max(rowsUsed, row + 1);
  }
  // With truth one row is reserved even if there is nothing to mark; without truth the band
  // vanishes. Two rows at font 10 take 10 * (0.9 + 2) = 29.
  const double markBand = ink.truth ? font * (0.9 + 1.0 * std::max(rowsUsed, 1)) : 0.0;

  // Start labels stand on rows above the ink, left-aligned with their box;
  // one that would touch the label before it on a row goes up a row, so no
  // two labels overlap however close or nested the characters are.
  const double labelGap = font * 0.3;
  // The indices are sorted rather than the characters, because `labelRow`, the colours and the
  // data attributes all go by the character's number. Characters with the same left side keep
  // their order.
  std::vector<std::size_t> byLeft(chars.size());
  for (std::size_t c = 0; c < chars.size(); ++c) byLeft[c] = c;
  std::stable_sort(byLeft.begin(), byLeft.end(),
                   [&](std::size_t a, std::size_t b) { return chars[a].box.left < chars[b].box.left; });
  std::vector<int> labelRow(chars.size(), 0);
  std::vector<double> labelRowEnd;
  for (std::size_t c : byLeft) {
    // Must stay equal to the x at which the start label is written below, or the test for overlap
    // would be made for another place.
    const double x = chars[c].box.left - pen * 3;
    // Takes the lowest row with room and opens a new one when there is none. Unlike the marks,
    // labels have no limit on rows; the band above the ink grows with them.
    std::size_t row = 0;
    while (row < labelRowEnd.size() && x < labelRowEnd[row] + labelGap) ++row;
    // Only makes the slot; the next line sets its true end.
    if (row == labelRowEnd.size()) labelRowEnd.push_back(0);
    labelRowEnd[row] = x + labelWidth(std::to_string(chars[c].firstPoint), font);
    labelRow[c] = static_cast<int>(row);
  }
  // The step of 1.05 per row is the one the labels' y uses below, so the two must change together.
  // Two rows at font 10 take 10 * (1.9 + 2.1) = 40.
  const double labelBand =
      font * (1.9 + 1.05 * static_cast<double>(std::max<std::size_t>(labelRowEnd.size(), 1)));

  std::ostringstream caption;
  // The title or source is the only part that can hold markup characters, so it is escaped here
  // and the finished caption is later written as it stands. Escaping it again would show the
  // entities as text.
  caption << escape(options.title.empty() ? ink.source : options.title) << " \xE2\x80\x94 " << chars.size()
          << (chars.size() == 1 ? " character" : " characters");
  if (segmentation.method == Method::Line) {
    caption << " by the line segmenter";
  } else if (segmentation.method == Method::LineZinnia) {
    caption << " by the line segmenter with zinnia";
  } else {
    caption << " at sensitivity " << segmentation.sensitivity;
  }
  if (ink.truth) {
    caption << " \xC2\xB7 truth " << truthSpans.size() << ", " << wrong
            << (wrong == 1 ? " wrong split" : " wrong splits") << ", " << missed << " missed";
  }
  if (options.blocks) {
    caption << " \xC2\xB7 " << segmentation.blocks.size()
            << (segmentation.blocks.size() == 1 ? " block (dotted)" : " blocks (dotted)");
  }
  const std::string captionText = caption.str();
  // Its width from the number of code points, so that the picture is wide enough to hold it.
  const double captionFont = font * 0.85;
  // The count is taken after escaping, so an entity counts as several characters and the estimate
  // errs on the wide side.
  double captionWidth = 0;
  for (char ch : captionText) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) captionWidth += captionFont * 0.56;
  }
  const double captionBand = font * 2.0;

  // The legend names what the picture shows, one entry per kind of mark.
  std::vector<LegendEntry> legend = {
      {LegendEntry::Character,
       chars.size() == 1 ? "character, its first point" : "a character in its colour, its first point"},
      {LegendEntry::Label, "index of its first point"}};
  if (ink.truth) legend.push_back({LegendEntry::Truth, "true character"});
  // Marks get an entry only if at least one was drawn, while the true character's entry depends on
  // the truth alone.
  if (wrong > 0) legend.push_back({LegendEntry::Wrong, "wrong split"});
  if (missed > 0) legend.push_back({LegendEntry::Missed, "missed split"});
  if (options.blocks) legend.push_back({LegendEntry::Block, "merged block"});
  const double legendFont = font * 0.75;
  const double swatch = legendFont * 1.6;
  // The wider of ink and caption decides. The legend has no say in it and wraps to fit instead.
  const double contentWidth = std::max((all.right - all.left) + 2 * margin, captionWidth + 2 * margin);
  // Entries flow left to right and wrap at the picture's width.
  std::vector<std::pair<double, int>> legendPlace;  // x from all.left, row
  {
    double x = 0;
    int row = 0;
    for (const LegendEntry& entry : legend) {
      // Words are narrower than digits.
      const double width =
          swatch + legendFont * 0.5 + labelWidth(entry.text, legendFont) * 0.9 + legendFont * 1.5;
      // Without the test for x > 0, an entry wider than the whole row would leave an empty row
      // before it. With 90 to fill, an entry of width 40 at x 60 would reach 100 and so moves to
      // the next row.
      if (x > 0 && x + width > contentWidth - 2 * margin) {
        x = 0;
        ++row;
      }
      legendPlace.emplace_back(x, row);
      x += width;
    }
  }
  // Rows only ever go up, so the last entry's row is the highest.
  const int legendRows = legendPlace.empty() ? 0 : legendPlace.back().second + 1;
  const double legendBand = legendFont * 1.6 * legendRows + font * 0.4;

  // Everything is drawn in the ink's own coordinates; the view box is placed around the ink and
  // its bands instead of the ink being moved, so its corner may well be negative.
  const double viewLeft = all.left - margin;
  const double viewTop = all.top - margin - labelBand;
  const double viewWidth = contentWidth;
  const double viewHeight =
      (all.bottom - all.top) + 2 * margin + labelBand + markBand + captionBand + legendBand;
  // About 300 pixels high, at most 2400 wide.
  double scale = 300.0 / viewHeight;
  // A view of 1000 by 100 would be 3000 pixels wide at scale 3, so the scale drops to 2.4 and the
  // picture becomes 2400 by 240. One scale serves both sides, which keeps the proportions.
  if (viewWidth * scale > 2400.0) scale = 2400.0 / viewWidth;
  const double markTop = all.bottom + margin * 0.6;
  // The baseline lies 1.3 font sizes into the caption band, below the band of the marks.
  const double captionY = all.bottom + margin + markBand + font * 1.3;

  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" << num(viewLeft) << ' ' << num(viewTop) << ' '
      << num(viewWidth) << ' ' << num(viewHeight) << "\" width=\"" << std::lround(viewWidth * scale)
      << "\" height=\"" << std::lround(viewHeight * scale)
      << "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
  svg << "<rect class=\"background\" x=\"" << num(viewLeft) << "\" y=\"" << num(viewTop) << "\" width=\""
      << num(viewWidth) << "\" height=\"" << num(viewHeight) << "\" fill=\"#ffffff\"/>\n";

  // True characters first, so that everything else is drawn over them.
  if (ink.truth) {
    svg << "<g class=\"truth\" fill=\"#f3f3f3\" stroke=\"#9a9a9a\" stroke-width=\"" << num(pen * 0.5)
        << "\">\n";
    // The title elements hold the label and quality, where there are any; viewers usually show
    // them as tooltips.
    for (std::size_t i = 0; i < truthSpans.size(); ++i) {
      svg << "  <rect class=\"truth-box\" " << rect(truthSpans[i].box, margin * 0.5) << " rx=\""
          << num(pen * 2) << "\"><title>true character " << i
          << (ink.truth->labels[i].empty() ? std::string() : std::string(" ") + escape(ink.truth->labels[i]))
          << (ink.truth->quality(i).empty() ? std::string() : " (" + escape(ink.truth->quality(i)) + ")")
          << ", starts at point " << truthSpans[i].firstPoint << "</title></rect>\n";
    }
    svg << "</g>\n";
  }

  // Blocks have no fill, so the true boxes under them stay visible.
  if (options.blocks) {
    svg << "<g class=\"blocks\" fill=\"none\" stroke=\"#555555\" stroke-width=\"" << num(pen * 0.45)
        << "\" stroke-dasharray=\"" << num(pen * 1.2) << ' ' << num(pen * 1.2) << "\">\n";
    for (std::size_t i = 0; i < segmentation.blocks.size(); ++i) {
      svg << "  <rect class=\"block\" " << rect(segmentation.blocks[i], pen * 1.5) << "><title>block " << i
          << "</title></rect>\n";
    }
    svg << "</g>\n";
  }

  for (std::size_t c = 0; c < chars.size(); ++c) {
    const CharacterSpan& span = chars[c];
    const char* colour = colourOf(c);
    // Stroke and fill set on the group pass to its children, so a child that needs only one of
    // them has to switch the other off with "none".
    svg << "<g class=\"character\" data-index=\"" << c << "\" data-start=\"" << span.firstPoint
        << "\" stroke=\"" << colour << "\" fill=\"" << colour << "\">\n";
    svg << "  <rect class=\"char-box\" " << rect(span.box, pen * 3)
        << " fill-opacity=\"0.07\" stroke-width=\"" << num(pen * 0.6) << "\" stroke-dasharray=\""
        << num(pen * 3) << ' ' << num(pen * 2) << "\"/>\n";
    svg << "  <g fill=\"none\" stroke-width=\"" << num(pen)
        << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    // A stroke written late (after the next character began) is drawn with
    // the character it belongs to.
    for (std::size_t s : span.strokes) {
      const std::vector<ink::Point>& points = ink.strokes[s].points;
      svg << "    <polyline data-stroke=\"" << s << "\" points=\"";
      for (std::size_t k = 0; k < points.size(); ++k) {
        svg << (k ? " " : "") << num(points[k].x) << ',' << num(points[k].y);
      }
      // One point is a dot: a zero-length line shows as one with round caps.
      if (points.size() == 1) svg << ' ' << num(points[0].x) << ',' << num(points[0].y);
      svg << "\"/>\n";
    }
    svg << "  </g>\n";
    // Strokes are listed in writing order, so the front one holds the point that `firstPoint`
    // names.
    const ink::Point& first = ink.strokes[span.strokes.front()].points.front();
    svg << "  <circle class=\"first-point\" cx=\"" << num(first.x) << "\" cy=\"" << num(first.y) << "\" r=\""
        << num(pen * 1.6) << "\" stroke=\"none\"/>\n";
    // In SVG y grows downwards, so higher rows are reached by subtracting.
    svg << "  <text class=\"start-label\" data-row=\"" << labelRow[c] << "\" x=\""
        << num(span.box.left - pen * 3) << "\" y=\""
        << num(all.top - margin * 0.9 - labelRow[c] * font * 1.05) << "\" font-size=\"" << num(font)
        << "\" stroke=\"none\">" << span.firstPoint << "</text>\n";
    svg << "</g>\n";
  }

  const double lineTop = all.top - margin * 0.8;
  for (const Mark& m : marks) {
    // Rows of mark texts go downwards, and each line ends just above its own text, so a mark on a
    // lower row has a longer line.
    const double textY = markTop + markFont * 1.3 + m.row * font;
    svg << "<g class=\"" << m.cls << "\" stroke=\"" << m.colour << "\" fill=\"" << m.colour << "\">\n"
        << "  <line x1=\"" << num(m.x) << "\" y1=\"" << num(lineTop) << "\" x2=\"" << num(m.x) << "\" y2=\""
        << num(textY - markFont) << "\" stroke-width=\"" << num(pen * 0.9) << "\""
        << (m.dashed ? " stroke-dasharray=\"" + num(pen * 2.5) + " " + num(pen * 1.5) + "\"" : std::string())
        << "/>\n"
        << "  <text x=\"" << num(m.x) << "\" y=\"" << num(textY) << "\" font-size=\"" << num(markFont)
        << "\" text-anchor=\"middle\" stroke=\"none\">" << m.text << "</text>\n</g>\n";
  }

  svg << "<text class=\"caption\" x=\"" << num(all.left) << "\" y=\"" << num(captionY) << "\" font-size=\""
      << num(captionFont) << "\" fill=\"#333333\">" << captionText << "</text>\n";

  // 0.7 below a baseline that is 1.3 into the caption band makes 2.0, the height of that band. The
  // three figures belong together: if one changes alone, the legend runs into the caption or out
  // of the view.
  const double legendTop = captionY + font * 0.7;
  svg << "<g class=\"legend\" font-size=\"" << num(legendFont) << "\">\n";
  for (std::size_t i = 0; i < legend.size(); ++i) {
    const double x = all.left + legendPlace[i].first;
    const double y = legendTop + legendFont * 1.6 * legendPlace[i].second;
    const double mid = y + legendFont * 0.5;
    svg << "  <g class=\"legend-entry\" data-kind=\"" << legend[i].kindName() << "\">";
    // The samples repeat the pen widths and dashes of the real marks, with the first palette
    // colour standing for all characters. A change to how a mark is drawn above has to be repeated
    // here.
    switch (legend[i].kind) {
      case LegendEntry::Character:
        svg << "<rect x=\"" << num(x) << "\" y=\"" << num(y) << "\" width=\"" << num(swatch) << "\" height=\""
            << num(legendFont) << "\" fill=\"" << kPalette[0] << "\" fill-opacity=\"0.07\" stroke=\""
            << kPalette[0] << "\" stroke-width=\"" << num(pen * 0.6) << "\" stroke-dasharray=\""
            << num(pen * 3) << ' ' << num(pen * 2) << "\"/><circle cx=\"" << num(x + swatch / 2) << "\" cy=\""
            << num(mid) << "\" r=\"" << num(pen * 1.6) << "\" fill=\"" << kPalette[0] << "\"/>";
        break;
      case LegendEntry::Label:
        svg << "<text x=\"" << num(x) << "\" y=\"" << num(y + legendFont * 0.9) << "\" fill=\"" << kPalette[0]
            << "\">12</text>";
        break;
      case LegendEntry::Truth:
        svg << "<rect x=\"" << num(x) << "\" y=\"" << num(y) << "\" width=\"" << num(swatch) << "\" height=\""
            << num(legendFont) << "\" rx=\"" << num(pen * 2)
            << "\" fill=\"#f3f3f3\" stroke=\"#9a9a9a\" stroke-width=\"" << num(pen * 0.5) << "\"/>";
        break;
      case LegendEntry::Wrong:
      case LegendEntry::Missed:
        // The sample line reaches a little beyond the swatch at both ends. Solid is wrong and
        // dashed is missed, as in the picture.
        svg << "<line x1=\"" << num(x + swatch / 2) << "\" y1=\"" << num(y - legendFont * 0.2) << "\" x2=\""
            << num(x + swatch / 2) << "\" y2=\"" << num(y + legendFont * 1.2) << "\" stroke=\""
            << (legend[i].kind == LegendEntry::Wrong ? kWrongColour : kMissedColour) << "\" stroke-width=\""
            << num(pen * 0.9) << "\""
            << (legend[i].kind == LegendEntry::Missed
                    ? " stroke-dasharray=\"" + num(pen * 2.5) + " " + num(pen * 1.5) + "\""
                    : std::string())
            << "/>";
        break;
      case LegendEntry::Block:
        svg << "<rect x=\"" << num(x) << "\" y=\"" << num(y) << "\" width=\"" << num(swatch) << "\" height=\""
            << num(legendFont) << "\" fill=\"none\" stroke=\"#555555\" stroke-width=\"" << num(pen * 0.45)
            << "\" stroke-dasharray=\"" << num(pen * 1.2) << ' ' << num(pen * 1.2) << "\"/>";
        break;
    }
    // The gap after the swatch is the one counted in the entry's width during layout.
    svg << "<text x=\"" << num(x + swatch + legendFont * 0.5) << "\" y=\"" << num(y + legendFont * 0.9)
        << "\" fill=\"#333333\">" << legend[i].text << "</text></g>\n";
  }
  svg << "</g>\n";
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace vardelo::tool
