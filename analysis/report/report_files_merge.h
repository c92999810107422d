#pragma once

// A merge of report files into a report file, as spotwise-cli merge runs
// it: every report opened, checked, merged and written to the output, which
// is replaced only once the merged report is complete.
//
// When every report has its manifest beside it (REPORT.manifest.jsonl),
// each section is checked against its hash there, and the merge tells the
// images refused in the shards; it may write the merged manifest. More
// reports than the process may hold open are merged in stages, through
// temporary files, into the same bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analysis/report/report_manifest.h"
#include "analysis/report/report_merge.h"

namespace spotwise {

struct ReportFilesMergeOptions {
  // Where to write the merged manifest, once the report is in place; the
  // reports must all have theirs.
  std::optional<std::string> manifestOutput;
  // The images the merged report must hold, no more and no fewer.
  std::optional<std::vector<std::string>> expected;
  ReportMergeTuning tuning;
  // Reports open at once; more are merged in stages. 0: as many as the
  // system lets the process open, less a few for everything else.
  std::size_t maxOpenReports = 0;
};

struct ReportFilesMerge {
  enum class Result {
    kWritten,
    kNotMerged,    // a report (or its manifest) cannot be opened, read back or merged
    kNotWritten,   // the output (or the manifest) cannot be written
    kNoMemory,     // memory ran out, anywhere in the run
  };
  Result result = Result::kWritten;
  // What went wrong, for the user: "cannot read the report a.txt: ...",
  // "cannot merge a.txt:12: ...", "Cannot write the report OUT: ...". Empty
  // when written; empty too when memory ran out before even the message
  // could be made.
  std::string message;
  // Once written from reports with manifests: the merged images that were
  // refused, in the report's order, each with why.
  std::vector<ManifestEntry> refused = {};
};

// Merges the reports into output. Whatever fails, and when memory runs out,
// an existing output stays as it was and no temporary file is left.
ReportFilesMerge MergeReportFiles(const std::vector<std::string>& reports, const std::string& output,
                                  const ReportFilesMergeOptions& options = {});

}  // namespace spotwise
