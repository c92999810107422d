#pragma once

// Taking a path apart into its folder and its name. Windows paths separate
// with '\' or '/' and may begin with a drive ("C:"); POSIX paths separate
// with '/' only, and a '\' there is part of a name.

#include <cstddef>
#include <string>
#include <string_view>

namespace spotwise {

enum class PathStyle { kPosix, kWindows };

#if defined(_WIN32)
inline constexpr PathStyle kNativePathStyle = PathStyle::kWindows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::kPosix;
#endif

// Where the last name of a path begins: after its last separator, or after
// the drive of a drive-relative Windows path ("C:name"); 0 for a bare name.
std::size_t NameStart(std::string_view path, PathStyle style = kNativePathStyle);

// The last name of a path ("counts.txt" of "C:\Reports\counts.txt").
std::string NameOf(std::string_view path, PathStyle style = kNativePathStyle);

// The folder that holds a path's last name: "." for a bare name, the root
// ("/", "C:\") for a name in the root, the drive ("C:") for a
// drive-relative name.
std::string FolderOf(std::string_view path, PathStyle style = kNativePathStyle);

}  // namespace spotwise
