#pragma once

#include <optional>
#include <string>
#include <vector>

namespace spotwise::cli {

// Why writing output would destroy something the user did not mean to lose,
// or nothing: when output is one of the inputs (the same file under any
// name: same device and inode), or an existing regular file that is neither
// empty nor a Spotwise report, class table or object table (it begins with
// none of their first lines). A missing file, a device, a pipe and an open
// stream (/dev/stdout) are fine.
std::optional<std::string> OutputRefusal(const std::string& output, const std::vector<std::string>& inputs);
// The same for the object table that --objects-table would write: an
// existing file must be an object table (see object_table.h).
std::optional<std::string> ObjectTableOutputRefusal(const std::string& path, const std::vector<std::string>& inputs);
// The same for a manifest that --manifest would write: an existing file
// must be a manifest (see report_manifest.h).
std::optional<std::string> ManifestOutputRefusal(const std::string& path, const std::vector<std::string>& inputs);
// Whether path is a regular file that begins as a Spotwise manifest does.
bool IsManifestFile(const std::string& path);
// True when a and b are one name, or name one existing file (two outputs
// that would replace each other whatever --force says).
bool NameTheSameFile(const std::string& a, const std::string& b);

}  // namespace spotwise::cli
