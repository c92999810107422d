// Folder and name of a path, in both styles on every system: Windows paths
// separate with '\' or '/' and may begin with a drive.

#include "platform/path_names.h"

#include <gtest/gtest.h>

namespace spotwise {
namespace {

TEST(PathNamesTest, FolderAndNameInEachStyle) {
  const struct Case {
    const char* path;
    PathStyle style;
    const char* folder;
    const char* name;
  } cases[] = {
      {"counts.txt", PathStyle::kPosix, ".", "counts.txt"},
      {"/counts.txt", PathStyle::kPosix, "/", "counts.txt"},
      {"/home/ann/counts.txt", PathStyle::kPosix, "/home/ann", "counts.txt"},
      {"a//b", PathStyle::kPosix, "a", "b"},
      {"C:\\Reports\\counts.txt", PathStyle::kPosix, ".", "C:\\Reports\\counts.txt"},  // '\' is part of a name
      {"C:\\Reports\\counts.txt", PathStyle::kWindows, "C:\\Reports", "counts.txt"},
      {"C:/Reports/counts.txt", PathStyle::kWindows, "C:/Reports", "counts.txt"},
      {"C:\\counts.txt", PathStyle::kWindows, "C:\\", "counts.txt"},
      {"C:counts.txt", PathStyle::kWindows, "C:", "counts.txt"},  // the drive's current folder
      {"\\\\server\\share\\counts.txt", PathStyle::kWindows, "\\\\server\\share", "counts.txt"},
      {"Reports\\counts.txt", PathStyle::kWindows, "Reports", "counts.txt"},
      {"counts.txt", PathStyle::kWindows, ".", "counts.txt"},
      {"\\counts.txt", PathStyle::kWindows, "\\", "counts.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FolderOf(c.path, c.style), c.folder);
    EXPECT_EQ(NameOf(c.path, c.style), c.name);
  }
}

}  // namespace
}  // namespace spotwise
