#pragma once

// merge --expect: the merged report must hold exactly the images of a list,
// so that a shard left over from an earlier run, or one that never ran, is
// found before a report is written that looks whole.

#include <optional>
#include <string>
#include <string_view>
#include <vector>


namespace spotwise {

// Nothing when the merged images (in path order) are those of expected,
// in any order and however often listed; else why, naming the first
// missing image and the first extra one, and what was merged ("reports").
// A stack listed as FILE is matched by its pages, named FILE/page N as
// every image kind lists them.
std::optional<std::string> ExpectedImagesFault(const std::vector<std::string_view>& merged,
                                               const std::vector<std::string>& expected, const std::string& what);

}  // namespace spotwise
