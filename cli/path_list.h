#pragma once

#include <string>
#include <vector>

namespace spotwise::cli {

// Reads a list of paths from a file ("-": standard input), one per line, or
// separated by NUL bytes as `find -print0` writes them. The paths are kept
// byte for byte; empty entries (a blank line, the separator after the last
// path) are skipped. Appends to paths; false, with the reason, when the
// list cannot be read.
bool ReadPathList(const std::string& list, char separator, std::vector<std::string>& paths, std::string& error);

}  // namespace spotwise::cli
