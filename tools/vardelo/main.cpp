// vardelo: segment, convert, draw and score ink files from the command line.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "convert.h"
#include "eval.h"
#include "ink.h"
#include "render.h"
#include "segmentation.h"

namespace {

using namespace vardelo;

// Exit status of every failure the user can fix: bad input, bad arguments,
// unwritable output.
constexpr int kFailure = 2;

struct InputOptions {
  std::string format = "auto";
  bool fit = false;
};

void addInputOptions(CLI::App& command, InputOptions& options) {
  command
      .add_option("--format", options.format,
                  "Input format: auto (by extension, else by content), inkml, json, unipen, zpt")
      ->check(CLI::IsMember({"auto", "inkml", "json", "unipen", "zpt"}));
  command.add_flag(
      "--fit", options.fit,
      "Bring coordinates outside 0..2037 or decimal ones into range: translate to the origin, scale "
      "uniformly, round (reported on standard error)");
}

void addMethod(CLI::App& command, std::string& method) {
  command
      .add_option("-m,--method", method,
                  "Segmenter: core (the library's calls, default) or line (best cut of the whole line)")
      ->check(CLI::IsMember({"core", "line"}));
}

struct RecognizerOptions {
  std::string name = "none";
  double weight = -1.0;
  double margin = -1.0;
  double expected = -1.0;
};

void addRecognizer(CLI::App& command, RecognizerOptions& options) {
  command
      .add_option("--recognizer", options.name,
                  "With --method line: none (default) or zinnia, to break ties between cuts" +
                      std::string(tool::haveZinnia() ? "" : " (not in this build)"))
      ->check(CLI::IsMember({"none", "zinnia"}));
  command
      .add_option("--recognizer-weight", options.weight,
                  "How much the recogniser's confidence counts (default: fitted)")
      ->check(CLI::Range(0.0, 100.0));
  command
      .add_option("--recognizer-margin", options.margin,
                  "Score candidates on cuts within this much of the best geometric one (default: fitted)")
      ->check(CLI::Range(0.0, 100.0));
  command
      .add_option("--recognizer-expected", options.expected,
                  "Confidence assumed for a candidate not yet scored; 1 scores as if every candidate were "
                  "(default: fitted)")
      ->check(CLI::Range(0.0, 1.0));
}

// The segmenter of --method (and --recognizer): "line" and "both" use the
// line segmenter for their line figures.
tool::Method methodOf(const std::string& name, const RecognizerOptions& recognizer = {}) {
  if (name == "core") return tool::Method::Core;
  if (recognizer.name == "zinnia") {
    if (!tool::haveZinnia())
      throw std::runtime_error("--recognizer zinnia: this build has no zinnia recogniser");
    return tool::Method::LineZinnia;
  }
  return tool::Method::Line;
}

void addSensitivity(CLI::App& command, int& sensitivity) {
  command.add_option("-s,--sensitivity", sensitivity, "Sensitivity 0..100 (higher keeps more together)")
      ->check(CLI::Range(0, 100));
}

ink::Ink load(const std::string& path, const InputOptions& options) {
  ink::Ink ink = ink::readInkFile(path, *ink::formatFromName(options.format));
  if (ink.droppedTail > 0) {
    std::cerr << path << ": note: " << ink.droppedTail
              << " points after the last stroke end are ignored, as the library ignores them\n";
  }
  if (options.fit) {
    const ink::FitReport report = ink::fitInk(ink);
    if (report.changed) std::cerr << path << ": fitted: " << report.describe() << "\n";
  }
  return ink;
}

void writeOutput(const std::string& path, const std::string& bytes) {
  if (path == "-") {
    std::cout << bytes << std::flush;
    if (!std::cout) ink::detail::fail("<standard output>", "", "write error");
    return;
  }
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  out.close();
  if (!out) ink::detail::fail(path, "", "cannot write");
}

nlohmann::json number(double value) {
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

int runSplit(const std::vector<std::string>& files, const InputOptions& input, int sensitivity, bool json,
             tool::Method method, double recognizerWeight, double recognizerMargin,
             double recognizerExpected) {
  tool::Segmenter segmenter(recognizerWeight, recognizerMargin, recognizerExpected);
  for (const std::string& path : files) {
    const ink::Ink ink = load(path, input);
    const tool::Segmentation result = segmenter.run(ink, ink::toPoints(ink), sensitivity, method);
    if (json) {
      nlohmann::json characters = nlohmann::json::array();
      for (const tool::CharacterSpan& span : result.characters) {
        characters.push_back({{"start", span.firstPoint},
                              {"points", {span.firstPoint, span.lastPoint}},
                              {"strokes", {span.firstStroke, span.lastStroke}},
                              {"box", boxJson(span.box)}});
      }
      const nlohmann::json line = {{"file", path},
                                   {"method", method == tool::Method::Core   ? "core"
                                              : method == tool::Method::Line ? "line"
                                                                             : "line+zinnia"},
                                   {"sensitivity", sensitivity},
                                   {"points", ink.pointCount()},
                                   {"strokes", ink.strokes.size()},
                                   {"count", result.starts.size()},
                                   {"starts", result.starts},
                                   {"characters", characters}};
      std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
      std::cout << path << ": " << result.starts.size() << ":";
      for (int start : result.starts) std::cout << ' ' << start;
      std::cout << "\n";
    }
  }
  return 0;
}

int runConvert(const std::string& file, const InputOptions& input, const std::string& to,
               const std::string& output, bool segment, int sensitivity) {
  const ink::Ink ink = load(file, input);
  std::optional<tool::Segmentation> segmentation;
  if (segment) {
    tool::Segmenter segmenter;
    segmentation = segmenter.run(ink, ink::toPoints(ink), sensitivity);
  }
  std::string bytes;
  if (to == "inkml") {
    bytes = tool::toInkml(ink, segmentation);
  } else if (to == "json") {
    bytes = tool::toJson(ink, segmentation);
  } else {
    bytes = tool::toZpt(ink);
  }
  writeOutput(output, bytes);
  return 0;
}

int runRender(const std::string& file, const InputOptions& input, int sensitivity, bool blocks,
              const std::string& output, tool::Method method, double recognizerWeight,
              double recognizerMargin, double recognizerExpected) {
  const ink::Ink ink = load(file, input);
  tool::Segmenter segmenter(recognizerWeight, recognizerMargin, recognizerExpected);
  const tool::Segmentation result = segmenter.run(ink, ink::toPoints(ink), sensitivity, method);
  tool::RenderOptions options;
  options.blocks = blocks;
  writeOutput(output, tool::renderSvg(ink, result, options));
  return 0;
}

void progressBar(std::size_t done, std::size_t total) {
  const int width = 40;
  const int filled =
      total == 0 ? width : static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * width);
  std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu", filled, "########################################",
               width - filled, "", done, total);
  if (done == total) std::fputc('\n', stderr);
  std::fflush(stderr);
}

