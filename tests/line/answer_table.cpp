// SPDX-License-Identifier: Apache-2.0
// The line segmenter's fixed answers: every ink of inks.bin (the bundled
// samples and generated lines of each set, see make_inks.sh) and lines of
// the benchmarks' generator, each segmented under several weights and
// recogniser stand-ins, with what the trainer and the reports read of it.
// Every answer is digested into answers.txt; a redesign must leave each
// one as it is.
//
//   answer_table INKS ANSWERS            compare (the test)
//   answer_table INKS ANSWERS --write    pin the answers anew
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "generated_ink.h"
#include "introspection.h"
#include "vardelo_line.h"

namespace {

// FNV-1a over bytes: small and the same everywhere.
struct Digest {
  std::uint64_t value = 1469598103934665603ull;
  void bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t k = 0; k < size; ++k) value = (value ^ p[k]) * 1099511628211ull;
  }
  void number(long long v) { bytes(&v, sizeof v); }
  void real(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    bytes(&bits, sizeof bits);
  }
};

struct Ink {
  std::string name;
  std::vector<zPOINT> points;
};

bool readVarint(const std::string& data, std::size_t& at, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; at < data.size() && shift < 64; shift += 7) {
    const auto byte = static_cast<unsigned char>(data[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

long long unzigzag(std::uint64_t v) {
  return (v & 1) != 0 ? -static_cast<long long>(v >> 1) - 1 : static_cast<long long>(v >> 1);
}

bool readInks(const char* path, std::vector<Ink>& inks) {
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string magic = "VDLI1\n";
  if (data.compare(0, magic.size(), magic) != 0) return false;
  std::size_t at = magic.size();
  while (at < data.size()) {
    Ink ink;
    const auto length = static_cast<unsigned char>(data[at++]);
    ink.name = data.substr(at, length);
    at += length;
    std::uint64_t count = 0;
    if (!readVarint(data, at, count)) return false;
    long long x = 0, y = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
      std::uint64_t first = 0, second = 0;
      if (!readVarint(data, at, first) || !readVarint(data, at, second)) return false;
      x += unzigzag(first >> 1);
      y += unzigzag(second);
      zPOINT p;
      p.x = static_cast<std::int16_t>(x);
      p.y = static_cast<std::int16_t>(y);
      p.flag = (first & 1) != 0 ? '@' : 0;
      ink.points.push_back(p);
    }
    inks.push_back(std::move(ink));
  }
  return true;
}

// Lines of the benchmarks' generator: any number of characters from 1 to
// 24, written loose to overlapping.
std::vector<Ink> generatedLines() {
  std::vector<Ink> inks;
  for (int seed = 1; seed <= 300; ++seed) {
    vardelo::bench::Random random(static_cast<std::uint64_t>(seed) + 5000);
    vardelo::bench::LineShape shape;
    shape.characters = random.between(1, 24);
    shape.minStrokes = random.between(1, 6);
    shape.maxStrokes = shape.minStrokes + random.between(0, 9);
    shape.pointsPerStroke = random.between(3, 10);
    shape.characterSize = random.between(24, 90);
    shape.characterPitch = shape.characterSize * random.between(80, 160) / 100;
    inks.push_back(Ink{"generated/" + std::to_string(seed),
                       vardelo::bench::generateLine(shape, static_cast<std::uint64_t>(seed))});
  }
  return inks;
}

// Recogniser stand-ins. One hashes the candidate's points into a
// confidence (some below 0, some above 1); the other rates how square its
// box is, so it favours whole characters as a real one would.
double hashScore(void*, const zPOINT* points, int count) {
  Digest d;
  d.bytes(points, static_cast<std::size_t>(count) * sizeof(zPOINT));
  return static_cast<double>(d.value % 1201) / 1000.0 - 0.1;
}

double squareScore(void*, const zPOINT* points, int count) {
  int left = points[0].x, right = left, top = points[0].y, bottom = top;
  for (int k = 1; k < count; ++k) {
    left = std::min<int>(left, points[k].x);
    right = std::max<int>(right, points[k].x);
    top = std::min<int>(top, points[k].y);
    bottom = std::max<int>(bottom, points[k].y);
  }
  const double w = right - left + 1, h = bottom - top + 1;
  return 1.0 / (1.0 + std::fabs(std::log(w / h)));
}

struct Config {
  const char* name;
  void (*change)(VardeloLineParams&);  // nullptr: the fitted weights, passed as NULL
  VardeloLineRecognizer recognizer;    // score nullptr: none
};

const Config kConfigs[] = {
    {"fitted", nullptr, {}},
    {"no-runs", [](VardeloLineParams& p) { p.narrowRun = 0.0; }, {}},
    {"varied",
     [](VardeloLineParams& p) {
       p.pitchFit = 0.0;
       p.penJump = 0.3;
       p.percentile = 0.9;
       p.lateStroke = 0.5;
       p.maxWidth = 1.2;
       p.narrowPitch = 0.0;
     },
     {}},
    {"hash", nullptr, {hashScore, nullptr, 3.0, 1.5, 0.7}},
    {"hash-eager", nullptr, {hashScore, nullptr, 8.0, 0.5, 0.0}},
    {"square", nullptr, {squareScore, nullptr, 5.0, 3.0, 1.0}},
};

// The answer of one ink under one configuration: its digest and the number
// of characters.
std::string answer(const Ink& ink, const Config& config) {
  VardeloLineParams params;
  VardeloLineDefaults(&params);
  if (config.change != nullptr) config.change(params);
  const int count = static_cast<int>(ink.points.size());
  const VardeloLineRecognizer* recognizer = config.recognizer.score != nullptr ? &config.recognizer : nullptr;
  std::vector<int> strokeCharacter(ink.points.size() + 1);
  int characters = -1;
  const int strokes = VardeloLineAssignWith(
      ink.points.data(), count, config.change != nullptr ? &params : nullptr, recognizer,
      strokeCharacter.data(), static_cast<int>(strokeCharacter.size()), &characters);
  Digest d;
  d.number(strokes);
  d.number(characters);
  for (int s = 0; s < strokes; ++s) d.number(strokeCharacter[static_cast<std::size_t>(s)]);
  std::vector<int> starts(ink.points.size() + 1);
  const int split =
      VardeloLineSplitWith(ink.points.data(), count, config.change != nullptr ? &params : nullptr, recognizer,
                           starts.data(), static_cast<int>(starts.size()));
  d.number(split);
  for (int c = 0; c < split; ++c) d.number(starts[static_cast<std::size_t>(c)]);
  char line[64];
  std::snprintf(line, sizeof line, "%d %016llx", characters, static_cast<unsigned long long>(d.value));
  return line;
}

// What the trainer and the reports read of the line: every segment's
// hand-written cost and the answer's terms bit for bit; the model inputs of
// every segment and of the answer as weighted sums, compared to nine
// digits, since the last bits of an input may follow the order it is worked
// out in (and a share within a rounding of nothing, which knot holds it).
double weightOf(long long a, long long b) {
  Digest d;
  d.number(a);
  d.number(b);
  return 1.0 + static_cast<double>(d.value % 1000) / 1000.0;
}

std::string views(const Ink& ink) {
  namespace ld = vardelo::line_detail;
  VardeloLineParams params;
  VardeloLineDefaults(&params);
  const std::vector<ld::StrokeBox> strokes =
      ld::measureStrokes(ink.points.data(), static_cast<int>(ink.points.size()));
  if (strokes.empty()) return "0";
  const ld::LineAnalysis line = ld::analyseLine(ink.points.data(), strokes, params);
  int segments = 0;
  Digest costs;
  double shares = 0.0;
  ld::forEachLatticeInput(line.pieces, line.size, line.reading, [&](const ld::SegmentInputs& in) {
    costs.number(in.first);
    costs.number(in.last);
    costs.real(in.cost);
    for (const auto& [slot, share] : in.shares) shares += share * weightOf(segments, slot);
    ++segments;
  });
  Digest terms;
  for (const double v : ld::pathTerms(line.pieces, line.size, line.reading, line.path).value) terms.real(v);
  double inputs = 0.0;
  int k = 0;
  for (const double v : ld::pathInputs(line.pieces, line.size, line.reading, line.path))
    inputs += v * weightOf(-1, k++);
  char text[160];
  std::snprintf(text, sizeof text, "%d costs=%016llx terms=%016llx shares=%.12e inputs=%.12e", segments,
                static_cast<unsigned long long>(costs.value), static_cast<unsigned long long>(terms.value),
                shares, inputs);
  return text;
}

// Whether two rows agree: words alike, sums to nine digits.
bool sameRow(const std::string& pinned, const std::string& now) {
  std::istringstream a(pinned), b(now);
  std::string x, y;
  while (true) {
    const bool more = static_cast<bool>(a >> x), also = static_cast<bool>(b >> y);
    if (more != also) return false;
    if (!more) return true;
    if (x == y) continue;
    const std::size_t eq = x.find('=');
    if (eq == std::string::npos || x.compare(0, eq, y, 0, eq) != 0 || (x[0] != 's' && x[0] != 'i'))
      return false;
    const double u = std::strtod(x.c_str() + eq + 1, nullptr), v = std::strtod(y.c_str() + eq + 1, nullptr);
    if (!(std::fabs(u - v) <= 1e-9 * std::max({1.0, std::fabs(u), std::fabs(v)}))) return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s INKS ANSWERS [--write]\n", argv[0]);
    return 2;
  }
  const bool write = argc > 3 && std::strcmp(argv[3], "--write") == 0;
  std::vector<Ink> inks;
  if (!readInks(argv[1], inks)) {
    std::fprintf(stderr, "%s: not an ink table\n", argv[1]);
    return 2;
  }
  for (Ink& ink : generatedLines()) inks.push_back(std::move(ink));
  std::ostringstream table;
  for (const Ink& ink : inks) {
    for (const Config& config : kConfigs)
      table << ink.name << ' ' << config.name << ' ' << answer(ink, config) << '\n';
    table << ink.name << " views " << views(ink) << '\n';
  }
  if (write) {
    std::ofstream(argv[2], std::ios::binary) << table.str();
    std::printf("%zu inks pinned\n", inks.size());
    return 0;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::map<std::string, std::string> pinned;
  for (std::string line; std::getline(in, line);) {
    const std::size_t space = line.find(' ', line.find(' ') + 1);
    pinned[line.substr(0, space)] = line.substr(space + 1);
  }
  std::istringstream now(table.str());
  int differ = 0, rows = 0;
  for (std::string line; std::getline(now, line); ++rows) {
    const std::size_t space = line.find(' ', line.find(' ') + 1);
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    const auto it = pinned.find(key);
    if (it == pinned.end() || !sameRow(it->second, value)) {
      if (++differ <= 20)
        std::printf("%s: pinned %s, now %s\n", key.c_str(), it == pinned.end() ? "none" : it->second.c_str(),
                    value.c_str());
    }
  }
  if (rows != static_cast<int>(pinned.size())) {
    std::printf("%d rows now, %zu pinned\n", rows, pinned.size());
    ++differ;
  }
  std::printf("%d of %d answers differ\n", differ, rows);
  return differ == 0 ? 0 : 1;
}
