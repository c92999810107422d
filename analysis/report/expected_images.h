#pragma once

// merge --expect: the merged report must hold exactly the images of a list,
// so that a shard left over from an earlier run, or one that never ran, is
// found before a report is written that looks whole.

#include <optional>
#include <string>
#include <vector>

#include "analysis/report/report_merge.h"

namespace spotwise {

// Nothing when the images of the merge (after a Check that passed) are
// those of expected, in any order and however often listed; else why, naming
// the first missing image and the first extra one. A stack listed as FILE is
// matched by its pages, named FILE/page N as every image kind lists them.
std::optional<std::string> ExpectedImagesFault(const ReportMerge& merge, const std::vector<std::string>& expected);

}  // namespace spotwise
