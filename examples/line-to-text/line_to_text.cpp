// SPDX-License-Identifier: Apache-2.0
// line-to-text: a line of ink in, recognised text out. The line segmenter
// cuts the line, with zinnia breaking ties between cuts, and zinnia then
// reads each character.
//
//   line-to-text [--stats] FILE...   (InkML, JSON, UNIPEN or .zpt)
//
// --stats also prints, on standard error, how many times zinnia classified
// ink in all (cutting and reading), beside the characters of the answer:
// reading the answer alone costs one per character. It then reads the
// answers again with a fresh recogniser and prints both times, so the cost of
// cutting shows in seconds too.
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "ink.h"
#include "vardelo_line.hpp"
#include "zinnia_recognizer.h"

int main(int argc, char** argv) {
  bool stats = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stats") == 0) {
      stats = true;
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::cerr << "usage: line-to-text [--stats] FILE...\n";
    return 2;
  }
  try {
    vardelo::line_zinnia::Recognizer recognizer;
    long characters = 0;
    // Every answer's characters, kept for the second reading of --stats.
    std::vector<std::vector<zPOINT>> answers;
    const auto begin = std::chrono::steady_clock::now();
    for (const std::string& file : files) {
      const vardelo::ink::Ink ink = vardelo::ink::readInkFile(file, vardelo::ink::Format::Auto);
      const std::vector<zPOINT> points = vardelo::ink::toPoints(ink);
      const VardeloLineRecognizer hook = recognizer.hook();
      recognizer.forget();
      const auto line =
          vardelo::line::segmentLine(points.data(), static_cast<int>(points.size()), nullptr, &hook);
      characters += static_cast<long>(line.characters.size());

      // Each character's strokes, in writing order, read as one.
      std::vector<std::size_t> strokeStart;
      std::size_t point = 0;
      for (const auto& stroke : ink.strokes) {
        strokeStart.push_back(point);
        point += stroke.points.size();
      }
      std::string text;
      for (const auto& character : line.characters) {
        std::vector<zPOINT> ink1;
        for (const int s : character.strokes) {
          const std::size_t first = strokeStart[static_cast<std::size_t>(s)];
          const std::size_t size = ink.strokes[static_cast<std::size_t>(s)].points.size();
          ink1.insert(ink1.end(), points.begin() + static_cast<std::ptrdiff_t>(first),
                      points.begin() + static_cast<std::ptrdiff_t>(first + size));
        }
        std::string label = "?";
        recognizer.confidence(ink1.data(), static_cast<int>(ink1.size()), &label);
        text += label;
        if (stats) answers.push_back(std::move(ink1));
      }
      std::cout << file << ": " << text << "\n";
    }
    if (stats) {
      const std::chrono::duration<double> all = std::chrono::steady_clock::now() - begin;
      const long calls = recognizer.calls();
      std::cerr << "zinnia classified " << calls << " times for " << characters << " characters, ratio "
                << (characters > 0 ? static_cast<double>(calls) / static_cast<double>(characters) : 0.0)
                << "\n";
      // Reading the answers alone, with nothing cached.
      vardelo::line_zinnia::Recognizer reader;
      const auto again = std::chrono::steady_clock::now();
      for (const auto& character : answers)
        reader.confidence(character.data(), static_cast<int>(character.size()));
      const std::chrono::duration<double> read = std::chrono::steady_clock::now() - again;
      std::cerr << "cutting and reading took " << all.count() << " s, reading the answer alone "
                << read.count() << " s, ratio " << (read.count() > 0 ? all.count() / read.count() : 0.0)
                << "\n";
    }
  } catch (const std::exception& error) {
    std::cerr << "line-to-text: " << error.what() << "\n";
    return 2;
  }
  return 0;
}
