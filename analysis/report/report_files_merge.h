#pragma once

// A merge of report files into a report file, as spotwise-cli merge runs
// it: every report opened, checked, merged and written to the output, which
// is replaced only once the merged report is complete.

#include <string>
#include <vector>

#include "analysis/report/report_merge.h"

namespace spotwise {

struct ReportFilesMerge {
  enum class Result {
    kWritten,
    kNotMerged,    // a report cannot be opened, read back or merged
    kNotWritten,   // the output cannot be written
    kNoMemory,     // memory ran out, anywhere in the run
  };
  Result result = Result::kWritten;
  // What went wrong, for the user: "cannot read the report a.txt: ...",
  // "cannot merge a.txt:12: ...", "Cannot write the report OUT: ...". Empty
  // when written; empty too when memory ran out before even the message
  // could be made.
  std::string message;
};

// Merges the reports into output. Whatever fails, and when memory runs out,
// an existing output stays as it was and no temporary file is left.
ReportFilesMerge MergeReportFiles(const std::vector<std::string>& reports, const std::string& output,
                                  ReportMergeTuning tuning = {});

}  // namespace spotwise
