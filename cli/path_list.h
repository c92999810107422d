#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace spotwise::cli {

// Splits the bytes of a list of paths as they come, in pieces of any size:
// one path per line, or separated by NUL bytes as `find -print0` writes
// them. The paths are kept byte for byte; empty entries (a blank line, the
// separator after the last path) are skipped. A NUL byte in a list of lines
// refuses the list: no path holds one, so the list was written to be read
// with -0, and read by lines it would name files that do not exist.
class PathListSplitter {
 public:
  PathListSplitter(char separator, std::vector<std::string>& paths) : separator_(separator), paths_(paths) {}
  // Takes the next bytes; false once the list is refused.
  bool Add(std::string_view bytes);
  // Takes the last path, which needs no separator after it.
  void Finish();
  // Why the list is refused, in a few words.
  const std::string& Error() const { return error_; }

 private:
  char separator_;
  std::vector<std::string>& paths_;
  std::string path_;
  std::string error_;
};

// Reads a list of paths from a file ("-": standard input) as PathListSplitter
// splits it. Appends to paths; false, with the reason, when the list cannot
// be read or is refused. A standard input the program was started without
// is a closed stream ("Bad file descriptor"), not an empty list.
bool ReadPathList(const std::string& list, char separator, std::vector<std::string>& paths, std::string& error);

}  // namespace spotwise::cli
