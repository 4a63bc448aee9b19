// SPDX-License-Identifier: Apache-2.0
// vardelo: segment, convert, draw and score ink files from the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "convert.h"
#include "eval.h"
#include "ink.h"
#include "render.h"
#include "segmentation.h"
#include "vardelo_line.h"

namespace {

using namespace vardelo;

// Exit status of every failure the user can fix: bad input, bad arguments,
// unwritable output.
constexpr int kFailure = 2;

// What the command line says about reading ink. One object is bound to the options of several
// commands, which works because a single command runs; load passes its fields on to the reader.
// unit has no option in addInputOptions, since eval alone offers it.
struct InputOptions {
  std::string format = "auto";
  bool fit = false;
  std::string level;
  std::string unit;
  std::vector<std::string> qualities;
};

// CLI11 keeps references to the fields and fills them while parsing, so options must outlive the
// parse.
void addInputOptions(CLI::App& command, InputOptions& options) {
  // load dereferences what formatFromName gives for this name without a test, so a name admitted
  // here must also be known there.
  command
      .add_option("--format", options.format,
                  "Input format: auto (by extension, else by content), inkml, json, unipen, zpt")
      ->check(CLI::IsMember({"auto", "inkml", "json", "unipen", "zpt"}))
      ->capture_default_str();
  command.add_flag(
      "--fit", options.fit,
      "Bring coordinates outside 0..2037 or decimal ones into range: translate to the origin, scale "
      "uniformly, round (reported on standard error)");
  command.add_option(
      "--level", options.level,
      "UNIPEN: the .SEGMENT level taken as characters, e.g. WORD or LINE (default: CHARACTER, also "
      "written CHAR); ink in no segment of it is left out of scoring");
  command
      .add_option("--quality", options.qualities,
                  "UNIPEN: read as characters only the segments of these quality labels (OK, BAD, ?; "
                  "several by commas); the others' ink is left out of scoring")
      ->delimiter(',');
}

// A mistake the user can fix by changing the arguments.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// -1 lies outside the ranges the options below admit for weight, margin and expected, so it stands
// for "not given" and goes to the segmenter as it is. shapeWeight takes another way: main hands it
// on only when its option was given.
struct RecognizerOptions {
  double shapeWeight = -1.0;
  std::string name = "none";
  double weight = -1.0;
  double margin = -1.0;
  double expected = -1.0;
  std::string model = tool::kDefaultRecognizerModel;
};

// What chooses and tunes the segmenter of one command; the options are kept
// so that those given for a method they do not apply to can be refused.
struct MethodOptions {
  // Holds "line", "core" or, for eval, "both", which is no tool::Method: runEval splits it into
  // two scorings.
  std::string method = "line";
  int sensitivity = 50;
  RecognizerOptions recognizer;
  // The option pointers are null until addMethod has run; given counts a null pointer as an option
  // not given.
  CLI::Option* methodOption = nullptr;
  CLI::Option* sensitivityOption = nullptr;
  CLI::Option* shapeOption = nullptr;
  std::vector<CLI::Option*> recognizerOptions;  // --recognizer first
  std::vector<CLI::Option*> coreOnly;           // --blocks, --sweep: options of the core method
};

// CLI11's Range says "not in range" of "abc" too; a sensitivity is refused
// by what it is not.
const CLI::Validator kSensitivity(
    [](std::string& text) {
      int value = -1;
      const char* end = text.data() + text.size();
      // from_chars stops at the first character that does not belong to the number, so "50x"
      // yields 50 with stop short of the end and is refused, as is "5.5". "101" is read whole and
      // fails the bound.
      const auto [stop, error] = std::from_chars(text.data(), end, value);
      if (error != std::errc() || stop != end || value < 0 || value > 100)
        return "the sensitivity is a whole number 0..100, not \"" + text + "\"";
      // CLI11 takes an empty string as acceptance and any other text as the message of refusal.
      return std::string();
    },
    "INT in 0..100");

// A value of the line segmenter's parameter `number`, admitted as its
// library's table admits it (vardelo parameters lists the bounds).
CLI::Validator lineParameter(int number) {
  // The inner function copies number, because the validator is called long after lineParameter has
  // returned.
  return CLI::Validator(
      [number](std::string& text) {
        double value = 0.0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        // The library's own setter judges the value on an options object made for this one check,
        // so the bounds are not repeated here and cannot drift from the table.
        VardeloLineOptions* probe = VardeloLineOptionsCreate();
        // Tested from left to right: the setter is reached only with a number read to its end and
        // a probe that could be made. It returns 0 for a value it admits.
        const bool admitted = error == std::errc() && stop == end && probe != nullptr &&
                              VardeloLineOptionsSet(probe, number, value) == 0;
        VardeloLineOptionsFree(probe);
        if (admitted) return std::string();
        return std::string(VardeloLineParameterName(number)) + " does not admit \"" + text +
               "\" (vardelo parameters lists its bounds)";
      },
      "FLOAT");
}

// Adds the options that choose and tune the segmenter, and keeps their pointers so that
// checkMethodOptions can tell after parsing which were given. It must run before other code uses
// those pointers, as main does when it makes --sweep exclude --sensitivity. The list coreOnly is
// not filled here; main does that for render and eval.
void addMethod(CLI::App& command, MethodOptions& options, bool withBoth = false) {
  options.methodOption =
      command
          .add_option(
              "-m,--method", options.method,
              withBoth
                  ? "Segmenter: line (the best cut of the whole line), core (the library's three calls) "
                    "or both (the core's figures with the line segmenter's row beside them)"
                  : "Segmenter: line (the best cut of the whole line) or core (the library's three calls)")
          ->check(withBoth ? CLI::IsMember({"line", "core", "both"}) : CLI::IsMember({"line", "core"}))
          ->capture_default_str();
  options.sensitivityOption = command
                                  .add_option("-s,--sensitivity", options.sensitivity,
                                              "With --method core: 0..100, higher keeps more together")
                                  ->check(kSensitivity)
                                  ->capture_default_str();
  RecognizerOptions& recognizer = options.recognizer;
  const tool::RecognizerDefaults fitted = tool::fittedRecognizer();
  // The fitted figures appear in the help only when the build has zinnia; otherwise the text says
  // just that the default is fitted.
  const auto fittedText = [](double value) {
    if (!tool::haveZinnia()) return std::string("(default: fitted)");
    std::ostringstream text;
    text << "(default: fitted, " << value << ")";
    return text.str();
  };
  options.shapeOption =
      command
          .add_option("--shape-weight", recognizer.shapeWeight,
                      "With --method line: how much the character model's confidence counts (default: "
                      "fitted; 0: geometry alone)")
          ->check(lineParameter(VARDELO_LINE_SHAPE_WEIGHT));
  // The order carries meaning: checkMethodOptions takes the first entry for --recognizer itself,
  // which may be given alone, and refuses the later ones unless the recogniser is zinnia. A new
  // recogniser option belongs after the first.
  options.recognizerOptions = {
      command
          .add_option("--recognizer", recognizer.name,
                      "With --method line: none or zinnia, to break ties between cuts" +
                          std::string(tool::haveZinnia() ? "" : " (not in this build)"))
          ->check(CLI::IsMember({"none", "zinnia"}))
          ->capture_default_str(),
      command
          .add_option("--recognizer-weight", recognizer.weight,
                      "With --recognizer zinnia: how much its confidence counts " + fittedText(fitted.weight))
          ->check(CLI::Range(0.0, 100.0)),
      command
          .add_option("--recognizer-margin", recognizer.margin,
                      "With --recognizer zinnia: score candidates on cuts within this much of the best "
                      "geometric one " +
                          fittedText(fitted.margin))
          ->check(CLI::Range(0.0, 100.0)),
      command
          .add_option(
              "--recognizer-expected", recognizer.expected,
              "With --recognizer zinnia: confidence assumed for a candidate not yet scored; 1 scores as "
              "if every candidate were " +
                  fittedText(fitted.expected))
          ->check(CLI::Range(0.0, 1.0)),
      command
          .add_option(
              "--recognizer-model", recognizer.model,
              "With --recognizer zinnia: zh (Simplified Chinese, GB2312), ja (Japanese: kana and "
              "kanji), all (every one of those installed; a character counts as sure as the "
              "model that knows it best) or the path of a zinnia model file; several joined by commas")
          ->capture_default_str()};
}

// Counts appearances on the command line and does not compare values, so "-s 50" is given although
// 50 is the default.
bool given(const CLI::Option* option) { return option != nullptr && option->count() > 0; }

// Options that do not apply to the chosen method are refused rather than
// ignored: a user who passes -s to the line segmenter expects it to matter.
void checkMethodOptions(const MethodOptions& options) {
  // "both" makes usesCore and usesLine true, so it admits the options of either method; "line" and
  // "core" make one true and the other false.
  const bool usesCore = options.method != "line";
  const bool usesLine = options.method != "core";
  if (!usesCore) {
    if (given(options.sensitivityOption))
      throw UsageError("--sensitivity applies only to --method core: the line segmenter has no sensitivity");
    // The reason for keeping these pointers: --blocks and --sweep are flags whose value alone
    // would not give the message an option name.
    for (const CLI::Option* option : options.coreOnly) {
      if (given(option)) throw UsageError(option->get_name() + " applies only to --method core");
    }
  }
  if (given(options.shapeOption) && !usesLine)
    throw UsageError("--shape-weight does not apply to --method core");
  for (const CLI::Option* option : options.recognizerOptions) {
    if (!given(option)) continue;
    if (!usesLine) throw UsageError(option->get_name() + " does not apply to --method core");
    // So --recognizer-margin 3 is refused unless --recognizer zinnia stands beside it, while
    // --recognizer none passes.
    if (option != options.recognizerOptions.front() && options.recognizer.name != "zinnia")
      throw UsageError(option->get_name() + " applies only with --recognizer zinnia");
  }
  // A model that cannot be opened is refused before any ink is read.
  if (usesLine && options.recognizer.name == "zinnia" && tool::haveZinnia()) {
    try {
      // Reports a bad model by std::invalid_argument, which becomes a UsageError so that main
      // names the command in its message. A build without zinnia skips this step, and methodOf
      // refuses the recogniser later.
      tool::checkRecognizerModel(options.recognizer.model);
    } catch (const std::invalid_argument& error) {
      throw UsageError("--recognizer-model " + options.recognizer.model + ": " + error.what());
    }
  }
}

// The segmenter of --method (and --recognizer): "line" and "both" use the
// line segmenter for their line figures.
tool::Method methodOf(const std::string& name, const RecognizerOptions& recognizer = {}) {
  // Decided before the recogniser is looked at, so for "both" the core's scoring is not affected
  // by --recognizer zinnia. Any name other than "core" ends at a line method.
  if (name == "core") return tool::Method::Core;
  if (recognizer.name == "zinnia") {
    if (!tool::haveZinnia()) throw UsageError("--recognizer zinnia: this build has no zinnia recogniser");
    return tool::Method::LineZinnia;
  }
  return tool::Method::Line;
}

// The line segmenter's parameters as its library's table gives them: name,
// default, bounds, one a line, or as JSON.
int runParameters(bool json) {
  // Filled only for --json; in text form each parameter is printed as soon as it has been read.
  nlohmann::json rows = nlohmann::json::array();
  for (int p = 0; p < VardeloLineParameterCount(); ++p) {
    VardeloLineBounds b{};
    if (VardeloLineParameterBounds(p, &b) != 0) return kFailure;
    const char* name = VardeloLineParameterName(p);
    if (json) {
      rows.push_back({{"name", name},
                      {"number", p},
                      {"default", b.fallback},
                      {"lowest", b.lowest},
                      {"highest", b.highest},
                      {"lowest_excluded", b.lowestExcluded != 0},
                      {"whole", b.whole != 0}});
      continue;
    }
    std::ostringstream range;
    // A lower bound that is itself not admitted opens with a round bracket, as in "(0, 4]", an
    // admitted one with a square bracket, as in "[0, 4]".
    range << (b.lowestExcluded ? "(" : "[") << b.lowest << ", " << b.highest << "]"
          << (b.whole ? " whole" : "");
    std::cout << name << " " << b.fallback << " " << range.str() << "\n";
  }
  if (json) std::cout << rows.dump(1) << "\n";
  return 0;
}

// The core's rules are made for 0..2037; the line segmenter takes any int16.
ink::Range rangeOf(tool::Method method) {
  return method == tool::Method::Core ? ink::Range::Core : ink::Range::Int16;
}

// Takes the recogniser's settings whatever the method is; the method itself is given with each
// run, not stored here.
tool::Segmenter segmenterFor(const MethodOptions& options) {
  return tool::Segmenter(options.recognizer.weight, options.recognizer.margin, options.recognizer.expected,
                         options.recognizer.model);
}

// "1 file", "2 files".
std::string count(std::size_t n, const char* noun) {
  // Zero takes the plural as well: "0 points". The noun must form its plural with an s.
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// The single way by which the commands get their ink. Notes go to standard error, so standard
// output holds nothing but the result a script may read.
ink::Ink load(const std::string& path, const InputOptions& options) {
  ink::ReadOptions read;
  read.level = options.level;
  read.unit = options.unit;
  read.qualities = options.qualities;
  ink::Ink ink = ink::readInkFile(path, *ink::formatFromName(options.format), ink::kMaxFileBytes, read);
  if (ink.droppedTail > 0) {
    std::cerr << path << ": note: " << count(ink.droppedTail, "point") << " after the last stroke end "
              << (ink.droppedTail == 1 ? "is" : "are") << " ignored, as the library ignores them\n";
  }
  if (options.fit) {
    // Changes the ink in place. It has to happen before the callers turn the ink into points for a
    // given range, because it is what brings the coordinates into range.
    const ink::FitReport report = ink::fitInk(ink);
    if (report.changed) std::cerr << path << ": fitted: " << report.describe() << "\n";
  }
  return ink;
}

// Standard output must have taken everything, or the command fails: a
// script reading it would otherwise take a cut-off answer for a whole one.
void checkStandardOutput() {
  // Two buffers lie on the way out: this passes what std::cout holds to stdout, and fflush passes
  // that to the system. runEval writes through both std::cout and printf, so both are checked.
  std::cout.flush();
  // ferror also catches a failure of an earlier write, which a successful fflush at the end would
  // not show.
  if (std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
  // errno can be 0 when the stream failed earlier, hence the general text as a fallback.
  const int error = errno;
  throw std::runtime_error(std::string("cannot write standard output: ") +
                           (error != 0 ? std::strerror(error) : "write error"));
}

void writeStandardOutput(const std::string& text) {
  // Cleared first, so that a value left by some earlier call is not reported as the reason.
  errno = 0;
  std::cout << text;
  // Checked after each text, so runSplit stops at the first answer that could not be written
  // instead of cutting further files.
  checkStandardOutput();
}

// Writing -o over the ink being read would replace it without a word: a
// regular file that is an input, by identity (device and inode), however it
// is named (a link, another path, standard input redirected from it), is
// refused before anything is read.
void checkNotAnInput(const std::string& output, const std::string& input) {
  if (output == "-") return;
  struct stat out {};
  // An output that does not exist yet, or is a device or pipe, cannot be an ink file about to be
  // replaced.
  if (::stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) return;
  struct stat in {};
  // stat follows links for both names, and standard input is examined by its descriptor. An input
  // that cannot be examined is let through here.
  if ((input == "-" ? ::fstat(STDIN_FILENO, &in) : ::stat(input.c_str(), &in)) != 0) return;
  // Device and inode together identify a file, so "a.json", "./a.json" and a hard link to it all
  // compare equal.
  if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) return;
  throw UsageError("-o " + output + " is the input " + (input == "-" ? "(standard input)" : input) +
                   ": refusing to write over it");
}

// A name other than "-" is replaced as a whole, so the caller must pass the complete content in
// one call.
void writeOutput(const std::string& path, const std::string& bytes) {
  if (path == "-") {
    writeStandardOutput(bytes);
    return;
  }
  tool::writeFileReplacing(path, bytes);
}

nlohmann::json number(double value) {
  // The bounds stand before the cast because they keep it within what long long can hold; NaN
  // fails them as well. 7.0 goes out as 7, while 7.5 casts to 7, differs and stays a double.
  if (value > -1e15 && value < 1e15 && value == static_cast<double>(static_cast<long long>(value))) {
    return static_cast<long long>(value);
  }
  return value;
}

nlohmann::json boxJson(const tool::Box& box) {
  return {{"left", number(box.left)},
          {"top", number(box.top)},
          {"right", number(box.right)},
          {"bottom", number(box.bottom)}};
}

nlohmann::json characterJson(const tool::CharacterSpan& c) {
  nlohmann::json points = nlohmann::json::array();
  // A character can consist of several separate runs of points, so its points are a list of
  // [first, last] pairs rather than one pair.
  for (const tool::PointRange& range : c.points) points.push_back({range.first, range.last});
  return {{"start", c.firstPoint}, {"strokes", c.strokes}, {"points", points}, {"box", boxJson(c.box)}};
}

// Answers file by file: an answer is written before the next file is read, so when a later file
// fails, the earlier answers have already gone out.
int runSplit(const std::vector<std::string>& paths, const InputOptions& input, bool json,
             const MethodOptions& options) {
  // Asked before the files are collected, so a recogniser the build lacks is refused without
  // reading ink.
  const tool::Method method = methodOf(options.method, options.recognizer);
  // One segmenter serves all files of the run.
  tool::Segmenter segmenter = segmenterFor(options);
  for (const tool::FoundFile& file : tool::collectFiles(paths)) {
    const std::string& path = file.path;
    const ink::Ink ink = load(path, input);
    const tool::Segmentation result =
        segmenter.run(ink, ink::toPoints(ink, rangeOf(method)), options.sensitivity, method);
    if (json) {
      nlohmann::json characters = nlohmann::json::array();
      for (const tool::CharacterSpan& c : result.characters) characters.push_back(characterJson(c));
      nlohmann::json line = {{"file", path},
                             {"method", tool::methodName(method)},
                             {"points", ink.pointCount()},
                             {"strokes", ink.strokes.size()},
                             {"count", result.starts.size()},
                             {"starts", result.starts},
                             {"stroke_chars", result.strokeCharacter},
                             {"characters", characters}};
      if (method == tool::Method::Core) line["sensitivity"] = options.sensitivity;
      // The indent of -1 keeps the object on one line, so a reader can take the output line by
      // line. A file name that is not valid UTF-8 has its bad bytes replaced; by default dump
      // would throw.
      writeStandardOutput(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    } else {
      // Built by appending: GCC 12 warns falsely (-Wrestrict) on " " + to_string().
      std::string text = path;
      text += ": ";
      // The count comes first, then the starts: three characters beginning at points 0, 17 and 42
      // print as "a.json: 3: 0 17 42".
      text += std::to_string(result.starts.size());
      text += ":";
      for (int start : result.starts) {
        text += ' ';
        text += std::to_string(start);
      }
      text += '\n';
      writeStandardOutput(text);
    }
  }
  return 0;
}

// Converts one file in memory and writes at the end, so an error in reading, cutting or formatting
// leaves an existing output file as it was.
int runConvert(const std::string& file, const InputOptions& input, const std::string& to,
               const std::string& output, bool segment, const MethodOptions& options) {
  const ink::Ink ink = load(file, input);
  // The note matches the test in toInkml and toJson, which leave such truth out silently. Raw
  // records hold no truth at all, so zpt gets no note.
  if (ink.truth && ink.truth->leavesOut() && to != "zpt") {
    std::cerr << file << ": note: the truth leaves ink out of scoring, which " << to
              << " truth cannot say: written without it\n";
  }
  std::optional<tool::Segmentation> segmentation;
  // zpt cannot hold a segmentation, so the ink is not cut for it and segmentation stays empty.
  if (segment && to != "zpt") {
    tool::Segmenter segmenter = segmenterFor(options);
    const tool::Method method = methodOf(options.method, options.recognizer);
    segmentation = segmenter.run(ink, ink::toPoints(ink, rangeOf(method)), options.sensitivity, method);
  }
  std::string bytes;
  if (to == "inkml") {
    bytes = tool::toInkml(ink, segmentation);
  } else if (to == "json") {
    bytes = tool::toJson(ink, segmentation);
  } else {
    // The option check admits inkml, json and zpt, so what is left here is zpt.
    bytes = tool::toZpt(ink);
  }
  writeOutput(output, bytes);
  return 0;
}

// Cuts one file and draws ink and result together. The drawing is complete before writeOutput is
// called, so a failure on the way does not touch the output file.
int runRender(const std::string& file, const InputOptions& input, bool blocks, const std::string& output,
              const MethodOptions& options) {
  const ink::Ink ink = load(file, input);
  tool::Segmenter segmenter = segmenterFor(options);
  const tool::Method method = methodOf(options.method, options.recognizer);
  const tool::Segmentation result =
      segmenter.run(ink, ink::toPoints(ink, rangeOf(method)), options.sensitivity, method);
  tool::RenderOptions renderOptions;
  renderOptions.blocks = blocks;
  writeOutput(output, tool::renderSvg(ink, result, renderOptions));
  return 0;
}

// Called by scoreLines on the thread that runs runEval, so its prints do not mix with those of
// workers.
void progressBar(std::size_t done, std::size_t total) {
  const int width = 40;
  // A total of 0 counts as finished and avoids the division. The cast cuts off, so 500 of 1000
  // gives 20 marks and 999 of 1000 gives 39: the last mark waits for the end.
  const int filled =
      total == 0 ? width : static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * width);
  // The carriage return draws the bar over the previous one. The first pair prints that many marks
  // from the string, which must hold at least width of them, and the second pads with blanks to
  // keep the bracket in place.
  std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu", filled, "########################################",
               width - filled, "", done, total);
  // Ends the line that the bar kept rewriting, so later output starts on a line of its own.
  if (done == total) std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Works in stages: load the files and turn them into lines, score them as a table of sensitivities
// by lines, add up the columns, choose the best column, then print it all as JSON or as text.
// Nothing is printed to standard output before the scoring has finished.
int runEval(const std::vector<std::string>& paths, const InputOptions& input, bool sweep, unsigned jobs,
            bool json, bool progress, const MethodOptions& options) {
  const std::string& method = options.method;
  const RecognizerOptions& recognizer = options.recognizer;
  const int sensitivity = options.sensitivity;
  const std::vector<tool::FoundFile> files = tool::collectFiles(paths);
  std::vector<tool::EvalLine> lines;
  lines.reserve(files.size());
  std::size_t skipped = 0;
  tool::LeftOut leftOut;
  for (const tool::FoundFile& file : files) {
    ink::Ink ink = load(file.path, input);
    if (!input.unit.empty()) {
      // Every unit a line of its own; one without characters holds no
      // truth to score.
      leftOut.add(ink, true);
      for (const ink::Unit& unit : ink.units) {
        // unitInk makes a separate ink, so one file can contribute many lines, and the line count
        // printed later can exceed the number of files.
        ink::Ink line = ink::unitInk(ink, unit);
        if (!line.truth) {
          ++leftOut.emptyUnits;
          continue;
        }
        lines.push_back(tool::prepareLine(std::move(line)));
      }
      continue;
    }
    // A folder may hold ink without truth (raw records, say); a file named
    // on the command line must have it.
    if (!ink.truth && !file.named) {
      ++skipped;
      continue;
    }
    // Has to come before the next statement, which moves the ink away.
    leftOut.add(ink);
    // "both" takes the core's range, because the same prepared lines are scored by the core and by
    // the line segmenter.
    lines.push_back(
        tool::prepareLine(std::move(ink), method == "line" ? ink::Range::Int16 : ink::Range::Core));
  }
  if (skipped > 0) std::cerr << "note: " << count(skipped, "file") << " without ground truth skipped\n";
  if (leftOut.emptyUnits > 0) {
    std::cerr << "note: " << count(leftOut.emptyUnits, "unit") << " at level " << input.unit
              << " without characters below " << (leftOut.emptyUnits == 1 ? "it" : "them") << " not scored\n";
  }
  // From here on there is at least one line, so the totals describe something. The usual cause is
  // a folder whose files carry no truth.
  if (lines.empty())
    ink::detail::fail(paths.empty() ? "" : paths.front(), "", "no ink files with ground truth found");

  std::vector<int> sensitivities;
  if (sweep) {
    // Both ends are included, which makes 101 columns, and here the index equals the sensitivity.
    for (int s = 0; s <= 100; ++s) sensitivities.push_back(s);
  } else {
    // One column is made for the line method too, so totals[0] exists in every case.
    sensitivities.push_back(sensitivity);
  }
  // The bar needs a terminal and enough work: 5 lines swept make 505 tasks and show it, 400 lines
  // at one sensitivity do not.
  const bool showProgress = progress && isatty(fileno(stderr)) && lines.size() * sensitivities.size() >= 500;
  tool::RecognizerCost cost;
  // The main table. For "both" it is the core's, and the line segmenter's figures are scored
  // separately below; the same cost object is passed to both calls, which add to it.
  const auto scores =
      tool::scoreLines(lines, sensitivities, jobs,
                       showProgress ? std::function<void(std::size_t, std::size_t)>(progressBar)
                                    : std::function<void(std::size_t, std::size_t)>(),
                       methodOf(method == "both" ? "core" : method, recognizer), recognizer.weight,
                       recognizer.margin, recognizer.expected, &cost, recognizer.model);
  // "both": the line segmenter's row beside the core's table.
  std::optional<tool::Score> lineTotal;
  if (method == "both") {
    lineTotal.emplace();
    // The line segmenter has no sensitivity, so a single column is asked for and its value plays
    // no part. lineScores[0] is therefore the whole result.
    const auto lineScores =
        tool::scoreLines(lines, {0}, jobs, {}, methodOf("line", recognizer), recognizer.weight,
                         recognizer.margin, recognizer.expected, &cost, recognizer.model);
    for (const tool::Score& line : lineScores[0]) *lineTotal += line;
  }
  // Lines are added up first and the rates are asked of the sum, so the figures are not an average
  // of the lines' own rates.
  std::vector<tool::Score> totals(sensitivities.size());
  for (std::size_t s = 0; s < sensitivities.size(); ++s) {
    for (const tool::Score& line : scores[s]) totals[s] += line;
  }
  // The best has the highest F1; ties go to the more exact lines, then to
  // the lower sensitivity, so the choice is stable.
  std::size_t best = 0;
  // Runs from low to high and moves on only when something is strictly better. If 40 and 60 agree
  // in F1 and in exact lines, 40 stays.
  for (std::size_t s = 1; s < totals.size(); ++s) {
    const double f = totals[s].f1();
    const double bf = totals[best].f1();
    if (f > bf || (f == bf && totals[s].exactLineRate() > totals[best].exactLineRate())) best = s;
  }
  // With both methods, the line segmenter wins on the same terms, and a tie
  // goes to it: it needs no sensitivity.
  const bool lineBest =
      lineTotal &&
      (lineTotal->f1() > totals[best].f1() ||
       (lineTotal->f1() == totals[best].f1() && lineTotal->exactLineRate() >= totals[best].exactLineRate()));
  // Shared by the core's rows and the line segmenter's row, so their JSON objects carry the same
  // keys and can be compared directly.
  auto scoreRow = [&](const tool::Score& t) {
    return nlohmann::json{{"precision", t.precision()},
                          {"recall", t.recall()},
                          {"f1", t.f1()},
                          {"line_exact", t.exactLineRate()},
                          {"char_rate", t.characterRate()},
                          {"predicted_splits", t.predictedSplits},
                          {"true_splits", t.trueSplits},
                          {"correct_splits", t.correctSplits},
                          {"exact_lines", t.exactLines},
                          {"true_characters", t.trueCharacters},
                          {"segmented_characters", t.segmentedCharacters}};
  };
  // Files whose truth cuts inside strokes have no stroke figures; they are
  // scored by the share of points in the right character.
  const bool byPoints = totals[0].pointLines > 0;
  // Takes the figures as a copy and returns them. Without point-scored lines they come back
  // unchanged, so a reader of the JSON must expect the point keys to be missing.
  auto addPoints = [&](nlohmann::json figures, const tool::Score& t) {
    if (byPoints) {
      figures["point_lines"] = t.pointLines;
      figures["true_points"] = t.truePoints;
      figures["right_points"] = t.rightPoints;
      figures["point_rate"] = t.pointRate();
    }
    return figures;
  };
  // A row of the core's table by its index, not by its sensitivity: without --sweep index 0 may
  // stand for sensitivity 50.
  auto row = [&](std::size_t s) {
    nlohmann::json figures = addPoints(scoreRow(totals[s]), totals[s]);
    figures["sensitivity"] = sensitivities[s];
    return figures;
  };
  // Reading the answers costs one classification per character; the ratio
  // is what cutting with the recogniser adds to that.
  const double costRatio =
      cost.characters > 0 ? static_cast<double>(cost.classifications) / static_cast<double>(cost.characters)
                          : 0.0;
  if (json) {
    nlohmann::json out = {{"lines", lines.size()}};
    // The entry is written only when something was left out, so its absence means that the ink
    // read was scored in full.
    if (leftOut.points > 0 || leftOut.emptyUnits > 0) {
      out["left_out"] = {{"strokes", leftOut.strokes},
                         {"points", leftOut.points},
                         {"of_strokes", leftOut.allStrokes},
                         {"of_points", leftOut.allPoints}};
      if (!input.unit.empty()) out["left_out"]["units_without_characters"] = leftOut.emptyUnits;
    }
    // The same test guards the division in costRatio, so a ratio of 0.0 that stands for "no
    // recogniser" is not printed as a figure.
    if (cost.characters > 0) {
      out["recognizer"] = {{"classifications", cost.classifications},
                           {"characters", cost.characters},
                           {"classifications_per_character", costRatio},
                           {"model", recognizer.model}};
    }
    // The line method has a single result without a sensitivity, so it leaves before the table,
    // and the sensitivity key does not appear.
    if (method == "line") {
      out["method"] = "line";
      out["result"] = addPoints(scoreRow(totals[0]), totals[0]);
      std::cout << out.dump(1) << "\n";
      return 0;
    }
    if (lineTotal) out["line"] = addPoints(scoreRow(*lineTotal), *lineTotal);
    // A sweep writes the whole table under "sweep" and the chosen row under "best"; a single
    // sensitivity writes one row under "result".
    if (sweep) {
      nlohmann::json table = nlohmann::json::array();
      for (std::size_t s = 0; s < totals.size(); ++s) table.push_back(row(s));
      out["sweep"] = std::move(table);
      out["best"] = row(best);
      if (lineTotal) {
        nlohmann::json winner = lineBest ? scoreRow(*lineTotal) : row(best);
        // Tells which method the winning row belongs to. When it is the core's, the row also names
        // its sensitivity.
        winner["method"] = lineBest ? "line" : "core";
        out["best_of_both"] = std::move(winner);
      }
    } else {
      out["result"] = row(0);
    }
    // Whether this reached its reader is checked by main after runEval returns.
    std::cout << out.dump(1) << "\n";
    return 0;
  }
  // The number of true characters comes from the truth and not from the cutting, so the first
  // column can speak for the others.
  std::printf("%s, %s\n", count(lines.size(), "line").c_str(),
              count(static_cast<std::size_t>(totals[0].trueCharacters), "true character").c_str());
  if (leftOut.points > 0) {
    // Reads, for example, "left out of scoring, in no truth character: 12 of 340 points (2 of 30
    // strokes whole)". The strokes are those without a single scored point.
    std::printf("left out of scoring, in no truth character%s: %zu of %s (%zu of %s whole)\n",
                input.unit.empty() ? "" : " or unit", leftOut.points,
                count(leftOut.allPoints, "point").c_str(), leftOut.strokes,
                count(leftOut.allStrokes, "stroke").c_str());
  }
  if (byPoints) {
    std::printf(
        "%s cut characters inside strokes: scored by points (point rate: share of their %s in the "
        "right character); the other columns are of the other %s\n",
        count(static_cast<std::size_t>(totals[0].pointLines), "line").c_str(),
        count(static_cast<std::size_t>(totals[0].truePoints), "point").c_str(),
        count(static_cast<std::size_t>(totals[0].lines), "line").c_str());
  }
  // The widths must match those in printRow: 11, 9, 9, 9, 10, 9. " point rate" is 11 characters
  // long, as is the blank plus %10.4f that prints its figure.
  std::printf("%11s %9s %9s %9s %10s %9s%s\n", method == "line" ? "method" : "sensitivity", "precision",
              "recall", "F1", "line exact", "char rate", byPoints ? " point rate" : "");
  // Serves the core's rows, labelled by sensitivity, as well as the line segmenter's row, labelled
  // "line".
  auto printRow = [&](const char* label, const tool::Score& t) {
    std::printf("%11s %9.4f %9.4f %9.4f %10.4f %9.4f", label, t.precision(), t.recall(), t.f1(),
                t.exactLineRate(), t.characterRate());
    if (byPoints) std::printf(" %10.4f", t.pointRate());
    std::printf("\n");
  };
  // Prints nothing when no characters were counted, so it can be called on both ways out.
  const auto printCost = [&] {
    if (cost.characters > 0) {
      std::printf("recogniser: %ld classifications for %ld characters, %.4f per character\n",
                  cost.classifications, cost.characters, costRatio);
    }
  };
  // A single row and no best to choose, hence the early return.
  if (method == "line") {
    printRow("line", totals[0]);
    printCost();
    return 0;
  }
  for (std::size_t s = 0; s < totals.size(); ++s)
    printRow(std::to_string(sensitivities[s]).c_str(), totals[s]);
  // With "both" the line segmenter's row stands last, under the same columns as the core's rows.
  if (lineTotal) printRow("line", *lineTotal);
  printCost();
  // Without a sweep there is one sensitivity and nothing to choose. checkMethodOptions has refused
  // --sweep for the line method, so the columns here are the core's.
  if (sweep) {
    const auto printBest = [](const char* prefix, const std::string& name, const tool::Score& t) {
      std::printf("%s%s (F1 %.4f, line exact %.4f, char rate %.4f)\n", prefix, name.c_str(), t.f1(),
                  t.exactLineRate(), t.characterRate());
    };
    const std::string core = "sensitivity " + std::to_string(sensitivities[best]);
    // Three cases: the core alone, the line segmenter ahead or level, the core ahead. With two
    // methods the winner is printed first and the other's best figures below it.
    if (!lineTotal) {
      printBest("best: ", core, totals[best]);
    } else if (lineBest) {
      printBest("best: the line segmenter", "", *lineTotal);
      printBest("best of the core: ", core, totals[best]);
    } else {
      printBest("best: the core at ", core, totals[best]);
      printBest("the line segmenter", "", *lineTotal);
    }
  }
  return 0;
}

// Levenshtein distance, for naming the command a misspelt one meant.
std::size_t distance(const std::string& a, const std::string& b) {
  // row[j] is the distance between the part of a read so far and the first j letters of b, so one
  // row is enough instead of a full table.
  std::vector<std::size_t> row(b.size() + 1);
  // Before any letter of a is read, reaching j letters of b takes j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous row's value one column to the left, which is about to be overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The cheapest of dropping a letter of a, inserting one of b, or replacing, which is free
      // for equal letters. For "ab" and "b" the row goes from 0 1 to 1 1 and then 2 1, so the
      // distance is 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The first word that is no option must be a command; CLI11 would say only
// that one is required.
bool unknownCommand(int argc, char** argv, const CLI::App& app) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // The options that may stand before the command take no value, so a word without a dash cannot
    // belong to one of them.
    if (word.empty() || word[0] == '-') continue;
    std::vector<std::string> names;
    // Given a filter, get_subcommands searches all the commands defined; without one it lists
    // those already parsed, and nothing has been parsed yet.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
      names.push_back(command->get_name());
    // Only the first such word is judged; what follows a known command is left to CLI11.
    if (std::find(names.begin(), names.end(), word) != names.end()) return false;
    std::string message = "vardelo: \"" + word + "\" is not a command";
    for (const std::string& name : names) {
      // Two edits are near enough: "splt" is one away from "split". More than one command may be
      // suggested.
      if (distance(word, name) <= 2) message += " (did you mean \"" + name + "\"?)";
    }
    message += "; the commands are";
    for (std::size_t k = 0; k < names.size(); ++k) message += (k == 0 ? " " : ", ") + names[k];
    std::cerr << message << "; vardelo --help tells more\n";
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "vardelo: cut lines of handwritten ink into characters.\n"
      "Reads InkML, JSON ({\"strokes\"} or {\"points\"}), UNIPEN text and raw 5-byte zPOINT records (.zpt);\n"
      "'-' reads standard input. Input files larger than 16 MiB or with more than 16384 strokes are "
      "refused.\n"
      "Every command cuts with the line segmenter unless given --method core (the library's three calls).\n"
      "Exit status: 0 on success, 2 on bad input or arguments or unwritable output, with a one-line "
      "message."};
  // Exactly one command must be given, which is also what lets front() be taken further down
  // without a test.
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("vardelo ") + VARDELO_VERSION_STRING);
  app.set_help_all_flag("--help-all", "Print the help of every command");

