#include "analysis/report/report_files_merge.h"

#include <memory>
#include <new>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/byte_stream.h"

namespace spotwise {
namespace {

using Result = ReportFilesMerge::Result;

ReportFilesMerge Merge(const std::vector<std::string>& paths, const std::string& output, ReportMergeTuning tuning) {
  os::AllowManyOpenFiles();  // every report is kept open at once
  std::vector<std::unique_ptr<FileStream>> files;
  std::vector<ByteStream*> reports;
  for (const std::string& path : paths) {
    std::string reason;
    files.push_back(FileStream::Open(path, &reason));
    if (!files.back()) return {Result::kNotMerged, "cannot read the report " + path + ": " + reason};
    reports.push_back(files.back().get());
  }
  ReportMerge merge(std::move(reports), tuning);
  if (const auto fault = merge.Check()) return {Result::kNotMerged, "cannot merge " + *fault};
  AtomicFile file(output);
  if (const auto fault = merge.Write([&file](std::string_view text) { file.Write(text); }))
    return {Result::kNotMerged, "cannot merge " + *fault};  // the file goes unwritten
  if (!file.Commit()) return {Result::kNotWritten, "Cannot write the report " + output + ": " + file.Error()};
  return {};
}

}  // namespace

ReportFilesMerge MergeReportFiles(const std::vector<std::string>& reports, const std::string& output,
                                  ReportMergeTuning tuning) {
  try {
    return Merge(reports, output, tuning);
  } catch (const std::bad_alloc&) {
    // Everything the run held is freed by now, the temporary file removed.
  }
  ReportFilesMerge failed{Result::kNoMemory, {}};
  try {
    failed.message = "Cannot write the report " + output + ": not enough memory";
  } catch (const std::bad_alloc&) {
    failed.message.clear();
  }
  return failed;
}

}  // namespace spotwise
