#include "cli/output_guard.h"

#include <cstdio>
#include <memory>
#include <string_view>

#include "analysis/report/report_format.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"

namespace spotwise::cli {
namespace {

bool StartsLikeAReport(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(os::OpenCFile(path, "rb"), &std::fclose);
  if (!file) return false;
  char start[report_format::kFirstLineSize];
  const std::size_t got = std::fread(start, 1, sizeof start, file.get());
  return report_format::IsFirstLine(std::string_view(start, got));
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