int runEval(const std::vector<std::string>& paths, const InputOptions& input, int sensitivity, bool sweep,
            unsigned jobs, bool json, bool progress, const std::string& method,
            const RecognizerOptions& recognizer) {
  const std::vector<tool::FoundFile> files = tool::collectFiles(paths);
  std::vector<tool::EvalLine> lines;
  lines.reserve(files.size());
  std::size_t skipped = 0;
  for (const tool::FoundFile& file : files) {
    ink::Ink ink = load(file.path, input);
    // A folder may hold ink without truth (raw records, say); a file named
    // on the command line must have it.
    if (!ink.truth && !file.named) {
      ++skipped;
      continue;
    }
    lines.push_back(tool::prepareLine(std::move(ink)));
  }
  if (skipped > 0) std::cerr << "note: " << skipped << " files without ground truth skipped\n";
  if (lines.empty())
    ink::detail::fail(paths.empty() ? "" : paths.front(), "", "no ink files with ground truth found");

  std::vector<int> sensitivities;
  if (method == "line") {
    sensitivities.push_back(sensitivity);
  } else if (sweep) {
    for (int s = 0; s <= 100; ++s) sensitivities.push_back(s);
  } else {
    sensitivities.push_back(sensitivity);
  }
  const bool showProgress = progress && isatty(fileno(stderr)) && lines.size() * sensitivities.size() >= 500;
  tool::RecognizerCost cost;
  const auto scores =
      tool::scoreLines(lines, sensitivities, jobs,
                       showProgress ? std::function<void(std::size_t, std::size_t)>(progressBar)
                                    : std::function<void(std::size_t, std::size_t)>(),
                       methodOf(method == "both" ? "core" : method, recognizer), recognizer.weight,
                       recognizer.margin, recognizer.expected, &cost);
  // "both": the line segmenter's row beside the core's table.
  std::optional<tool::Score> lineTotal;
  if (method == "both") {
    lineTotal.emplace();
    const auto lineScores =
        tool::scoreLines(lines, {0}, jobs, {}, methodOf("line", recognizer), recognizer.weight,
                         recognizer.margin, recognizer.expected, &cost);
    for (const tool::Score& line : lineScores[0]) *lineTotal += line;
  }
  std::vector<tool::Score> totals(sensitivities.size());
  for (std::size_t s = 0; s < sensitivities.size(); ++s) {
    for (const tool::Score& line : scores[s]) totals[s] += line;
  }
  // The best has the highest F1; ties go to the more exact lines, then to
  // the lower sensitivity, so the choice is stable.
  std::size_t best = 0;
  for (std::size_t s = 1; s < totals.size(); ++s) {
    const double f = totals[s].f1();
    const double bf = totals[best].f1();
    if (f > bf || (f == bf && totals[s].exactLineRate() > totals[best].exactLineRate())) best = s;
  }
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
  auto row = [&](std::size_t s) {
    nlohmann::json figures = scoreRow(totals[s]);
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
    if (cost.characters > 0) {
      out["recognizer"] = {{"classifications", cost.classifications},
                           {"characters", cost.characters},
                           {"classifications_per_character", costRatio}};
    }
    if (method == "line") {
      out["method"] = "line";
      out["result"] = scoreRow(totals[0]);
      std::cout << out.dump(1) << "\n";
      return 0;
    }
    if (lineTotal) out["line"] = scoreRow(*lineTotal);
    if (sweep) {
      nlohmann::json table = nlohmann::json::array();
      for (std::size_t s = 0; s < totals.size(); ++s) table.push_back(row(s));
      out["sweep"] = std::move(table);
      out["best"] = row(best);
    } else {
      out["result"] = row(0);
    }
    std::cout << out.dump(1) << "\n";
    return 0;
  }
  std::printf("%zu lines, %lld true characters\n", lines.size(),
              static_cast<long long>(totals[0].trueCharacters));
  std::printf("%11s %9s %9s %9s %10s %9s\n", method == "line" ? "method" : "sensitivity", "precision",
              "recall", "F1", "line exact", "char rate");
  auto printRow = [](const char* label, const tool::Score& t) {
    std::printf("%11s %9.4f %9.4f %9.4f %10.4f %9.4f\n", label, t.precision(), t.recall(), t.f1(),
                t.exactLineRate(), t.characterRate());
  };
  const auto printCost = [&] {
    if (cost.characters > 0) {
      std::printf("recogniser: %ld classifications for %ld characters, %.4f per character\n",
                  cost.classifications, cost.characters, costRatio);
    }
  };
  if (method == "line") {
    printRow("line", totals[0]);
    printCost();
    return 0;
  }
  for (std::size_t s = 0; s < totals.size(); ++s)
    printRow(std::to_string(sensitivities[s]).c_str(), totals[s]);
  if (lineTotal) printRow("line", *lineTotal);
  printCost();
  if (sweep) {
    std::printf("best: sensitivity %d (F1 %.4f, line exact %.4f, char rate %.4f)\n", sensitivities[best],
                totals[best].f1(), totals[best].exactLineRate(), totals[best].characterRate());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "vardelo: cut lines of handwritten ink into characters.\n"
      "Reads InkML, JSON ({\"strokes\"} or {\"points\"}), UNIPEN text and raw 5-byte zPOINT records (.zpt);\n"
      "'-' reads standard input. Input files larger than 16 MiB or with more than 16384 strokes are "
      "refused.\n"
      "Exit status: 0 on success, 2 on bad input or arguments, with a one-line message."};
  app.require_subcommand(1);
  app.set_version_flag("--version", VARDELO_VERSION_STRING);

  InputOptions input;
  int sensitivity = 50;
  bool json = false;
  std::vector<std::string> files;

  CLI::App* split =
      app.add_subcommand("split", "Print the number of characters and the start of each, one line per file");
  addSensitivity(*split, sensitivity);
  addInputOptions(*split, input);
  std::string method = "core";
  RecognizerOptions recognizer;
  addMethod(*split, method);
  addRecognizer(*split, recognizer);
  split->add_flag("--json", json,
                  "One JSON object per file with each character's point range, stroke range and box");
  split->add_option("files", files, "Ink files ('-' for standard input)")->required();

  CLI::App* convert =
      app.add_subcommand("convert", "Write ink as InkML (with the segmentation as traceGroups), JSON or zpt");
  std::string to = "inkml";
  std::string output = "-";
  std::string file;
  bool noSegmentation = false;
  addSensitivity(*convert, sensitivity);
  addInputOptions(*convert, input);
  convert->add_option("--to", to, "Output format: inkml, json, zpt")
      ->check(CLI::IsMember({"inkml", "json", "zpt"}));
  convert->add_option("-o,--output", output, "Output file ('-' for standard output)");
  convert->add_flag("--no-segmentation", noSegmentation, "Leave the segmentation out");
  convert->add_option("file", file, "Ink file ('-' for standard input)")->required();

  CLI::App* render = app.add_subcommand("render", "Draw the ink and its segmentation as SVG");
  bool blocks = false;
  addSensitivity(*render, sensitivity);
  addInputOptions(*render, input);
  addMethod(*render, method);
  addRecognizer(*render, recognizer);
  render->add_flag("--blocks", blocks, "Also outline the merged blocks (core method)");
  render->add_option("-o,--output", output, "SVG file to write ('-' for standard output)")->required();
  render->add_option("file", file, "Ink file ('-' for standard input)")->required();

  CLI::App* eval = app.add_subcommand("eval", "Score the segmentation of files with ground truth");
  bool sweep = false;
  bool noProgress = false;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  CLI::Option* sensitivityOption =
      eval->add_option("-s,--sensitivity", sensitivity, "Sensitivity 0..100")->check(CLI::Range(0, 100));
  eval->add_flag("--sweep", sweep, "Score every sensitivity 0..100 and name the best")
      ->excludes(sensitivityOption);
  eval->add_option("-j,--jobs", jobs, "Threads (default: all cores); results do not depend on it")
      ->check(CLI::Range(1u, 1024u));
  eval->add_option(
          "-m,--method", method,
          "Segmenter: core (default), line, or both (the line segmenter's row beside the core's figures)")
      ->check(CLI::IsMember({"core", "line", "both"}));
  addRecognizer(*eval, recognizer);
  eval->add_flag("--json", json, "Write the figures as JSON");
  eval->add_flag("--no-progress", noProgress, "No progress bar (it is shown only on a terminal anyway)");
  addInputOptions(*eval, input);
  eval->add_option("paths", files, "Ink files or folders (walked for .inkml .json .unp .pen .unipen .zpt)")
      ->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kFailure;
  }

  try {
    if (*split)
      return runSplit(files, input, sensitivity, json, methodOf(method, recognizer), recognizer.weight,
                      recognizer.margin, recognizer.expected);
    if (*convert) return runConvert(file, input, to, output, !noSegmentation, sensitivity);
    if (*render) {
      return runRender(file, input, sensitivity, blocks, output, methodOf(method, recognizer),
                       recognizer.weight, recognizer.margin, recognizer.expected);
    }
    if (*eval) return runEval(files, input, sensitivity, sweep, jobs, json, !noProgress, method, recognizer);
  } catch (const ink::InkError& error) {
    std::cout.flush();
    std::cerr << error.what() << "\n";
    return kFailure;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "vardelo: " << error.what() << "\n";
    return kFailure;
  }
  return kFailure;
}