  InputOptions input;
  // One for each command: each has its own options to check.
  MethodOptions splitMethod, convertMethod, renderMethod, evalMethod;
  bool json = false;
  // Filled by split and by eval. These variables can serve several commands because no more than
  // one is parsed.
  std::vector<std::string> files;
  const std::string inkFiles =
      "Ink files or folders (walked for .inkml .xml .json .unp .pen .unipen .zpt); '-' reads "
      "standard input";

  CLI::App* split = app.add_subcommand(
      "split", "Print the number of characters and the first point of each, one line per file");
  addMethod(*split, splitMethod);
  addInputOptions(*split, input);
  split->add_flag("--json", json,
                  "One JSON object per file: each character's strokes, point ranges and box, and the "
                  "character of every stroke");
  split->add_option("files", files, inkFiles)->required();

  CLI::App* convert =
      app.add_subcommand("convert", "Write ink as InkML (with the segmentation as traceGroups), JSON or zpt");
  std::string to = "inkml";
  // output and file are bound by convert and render alike.
  std::string output = "-";
  std::string file;
  bool noSegmentation = false;
  addMethod(*convert, convertMethod);
  addInputOptions(*convert, input);
  convert->add_option("--to", to, "Output format: inkml, json, zpt (which holds no segmentation)")
      ->check(CLI::IsMember({"inkml", "json", "zpt"}))
      ->capture_default_str();
  convert->add_option("-o,--output", output, "Output file ('-' for standard output)")->capture_default_str();
  // Kept because --to zpt refuses even this flag, as there is no segmentation to leave out.
  CLI::Option* noSegmentationOption =
      convert->add_flag("--no-segmentation", noSegmentation, "Leave the segmentation out");
  convert->add_option("file", file, "Ink file ('-' for standard input)")->required();

