// SPDX-License-Identifier: Apache-2.0
#include "convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>

namespace vardelo::tool {

// Turns ink, with its truth and an optional segmentation, into InkML, JSON or raw records held in
// a string, and puts finished bytes into a file. toInkml prints coordinates through numberText and
// builds the character groups of truth and of segmentation with addGroups; toJson prints its
// numbers through jsonNumber instead. Both skip truth that leaves ink out and bring other truth to
// whole strokes before writing it. The three writers touch no file: writeFileReplacing takes their
// complete bytes, so a failure while formatting cannot damage what is on disk.
std::string numberText(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

namespace {

// The bounds are tested before the cast, because casting a double that int64 cannot hold is
// undefined; NaN fails them too. 12.5 casts to 12, differs from it and stays a double.
nlohmann::json jsonNumber(double value) {
  // Whole numbers print as integers: 12.0 reads back the same but is noise.
  if (value > -1e15 && value < 1e15 && value == static_cast<double>(static_cast<std::int64_t>(value))) {
    return static_cast<std::int64_t>(value);
  }
  return value;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "t" + to_string().
std::string traceId(const char* prefix, std::size_t index) {
  // Stroke 3 gives "t3" as the trace's id and "#t3" as the reference to it, so both sides must
  // count strokes alike.
  std::string id = prefix;
  id += std::to_string(index);
  return id;
}

struct StringWriter : pugi::xml_writer {
  std::string text;
  // pugixml may hand the document over in several chunks, so a chunk is appended and must not
  // replace the text before it.
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// Adds one traceGroup per character, holding references to the traces and no points. Ids are the
// prefix plus the position, so "truth0" and "c0" stay distinct within one document.
void addGroups(pugi::xml_node parent, const std::vector<std::vector<std::size_t>>& strokes,
               const std::vector<std::string>& labels, const char* annotationType,
               const std::string& idPrefix) {
  for (std::size_t c = 0; c < strokes.size(); ++c) {
    pugi::xml_node group = parent.append_child("traceGroup");
    group.append_attribute("xml:id") = (idPrefix + std::to_string(c)).c_str();
    pugi::xml_node annotation = group.append_child("annotation");
    annotation.append_attribute("type") = annotationType;
    // The label list may be shorter than the character list: the segmentation passes none and gets
    // empty annotations.
    annotation.text() = c < labels.size() ? labels[c].c_str() : "";
    for (std::size_t s : strokes[c]) {
      group.append_child("traceView").append_attribute("traceDataRef") = traceId("#t", s).c_str();
    }
  }
}

// Writes everything or returns false with errno set.
bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered: if 4 of 10 are taken, the next call offers 6 from
    // offset 4.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal interrupted the call before it wrote anything, so the same bytes are offered again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, yet callers read the reason from there.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

[[noreturn]] void failWriting(const std::string& path, int error) {
  ink::detail::fail(path, "", std::string("cannot write: ") + std::strerror(error));
}

}  // namespace

void writeFileReplacing(const std::string& path, const std::string& bytes) {
  namespace fs = std::filesystem;
  // A link is followed, so that the file it names is replaced, not the link.
  fs::path target = path;
  // lstat looks at the link itself, where stat would already report the file behind it.
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code ec;
    target = fs::weakly_canonical(path, ec);
    if (ec) failWriting(path, ec.value());
  }
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  // Renaming over a device or pipe would put a plain file in its place, so it is opened and
  // written directly.
  if (exists && !S_ISREG(old.st_mode)) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) failWriting(path, errno);
    const bool written = writeAll(fd, bytes);
    // Saved now, because close may overwrite errno; a failed write is reported in preference to a
    // failed close.
    const int error = errno;
    if (::close(fd) != 0 && written) failWriting(path, errno);
    if (!written) failWriting(path, error);
    return;
  }
  // The temporary file goes into the target's own folder, since rename cannot cross file systems.
  // A bare name such as "out.svg" has no parent and uses ".".
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + string.
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  std::string name = (folder / hidden).string();
  // mkstemp replaces the six X in place, so name holds the real file name from here on.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) failWriting(path, errno);
  // mkstemp makes the file private; give it the old file's mode, or what a
  // new file gets.
  mode_t mode = 0;
  if (exists) {
    mode = old.st_mode & 07777;
  } else {
    // The mask can be read only by setting one, so it is put back at once. A mask of 022 gives a
    // new file 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  int error = 0;
  // The first step that fails skips the rest and leaves its errno. fsync comes before the rename,
  // so the name does not move to data that is not yet on disk.
  if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(name.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(name.c_str());
    // Uses the saved error, since unlink may have changed errno.
    failWriting(path, error);
  }
}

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
      // Points are parted by commas and coordinates by a blank, in the channel order declared
      // above: "1 2, 3 4".
      if (!text.empty()) text += ", ";
      text += numberText(p.x) + " " + numberText(p.y);
    }
    trace.text() = text.c_str();
  }
  // Truth that cuts inside strokes is written by whole strokes; truth that
  // leaves ink out of scoring is not written (every trace of an InkML truth
  // belongs to a character).
  if (ink.truth && !ink.truth->leavesOut()) {
    const ink::Truth truth = ink.truth->wholeStrokes();
    addGroups(root, truth.strokeSets(), truth.labels, "truth", "truth");
  }
  if (segmentation) {
    pugi::xml_node tree = root.append_child("traceGroup");
    tree.append_attribute("xml:id") = "segmentation";
    pugi::xml_node note = tree.append_child("annotation");
    note.append_attribute("type") = "segmentation";
    note.text() = ("vardelo, " + methodDescription(*segmentation)).c_str();
    std::vector<std::vector<std::size_t>> strokes;
    for (const CharacterSpan& c : segmentation->characters) strokes.push_back(c.strokes);
    addGroups(tree, strokes, {}, "character", "c");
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
  if (ink.truth && !ink.truth->leavesOut()) {
    // Starts where they can say it, else the character of every stroke;
    // truth that cuts inside strokes by whole strokes.
    const ink::Truth truth = ink.truth->wholeStrokes();
    if (truth.consecutive()) {
      document["char_starts"] = truth.firstPoints(ink.strokeStarts());
    } else {
      document["stroke_chars"] = truth.strokeCharacter;
    }
    const auto& labels = truth.labels;
    // Once a single label has text the whole list is written, empty ones included, so that
    // positions still match characters.
    if (std::any_of(labels.begin(), labels.end(), [](const std::string& l) { return !l.empty(); }))
      document["char_labels"] = labels;
  }
  if (segmentation) {
    json cut = {{"method", methodName(segmentation->method)},
                {"starts", segmentation->starts},
                {"stroke_chars", segmentation->strokeCharacter}};
    if (segmentation->method == Method::Core) cut["sensitivity"] = segmentation->sensitivity;
    document["segmentation"] = std::move(cut);
  }
  // Labels come from files and need not be valid UTF-8.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string toZpt(const ink::Ink& ink) {
  const std::vector<zPOINT> points = ink::toPoints(ink);
  std::string bytes;
  bytes.reserve(points.size() * 5);
  for (const zPOINT& p : points) {
    // Going through uint16 makes the shifts work on plain bits, also for negative values. The low
    // byte comes first: 300 is written as 0x2C, 0x01.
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
