/*
 * Reads a list in pieces of up to 64 KiB and cuts it into paths. ReadPathList passes each piece to
 * PathListSplitter::Add, which carries an unfinished path over to the next piece, and calls Finish
 * once after the last. Results gather in a local vector, so a failure leaves the caller's paths
 * untouched.
 */
#include "cli/path_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/file_system.h"
#include "platform/standard_streams.h"

namespace spotwise::cli {

bool PathListSplitter::Add(std::string_view bytes) {
  // A refusal is final: later pieces are ignored.
  if (!error_.empty()) return false;
  if (separator_ != '\0' && bytes.find('\0') != std::string_view::npos) {
    error_ = "it holds a NUL byte, which no path can (a list written by find -print0 is read with -0)";
    return false;
  }
  // With line breaks as separator, the pieces "a/b\nc" and "d\n" give "a/b" and "cd": the "c"
  // waits in path_ until its separator arrives.
  while (!bytes.empty()) {
    const std::size_t end = bytes.find(separator_);
    path_.append(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    if (!path_.empty()) paths_.push_back(std::move(path_));
    // A moved-from string has an unspecified value, so it is emptied before reuse.
    path_.clear();
    bytes.remove_prefix(end + 1);
  }
  return true;
}

void PathListSplitter::Finish() {
  if (error_.empty() && !path_.empty()) paths_.push_back(std::move(path_));
  path_.clear();
}

bool ReadPathList(const std::string& list, char separator, std::vector<std::string>& paths, std::string& error) {
  const bool standardInput = list == "-";
  if (standardInput ? StandardStreamWasClosed(0) : os::NamesClosedStandardStream(list)) {
    error = os::ErrorText(os::ClosedStreamError());
    return false;
  }
  // Standard input is not owned here: the pointer stays null for it, and stdin is never closed.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(standardInput ? nullptr : os::OpenCFile(list, "rb"),
                                                         &std::fclose);
  std::FILE* file = standardInput ? stdin : opened.get();
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  // Paths are appended only once the whole list is read and accepted.
  std::vector<std::string> read;
  PathListSplitter splitter(separator, read);
  char buffer[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    if (!splitter.Add(std::string_view(buffer, got))) {
      error = splitter.Error();
      return false;
    }
    if (got < sizeof buffer) break;
  }
  // A short read means end or error. This must come before Finish, or a path cut off by the error
  // would count as complete.
  if (std::ferror(file)) {
    error = std::strerror(errno);
    return false;
  }
  splitter.Finish();
  paths.insert(paths.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
  return true;
}

}  // namespace spotwise::cli