  CLI::App* render = app.add_subcommand("render", "Draw the ink and its segmentation as SVG");
  bool blocks = false;
  addMethod(*render, renderMethod);
  addInputOptions(*render, input);
  CLI::Option* blocksOption =
      render->add_flag("--blocks", blocks, "With --method core: outline the merged blocks");
  render->add_option("-o,--output", output, "SVG file to write ('-' for standard output)")
      ->capture_default_str();
  render->add_option("file", file, "Ink file ('-' for standard input)")->required();

  CLI::App* eval = app.add_subcommand("eval", "Score the segmentation of files with ground truth");
  bool sweep = false;
  bool noProgress = false;
  // hardware_concurrency may return 0 when the number is not known, so at least one is taken.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  addMethod(*eval, evalMethod, /*withBoth=*/true);
  // addMethod must come before this, since it sets the sensitivityOption named here. CLI11 then
  // refuses --sweep together with --sensitivity by itself.
  CLI::Option* sweepOption =
      eval->add_flag("--sweep", sweep,
                     "With --method core or both: score every sensitivity 0..100 and name the best")
          ->excludes(evalMethod.sensitivityOption);
  eval->add_option("-j,--jobs", jobs, "Threads (default: all cores); results do not depend on it")
      ->check(CLI::Range(1u, 1024u));
  eval->add_flag("--json", json, "Write the figures as JSON");
  eval->add_flag("--no-progress", noProgress, "No progress bar (it is shown only on a terminal anyway)");
  addInputOptions(*eval, input);
  // Bound to the shared input object but offered by eval alone, so unit is empty for the other
  // commands.
  eval->add_option("--unit", input.unit,
                   "UNIPEN: score every segment of this level (e.g. WORD or LINE) as a line of its own, with "
                   "the characters below it; ink in no such segment is left out of scoring");
  eval->add_option("paths", files, inkFiles)->required();

