#pragma once

// A merge of class table files into a table file, as spotwise-cli merge
// runs it for tables (table_merge.h): the output is replaced only once the
// merged table is complete, and more tables than may be open at once are
// merged in stages. merge takes reports or tables, never both.

#include <optional>
#include <string>
#include <vector>

#include "analysis/report/report_files_merge.h"

namespace spotwise {

// Whether the files to merge are class tables, told by their first bytes:
// true when each one that can be opened is, false when none is; a table
// and a report together are no merge, and the message says which is which.
// A file that cannot be opened counts as neither: the merge names it.
struct MergeInputs {
  bool tables = false;
  std::optional<std::string> mixed;
};
MergeInputs KindOfMergeInputs(const std::vector<std::string>& paths);

// Merges the tables into output as MergeReportFiles merges reports, with
// the tables' manifests (TABLE.manifest.jsonl) when every one has its own;
// the result and its message as for MergeReportFiles ("Cannot write the
// table OUT: ..."). options.tuning is the reports' alone. Without
// manifests, expected images cannot be checked: a refused image has no
// rows.
ReportFilesMerge MergeTableFiles(const std::vector<std::string>& tables, const std::string& output,
                                 const ReportFilesMergeOptions& options = {});

}  // namespace spotwise
