// SPDX-License-Identifier: Apache-2.0
#include "eval.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "segmentation.h"

namespace vardelo::tool {

// Prepares ink for scoring, scores lines at several sensitivities on threads, and counts the ink
// that stays unscored. prepareLine comes first and refuses ink without truth; scoreLines then
// reads the resulting lines from its threads without changing them and fills a table indexed by
// sensitivity, then line. The threads draw task numbers from one atomic counter, so work spreads
// by itself when some lines take longer. collectFiles and LeftOut::add serve the caller before
// scoring: one finds the files, the other sums up over them what cannot be scored.
EvalLine prepareLine(ink::Ink ink, ink::Range range) {
  if (!ink.truth) ink::detail::fail(ink.source, "", "no ground truth to score against");
  EvalLine line;
  line.source = ink.source;
  line.points = ink::toPoints(ink, range);
  line.strokeStarts = ink.strokeStarts();
  line.truth = std::move(*ink.truth);
  return line;
}

std::vector<std::vector<Score>> scoreLines(const std::vector<EvalLine>& lines,
                                           const std::vector<int>& sensitivities, unsigned jobs,
                                           const std::function<void(std::size_t, std::size_t)>& progress,
                                           Method method, double recognizerWeight, double recognizerMargin,
                                           double recognizerExpected, RecognizerCost* cost,
                                           const std::string& recognizerModel) {
  std::vector<std::vector<Score>> scores(sensitivities.size(), std::vector<Score>(lines.size()));
  const std::size_t tasks = lines.size() * sensitivities.size();
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<long> classifications{0};
  std::atomic<long> characters{0};
  // Each task writes its own cell, so the table is the same for any number
  // of threads and any order of finishing.
  auto work = [&]() {
    // Built inside the thread and reused for its tasks, so no segmenter is shared and its counters
    // need no lock.
    Segmenter segmenter(recognizerWeight, recognizerMargin, recognizerExpected, recognizerModel);
    for (;;) {
      const std::size_t task = next.fetch_add(1);
      if (task >= tasks) break;
      const std::size_t s = task / lines.size();
      const std::size_t l = task % lines.size();
      const EvalLine& line = lines[l];
      scores[s][l] = scoreLine(segmenter.strokeCharacters(line.points, sensitivities[s], method), line.truth,
                               line.strokeStarts, line.points.size());
      done.fetch_add(1);
    }
    // The counts are added once per thread, after its last task.
    classifications += segmenter.recognizerCalls() + segmenter.recognizerReads();
    characters += segmenter.recognizedCharacters();
  };
  // No more threads than tasks, and at least one: 8 jobs for 3 tasks become 3, and 0 tasks still
  // start one thread, which ends at once.
  jobs = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(std::max<std::size_t>(tasks, 1))));
  std::vector<std::thread> threads;
  for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(work);
  if (progress) {
    while (done.load() < tasks) {
      progress(done.load(), tasks);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    progress(tasks, tasks);
  }
  // The cost and the table are read only after the join, when no thread writes any more.
  for (std::thread& t : threads) t.join();
  if (cost != nullptr) {
    // Added rather than assigned, so one RecognizerCost can collect several calls.
    cost->classifications += classifications.load();
    cost->characters += characters.load();
  }
  return scores;
}

void LeftOut::add(const ink::Ink& ink, bool byUnits) {
  const std::vector<std::size_t> starts = ink.strokeStarts();
  const std::size_t count = ink.pointCount();
  // Points start as unscored, so those in no unit, or in ink without truth, stay counted as left
  // out.
  std::vector<bool> scored(count, false);
  if (ink.truth) {
    const std::vector<std::size_t> owner = ink.truth->pointCharacters(starts, count);
    if (byUnits) {
      for (const ink::Unit& unit : ink.units) {
        for (std::size_t p : unit.points) scored[p] = owner[p] != ink::kLeftOut;
      }
    } else {
      for (std::size_t p = 0; p < count; ++p) scored[p] = owner[p] != ink::kLeftOut;
    }
  }
  for (std::size_t s = 0; s < starts.size(); ++s) {
    const std::size_t end = s + 1 < starts.size() ? starts[s + 1] : count;
    bool any = false;
    for (std::size_t p = starts[s]; p < end; ++p) {
      // A stroke counts as left out only if none of its points is scored: 2 scored of 5 adds 3
      // points and no stroke.
      any = any || scored[p];
      if (!scored[p]) ++points;
    }
    if (!any) ++strokes;
  }
  allStrokes += starts.size();
  allPoints += count;
}

namespace {
bool knownExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // The cast matters because tolower is undefined for negative char values, which bytes of
  // non-ASCII names can be.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".inkml" || ext == ".xml" || ext == ".json" || ext == ".unp" || ext == ".pen" ||
         ext == ".unipen" || ext == ".zpt";
}
}  // namespace

std::vector<FoundFile> collectFiles(const std::vector<std::string>& paths) {
  std::vector<FoundFile> files;
  for (const std::string& path : paths) {
    std::error_code error;
    // "-" is standard input even if a folder has that name. With the error argument a failed test
    // means false, so an unreadable or missing path goes on as a named file.
    if (path != "-" && std::filesystem::is_directory(path, error)) {
      std::vector<std::string> found;
      for (auto it = std::filesystem::recursive_directory_iterator(path, error);
           !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error) && knownExtension(it->path())) found.push_back(it->path().string());
      }
      if (error) ink::detail::fail(path, "", error.message());
      // A folder named for its ink that holds none is a mistake, not an empty answer.
      if (found.empty())
        ink::detail::fail(path, "", "no ink files (.inkml .xml .json .unp .pen .unipen .zpt) in this folder");
      // Directory iteration has no fixed order. Sorting is done per folder, so the order of the
      // given paths is kept.
      std::sort(found.begin(), found.end());
      for (std::string& name : found) files.push_back(FoundFile{std::move(name), false});
    } else {
      files.push_back(FoundFile{path, true});
    }
  }
  return files;
}

}  // namespace vardelo::tool
