#include "analysis/report/report_files_merge.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "analysis/report/expected_images.h"
#include "analysis/report/shard_manifests.h"
#include "platform/atomic_file.h"
#include "platform/byte_stream.h"
#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"

namespace spotwise {
namespace {

using Result = ReportFilesMerge::Result;

// Files a merge holds open besides its reports: the standard streams, the
// output, the system's own (a source of random numbers, a library).
constexpr std::size_t kOtherOpenFiles = 16;
constexpr std::size_t kFewestPerStage = 2;

std::size_t ReportsPerStage(const ReportFilesMergeOptions& options) {
  if (options.maxOpenReports > 0) return std::max(options.maxOpenReports, kFewestPerStage);
  os::AllowManyOpenFiles();
  const std::size_t allowed = os::OpenFilesAllowed();
  return allowed > kOtherOpenFiles + kFewestPerStage ? allowed - kOtherOpenFiles : kFewestPerStage;
}

// One merge of reports that may all be open at once. manifests, when not
// empty, are the reports' own (one each); merged then gets the merged
// report's manifest. The options' manifest output and expected images
// apply to a merge into the user's OUTPUT only, not to a stage.
ReportFilesMerge MergeOnce(const std::vector<std::string>& paths, const std::vector<ReportManifest>& manifests,
                           const std::string& output, const ReportFilesMergeOptions& options,
                           ReportManifest& merged) {
  std::vector<std::unique_ptr<FileStream>> files;
  std::vector<ByteStream*> reports;
  for (const std::string& path : paths) {
    std::string reason;
    files.push_back(FileStream::Open(path, &reason));
    if (!files.back()) return {Result::kNotMerged, "cannot read the report " + path + ": " + reason, {}};
    reports.push_back(files.back().get());
  }
  ReportMerge merge(std::move(reports), options.tuning);
  if (!manifests.empty()) merge.HashSections();
  if (const auto fault = merge.Check()) return {Result::kNotMerged, "cannot merge " + *fault, {}};
  ReportFilesMerge done;
  if (!manifests.empty()) {
    MergedManifest combined = CombineShardManifests(merge, paths, manifests);
    if (combined.fault) return {Result::kNotMerged, "cannot merge: " + *combined.fault, {}};
    merged = std::move(combined.manifest);
    done.refused = std::move(combined.refused);
  }
  if (options.expected) {
    if (const auto fault = ExpectedImagesFault(merge, *options.expected))
      return {Result::kNotMerged, "cannot merge: " + *fault, {}};
  }
  AtomicFile file(output);
  if (const auto fault = merge.Write([&file](std::string_view text) { file.Write(text); }))
    return {Result::kNotMerged, "cannot merge " + *fault, {}};  // the file goes unwritten
  if (!file.Commit()) return {Result::kNotWritten, "Cannot write the report " + output + ": " + file.Error(), {}};
  if (options.manifestOutput) {
    AtomicFile manifestFile(*options.manifestOutput);
    manifestFile.Write(merged.Text());
    if (!manifestFile.Commit())
      return {Result::kNotWritten, "Cannot write the manifest " + *options.manifestOutput + ": " + manifestFile.Error(),
              {}};
  }
  return done;
}

// The reports of the stages between, in a temporary folder of their own;
// all removed at the end, and on an interrupt (as long as slots last).
class StageFiles {
 public:
  ~StageFiles() {
    for (const std::string& path : paths_) os::RemoveFile(path);
    if (!folder_.empty()) os::RemoveEmptyFolder(folder_);
  }
  // A new file's name, or an empty one with why.
  std::string Next(std::string& error) {
    if (folder_.empty()) {
      os::ErrorCode code{};
      folder_ = os::CreateTemporaryFolder("spotwise_merge_", code);
      if (folder_.empty()) {
        error = "cannot make a temporary folder: " + os::ErrorText(code);
        return {};
      }
    }
    paths_.push_back(folder_ + "/stage-" + std::to_string(paths_.size()) + ".txt");
    guards_.push_back(std::make_unique<TemporaryFileGuard>());
    guards_.back()->Arm(paths_.back());
    return paths_.back();
  }

 private:
  std::string folder_;
  std::vector<std::string> paths_;
  std::vector<std::unique_ptr<TemporaryFileGuard>> guards_;
};

// Merges in stages while there are more reports than may be open at once:
// each group of reports into a temporary report, with its manifest kept in
// memory, and then those. The merge of merges is the same report, byte for
// byte: it lists every image once in path order and makes the table anew.
ReportFilesMerge Merge(const std::vector<std::string>& paths, const std::string& output,
                       const ReportFilesMergeOptions& options) {
  std::vector<ReportManifest> manifests;
  {
    ShardManifests read = ReadShardManifests(paths);
    if (read.fault) return {Result::kNotMerged, *read.fault, {}};
    manifests = std::move(read.manifests);
  }
  if (options.manifestOutput && manifests.empty())
    return {Result::kNotMerged,
            "cannot write the merged manifest: the reports have none beside them (REPORT.manifest.jsonl)", {}};
  const std::size_t perStage = ReportsPerStage(options);
  StageFiles stageFiles;
  std::vector<std::string> stage = paths;
  const ReportFilesMergeOptions between{std::nullopt, std::nullopt, options.tuning, perStage};
  while (stage.size() > perStage) {
    std::vector<std::string> next;
    std::vector<ReportManifest> nextManifests;
    for (std::size_t first = 0; first < stage.size(); first += perStage) {
      const std::size_t end = std::min(stage.size(), first + perStage);
      const std::vector<std::string> group(stage.begin() + static_cast<std::ptrdiff_t>(first),
                                           stage.begin() + static_cast<std::ptrdiff_t>(end));
      std::vector<ReportManifest> groupManifests;
      if (!manifests.empty())
        groupManifests.assign(manifests.begin() + static_cast<std::ptrdiff_t>(first),
                              manifests.begin() + static_cast<std::ptrdiff_t>(end));
      std::string error;
      const std::string file = stageFiles.Next(error);
      if (file.empty()) return {Result::kNotWritten, "Cannot write the report " + output + ": " + error, {}};
      ReportManifest merged;
      ReportFilesMerge done = MergeOnce(group, groupManifests, file, between, merged);
      if (done.result != Result::kWritten) return done;
      next.push_back(file);
      if (!manifests.empty()) nextManifests.push_back(std::move(merged));
    }
    stage = std::move(next);
    manifests = std::move(nextManifests);
  }
  ReportManifest merged;
  return MergeOnce(stage, manifests, output, options, merged);
}

}  // namespace

ReportFilesMerge MergeReportFiles(const std::vector<std::string>& reports, const std::string& output,
                                  const ReportFilesMergeOptions& options) {
  try {
    return Merge(reports, output, options);
  } catch (const std::bad_alloc&) {
    // Everything the run held is freed by now, the temporary file removed.
  }
  ReportFilesMerge failed{Result::kNoMemory, {}, {}};
  try {
    failed.message = "Cannot write the report " + output + ": not enough memory";
  } catch (const std::bad_alloc&) {
    failed.message.clear();
  }
  return failed;
}

}  // namespace spotwise
