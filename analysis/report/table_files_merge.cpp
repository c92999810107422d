/*
 * Tells by their first bytes whether the files of a merge are class tables, and merges tables by
 * handing MergeShardFiles the kind and a maker of TableMerge engines.
 */
#include "analysis/report/table_files_merge.h"

#include <memory>

#include "analysis/report/shard_merge.h"
#include "analysis/report/table_merge.h"
#include "platform/byte_stream.h"

namespace spotwise {

MergeInputs KindOfMergeInputs(const std::vector<std::string>& paths) {
  MergeInputs inputs;
  const std::string* table = nullptr;
  const std::string* report = nullptr;
  for (const std::string& path : paths) {
    const std::unique_ptr<FileStream> file = FileStream::Open(path);
    if (!file) continue;
    bool isTable = false;
    try {
      isTable = StartsAsClassTable(*file);
    } catch (const IoError&) {
      continue;  // the merge reads it again and says why it cannot
    }
    (isTable ? table : report) = &path;
    if (table && report) {
      inputs.mixed = "cannot merge the class table " + *table + " with the report " + *report +
                     ": merge takes reports or tables, not both";
      return inputs;
    }
  }
  // False too when no file could be opened and read.
  inputs.tables = table != nullptr;
  return inputs;
}

ReportFilesMerge MergeTableFiles(const std::vector<std::string>& tables, const std::string& output,
                                 const ReportFilesMergeOptions& options) {
  // The maker runs once for each group of a staged merge and once for the last merge, so it builds
  // a fresh engine over the streams it is given.
  return MergeShardFiles(tables, output, options, ShardKind::kTables, [](std::vector<ByteStream*> shards) {
    return std::make_unique<TableMerge>(std::move(shards));
  });
}

}  // namespace spotwise