  CLI::App* parameters = app.add_subcommand(
      "parameters",
      "List the line segmenter's parameters: name, default and bounds, from its library's table");
  bool parametersJson = false;
  parameters->add_flag("--json", parametersJson, "As a JSON array");

  // Asked before parsing, because CLI11 would otherwise answer a misspelt command with its own
  // message.
  if (unknownCommand(argc, argv, app)) return kFailure;
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // The help and the version are output too: a script must learn that
    // they were not written.
    errno = 0;
    // Prints the help or the version, so the check of standard output has to follow it.
    const int status = app.exit(e);
    try {
      checkStandardOutput();
    } catch (const std::exception& error) {
      std::cerr << "vardelo: " << error.what() << "\n";
      return kFailure;
    }
    return status;
  } catch (const CLI::ParseError& e) {
    // Used for its message alone. The status it returns is dropped in favour of kFailure, so that
    // bad arguments end with the documented 2.
    app.exit(e);
    return kFailure;
  }

  CLI::App* command = app.get_subcommands().front();
  // parameters reads no ink and has no MethodOptions, so it leaves before those are chosen.
  if (*parameters) return runParameters(parametersJson);
  // Has to happen before checkMethodOptions, which goes through this list to refuse --blocks and
  // --sweep for the line method.
  renderMethod.coreOnly.push_back(blocksOption);
  evalMethod.coreOnly.push_back(sweepOption);
  // A command converts to true when it was parsed. eval is what remains, since parameters has
  // already returned.
  MethodOptions& methodOptions = *split     ? splitMethod
                                 : *convert ? convertMethod
                                 : *render  ? renderMethod
                                            : evalMethod;
  try {
    // The checks in this block are made before ink is read, so a mistake in the arguments shows at
    // once and leaves the output untouched.
    checkMethodOptions(methodOptions);
    // Applied only when given, so that otherwise the fitted default stays in force.
    if (given(methodOptions.shapeOption)) tool::setShapeWeight(methodOptions.recognizer.shapeWeight);
    if (*convert || *render) checkNotAnInput(output, file);
    if (*convert && (noSegmentation || to == "zpt")) {
      // Nothing is cut, so nothing may choose how.
      const std::string why =
          to == "zpt" ? "with --to zpt, which holds no segmentation" : "with --no-segmentation";
      // Pointers rather than values, so an option counts as given even when it repeats its
      // default.
      std::vector<const CLI::Option*> choosing = {methodOptions.methodOption,
                                                  methodOptions.sensitivityOption};
      choosing.insert(choosing.end(), methodOptions.recognizerOptions.begin(),
                      methodOptions.recognizerOptions.end());
      // With --to zpt even leaving the segmentation out has no effect; with the other formats that
      // flag is itself the reason.
      if (to == "zpt") choosing.push_back(noSegmentationOption);
      for (const CLI::Option* option : choosing) {
        if (given(option)) throw UsageError(option->get_name() + " has no effect " + why);
      }
    }
  } catch (const UsageError& error) {
    std::cerr << "vardelo " << command->get_name() << ": " << error.what() << "\n";
    return kFailure;
  }

  try {
    int status = kFailure;
    if (*split) status = runSplit(files, input, json, methodOptions);
    if (*convert) status = runConvert(file, input, to, output, !noSegmentation, methodOptions);
    if (*render) status = runRender(file, input, blocks, output, methodOptions);
    if (*eval) status = runEval(files, input, sweep, jobs, json, !noProgress, methodOptions);
    // Needed above all for eval, which prints without checking. If it fails, the status is lost
    // and the exception ends the command with kFailure.
    checkStandardOutput();
    return status;
  } catch (const ink::InkError& error) {
    // Sends out the answers already produced before the message is printed. The error's text
    // stands alone, without the command's name.
    std::cout.flush();
    std::cerr << error.what() << "\n";
    return kFailure;
  } catch (const UsageError& error) {
    // Reached when methodOf finds no zinnia in the build. UsageError derives from std::exception,
    // so this handler must stand before the general one.
    std::cerr << "vardelo " << command->get_name() << ": " << error.what() << "\n";
    return kFailure;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "vardelo: " << error.what() << "\n";
    return kFailure;
  }
}
