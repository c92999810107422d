#pragma once

// The run of a merge of shard files into one file, whatever the shards are
// (reports, class tables): each shard's manifest read and checked, the
// images expected checked, the output replaced only once complete, and
// more shards than the process may hold open merged in stages, through
// temporary files, into the same bytes. The merge of the shards' bytes is
// the engine's (ReportMerge, TableMerge).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/report/report_files_merge.h"
#include "analysis/report/shard_merge_engine.h"
#include "analysis/report/shard_manifests.h"
#include "platform/byte_stream.h"

namespace spotwise {

// Makes the engine over the shards, open and in the order given.
using ShardMergeMaker = std::function<std::unique_ptr<ShardMerge>(std::vector<ByteStream*> shards)>;

// Merges the shards into output as MergeReportFiles describes; kind tells
// what they are, in messages too ("cannot read the table a.csv: ...").
ReportFilesMerge MergeShardFiles(const std::vector<std::string>& shards, const std::string& output,
                                 const ReportFilesMergeOptions& options, ShardKind kind,
                                 const ShardMergeMaker& makeMerge);

}  // namespace spotwise
