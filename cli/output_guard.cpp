#include "cli/output_guard.h"

#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/file_system.h"

namespace spotwise::cli {
namespace {

// The report's first line, as every report begins.
constexpr std::string_view kReportStart = "Spotwise Report\r\n";

bool StartsLikeAReport(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(os::OpenCFile(path, "rb"), &std::fclose);
  if (!file) return false;
  char start[kReportStart.size()];
  return std::fread(start, 1, sizeof start, file.get()) == sizeof start &&
         std::string_view(start, sizeof start) == kReportStart;
}

}  // namespace

std::optional<std::string> OutputRefusal(const std::string& output, const std::vector<std::string>& inputs) {
  if (AtomicFile::NamesOpenStream(output)) return std::nullopt;
  const os::FileStatus target = os::StatusOf(output);
  if (!target.exists || !target.regular) return std::nullopt;
  for (const std::string& input : inputs) {
    const os::FileStatus info = os::StatusOf(input);
    // (No file number: Windows could not open the file to ask.)
    if (info.exists && target.file != 0 && info.device == target.device && info.file == target.file) {
      return input == output ? "OUTPUT " + output + " is also an input"
                             : "OUTPUT " + output + " is the same file as the input " + input;
    }
  }
  if (target.size > 0 && !StartsLikeAReport(output))
    return "OUTPUT " + output + " exists and is not a Spotwise report";
  return std::nullopt;
}

}  // namespace spotwise::cli
