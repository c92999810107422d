// Fuzz target: the reading of path lists (--files-from, -0). Whatever the
// bytes, the list splits the same whether it comes whole or in pieces of
// any size, and as a file; a list of lines that holds a NUL byte is
// refused; and the paths are exactly the list's bytes between separators:
// none empty, none holding a separator (or, read by lines, a NUL), and
// joined by one separator each they give the list back without its empty
// entries.
//
// The bytes: a flags byte (bit 0: NUL-separated; bits 1 to 3: the size of
// the pieces), then the list.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/path_list.h"
#include "fuzz_checks.h"
#include "fuzz_scratch.h"

namespace {

using spotwise::fuzz::Require;

struct Split {
  bool accepted = false;
  std::vector<std::string> paths;
};

Split SplitInPieces(std::string_view list, char separator, std::size_t piece) {
  Split split;
  spotwise::cli::PathListSplitter splitter(separator, split.paths);
  bool accepted = true;
  for (std::size_t at = 0; at < list.size() && accepted; at += piece) accepted = splitter.Add(list.substr(at, piece));
  if (accepted) splitter.Finish();
  split.accepted = accepted;
  if (!accepted) Require(!splitter.Error().empty());
  return split;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const char separator = data[0] & 1 ? '\0' : '\n';
  const std::size_t piece = 1 + (data[0] >> 1 & 7);
  const std::string_view list(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Split whole = SplitInPieces(list, separator, list.size() + 1);
  const Split pieces = SplitInPieces(list, separator, piece);
  // (A refused list may have given some paths before the NUL: ReadPathList
  // keeps none of them.)
  Require(pieces.accepted == whole.accepted && (!whole.accepted || pieces.paths == whole.paths));
  Require(whole.accepted == (separator == '\0' || list.find('\0') == std::string_view::npos));

  static const spotwise::fuzz::Scratch scratch;
  const std::string file = scratch.Path("list");
  scratch.Write(file, data + 1, size - 1);
  std::vector<std::string> read = {"earlier"};
  std::string error;
  const bool readOk = spotwise::cli::ReadPathList(file, separator, read, error);
  Require(readOk == whole.accepted);
  Require(readOk ? error.empty() && read.size() == whole.paths.size() + 1 : read.size() == 1 && !error.empty());
  if (!whole.accepted) return 0;
  Require(std::equal(whole.paths.begin(), whole.paths.end(), read.begin() + 1));

  std::string joined, expected;
  for (const std::string& path : whole.paths) {
    Require(!path.empty() && path.find(separator) == std::string::npos && path.find('\0') == std::string::npos);
    joined += path;
    joined += separator;
  }
  // The list without its empty entries: every run of separators one, none
  // first, one after the last path.
  for (const char c : list) {
    if (c != separator || (!expected.empty() && expected.back() != separator)) expected += c;
  }
  if (!expected.empty() && expected.back() != separator) expected += separator;
  Require(joined == expected);
  return 0;
}
