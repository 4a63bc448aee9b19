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
constexpr const char* kWrongColour = "#d62728";
constexpr const char* kMissedColour = "#ff7f0e";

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

std::string rect(const Box& box, double pad) {
  return "x=\"" + num(box.left - pad) + "\" y=\"" + num(box.top - pad) + "\" width=\"" +
         num(box.right - box.left + 2 * pad) + "\" height=\"" + num(box.bottom - box.top + 2 * pad) + "\"";
}

Box unionOf(const std::vector<CharacterSpan>& spans) {
  Box all = spans.front().box;
  for (const CharacterSpan& span : spans) {
    all.left = std::min(all.left, span.box.left);
    all.top = std::min(all.top, span.box.top);
    all.right = std::max(all.right, span.box.right);
    all.bottom = std::max(all.bottom, span.box.bottom);
  }
  return all;
}

}  // namespace

std::string renderSvg(const ink::Ink& ink, const Segmentation& segmentation, const RenderOptions& options) {
  const std::vector<CharacterSpan>& chars = segmentation.characters;
  const Box all = unionOf(chars);

  std::vector<CharacterSpan> truthSpans;
  std::vector<int> truthStarts;
  if (ink.truth) {
    for (std::size_t start : ink.truth->firstPoints(ink.strokeStarts()))
      truthStarts.push_back(static_cast<int>(start));
    truthSpans = spansOf(ink, truthStarts);
  }

  // The unit every size is measured in: a typical character's larger side.
  std::vector<double> sides;
  for (const CharacterSpan& span : truthSpans.empty() ? chars : truthSpans) {
    sides.push_back(std::max(span.box.right - span.box.left, span.box.bottom - span.box.top));
  }
  std::nth_element(sides.begin(), sides.begin() + static_cast<std::ptrdiff_t>(sides.size() / 2), sides.end());
  const double unit =
      std::max(sides[sides.size() / 2], std::max(all.right - all.left, all.bottom - all.top) / 40.0);
  const double u = std::max(unit, 8.0);
  const double pen = u / 22.0;
  const double font = u / 5.0;
  const double margin = u * 0.35;
  const double labelBand = font * 2.9;

  // Marks of wrong and missed splits sit between the two characters the
  // split separates; close ones get their text on another row.
  struct Mark {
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
    const std::set<int> truthSet(truthStarts.begin(), truthStarts.end());
    const std::set<int> predictedSet(segmentation.starts.begin(), segmentation.starts.end());
    for (std::size_t c = 1; c < chars.size(); ++c) {
      if (truthSet.count(static_cast<int>(chars[c].firstPoint))) continue;
      ++wrong;
      marks.push_back({"wrong-split", kWrongColour, (chars[c - 1].box.right + chars[c].box.left) / 2,
                       "wrong split", false});
    }
    for (std::size_t t = 1; t < truthSpans.size(); ++t) {
      if (predictedSet.count(static_cast<int>(truthSpans[t].firstPoint))) continue;
      ++missed;
      marks.push_back({"missed-split", kMissedColour,
                       (truthSpans[t - 1].box.right + truthSpans[t].box.left) / 2, "missed split", true});
    }
  }
  std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.x < b.x; });
  const double markFont = font * 0.8;
  const double markTextWidth = markFont * 0.62 * 12;  // "missed split"
  constexpr int kMarkRows = 3;
  double rowEnd[kMarkRows] = {-1e300, -1e300, -1e300};
  int rowsUsed = 0;
  for (Mark& m : marks) {
    int row = 0;
    for (int r = 0; r < kMarkRows; ++r) {
      if (m.x - markTextWidth / 2 > rowEnd[r] + markFont * 0.3) {
        row = r;
        break;
      }
      if (rowEnd[r] < rowEnd[row]) row = r;
    }
    m.row = row;
    rowEnd[row] = m.x + markTextWidth / 2;
    rowsUsed = std::max(rowsUsed, row + 1);
  }
  const double markBand = ink.truth ? font * (0.9 + 1.0 * std::max(rowsUsed, 1)) : 0.0;

  std::ostringstream caption;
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
  if (options.blocks) caption << " \xC2\xB7 " << segmentation.blocks.size() << " blocks (dotted)";
  const std::string captionText = caption.str();
  // Its width from the number of code points, so that the picture is wide enough to hold it.
  const double captionFont = font * 0.85;
  double captionWidth = 0;
  for (char ch : captionText) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) captionWidth += captionFont * 0.56;
  }
  const double captionBand = font * 2.0;

  const double viewLeft = all.left - margin;
  const double viewTop = all.top - margin - labelBand;
  const double viewWidth = std::max((all.right - all.left) + 2 * margin, captionWidth + 2 * margin);
  const double viewHeight = (all.bottom - all.top) + 2 * margin + labelBand + markBand + captionBand;
  // About 300 pixels high, at most 2400 wide.
  double scale = 300.0 / viewHeight;
  if (viewWidth * scale > 2400.0) scale = 2400.0 / viewWidth;
  const double markTop = all.bottom + margin * 0.6;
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
    for (std::size_t i = 0; i < truthSpans.size(); ++i) {
      svg << "  <rect class=\"truth-box\" " << rect(truthSpans[i].box, margin * 0.5) << " rx=\""
          << num(pen * 2) << "\"><title>true character " << i
          << (ink.truth->labels[i].empty() ? std::string() : std::string(" ") + escape(ink.truth->labels[i]))
          << ", starts at point " << truthSpans[i].firstPoint << "</title></rect>\n";
    }
    svg << "</g>\n";
  }

  if (options.blocks) {
    svg << "<g class=\"blocks\" fill=\"none\" stroke=\"#555555\" stroke-width=\"" << num(pen * 0.45)
        << "\" stroke-dasharray=\"" << num(pen * 1.2) << ' ' << num(pen * 1.2) << "\">\n";
    for (std::size_t i = 0; i < segmentation.blocks.size(); ++i) {
      svg << "  <rect class=\"block\" " << rect(segmentation.blocks[i], pen * 1.5) << "><title>block " << i
          << "</title></rect>\n";
    }
    svg << "</g>\n";
  }

  double labelEnd[2] = {-1e300, -1e300};
  for (std::size_t c = 0; c < chars.size(); ++c) {
    const CharacterSpan& span = chars[c];
    const char* colour = kPalette[c % (sizeof kPalette / sizeof kPalette[0])];
    svg << "<g class=\"character\" data-index=\"" << c << "\" data-start=\"" << span.firstPoint
        << "\" stroke=\"" << colour << "\" fill=\"" << colour << "\">\n";
    svg << "  <rect class=\"char-box\" " << rect(span.box, pen * 3)
        << " fill-opacity=\"0.07\" stroke-width=\"" << num(pen * 0.6) << "\" stroke-dasharray=\""
        << num(pen * 3) << ' ' << num(pen * 2) << "\"/>\n";
    svg << "  <g fill=\"none\" stroke-width=\"" << num(pen)
        << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    for (std::size_t s = span.firstStroke; s <= span.lastStroke && s < ink.strokes.size(); ++s) {
      const std::vector<ink::Point>& points = ink.strokes[s].points;
      svg << "    <polyline points=\"";
      for (std::size_t k = 0; k < points.size(); ++k) {
        svg << (k ? " " : "") << num(points[k].x) << ',' << num(points[k].y);
      }
      // One point is a dot: a zero-length line shows as one with round caps.
      if (points.size() == 1) svg << ' ' << num(points[0].x) << ',' << num(points[0].y);
      svg << "\"/>\n";
    }
    svg << "  </g>\n";
    const ink::Point& first = ink.strokes[span.firstStroke].points.front();
    svg << "  <circle class=\"first-point\" cx=\"" << num(first.x) << "\" cy=\"" << num(first.y) << "\" r=\""
        << num(pen * 1.6) << "\" stroke=\"none\"/>\n";
    // Labels of small or overlapping characters would collide: such a label
    // moves up a row.
    const double labelX = span.box.left - pen * 3;
    const double labelWidth = font * 0.62 * static_cast<double>(std::to_string(span.firstPoint).size());
    const int row = labelX < labelEnd[0] + font * 0.3 ? 1 : 0;
    labelEnd[row] = labelX + labelWidth;
    if (row == 0) labelEnd[1] = std::max(labelEnd[1], labelEnd[0]);
    svg << "  <text class=\"start-label\" x=\"" << num(labelX) << "\" y=\""
        << num(std::min(span.box.top - pen * 3 - font * 0.45, all.top - margin * 0.9) - row * font * 1.05)
        << "\" font-size=\"" << num(font) << "\" stroke=\"none\">" << span.firstPoint << "</text>\n";
    svg << "</g>\n";
  }

  const double lineTop = all.top - margin * 0.8;
  for (const Mark& m : marks) {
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
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace vardelo::tool
