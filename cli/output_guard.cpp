#include "cli/output_guard.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "analysis/atomic_file.h"

namespace spotwise::cli {
namespace {

// The report's first line, as every report begins.
constexpr std::string_view kReportStart = "Spotwise Report\r\n";

bool StartsLikeAReport(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  char start[kReportStart.size()];
  return std::fread(start, 1, sizeof start, file.get()) == sizeof start &&
         std::string_view(start, sizeof start) == kReportStart;
}

}  // namespace

std::optional<std::string> OutputRefusal(const std::string& output, const std::vector<std::string>& inputs) {
  if (AtomicFile::NamesOpenStream(output)) return std::nullopt;
  struct stat target {};
  if (::stat(output.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return std::nullopt;
  for (const std::string& input : inputs) {
    struct stat info {};
    if (::stat(input.c_str(), &info) == 0 && info.st_dev == target.st_dev && info.st_ino == target.st_ino) {
      return input == output ? "OUTPUT " + output + " is also an input"
                             : "OUTPUT " + output + " is the same file as the input " + input;
    }
  }
  if (target.st_size > 0 && !StartsLikeAReport(output))
    return "OUTPUT " + output + " exists and is not a Spotwise report";
  return std::nullopt;
}

}  // namespace spotwise::cli
