#include "cli/path_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/file_system.h"

namespace spotwise::cli {

bool ReadPathList(const std::string& list, char separator, std::vector<std::string>& paths, std::string& error) {
  const bool standardInput = list == "-";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(standardInput ? nullptr : os::OpenCFile(list, "rb"),
                                                         &std::fclose);
  std::FILE* file = standardInput ? stdin : opened.get();
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  std::string path;
  char buffer[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    for (std::size_t i = 0; i < got; ++i) {
      if (buffer[i] != separator) {
        path += buffer[i];
      } else if (!path.empty()) {
        paths.push_back(std::move(path));
        path.clear();
      }
    }
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file)) {
    error = std::strerror(errno);
    return false;
  }
  if (!path.empty()) paths.push_back(std::move(path));
  return true;
}

}  // namespace spotwise::cli
