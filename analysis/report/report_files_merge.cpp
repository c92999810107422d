/*
 * Merges report files by giving MergeShardFiles a factory that builds a ReportMerge over the
 * streams it is handed; the factory refers to options, which must outlive it.
 */
#include "analysis/report/report_files_merge.h"

#include <memory>

#include "analysis/report/report_merge.h"
#include "analysis/report/shard_merge.h"

namespace spotwise {

ReportFilesMerge MergeReportFiles(const std::vector<std::string>& reports, const std::string& output,
                                  const ReportFilesMergeOptions& options) {
  return MergeShardFiles(reports, output, options, ShardKind::kReports, [&options](std::vector<ByteStream*> shards) {
    return std::make_unique<ReportMerge>(std::move(shards), options.tuning);
  });
}

}  // namespace spotwise
