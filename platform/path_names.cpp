#include "platform/path_names.h"

namespace spotwise {
namespace {

bool IsSeparator(char c, PathStyle style) { return c == '/' || (style == PathStyle::kWindows && c == '\\'); }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of a leading drive ("C:"), 0 when there is none.
std::size_t DriveLength(std::string_view path, PathStyle style) {
  return style == PathStyle::kWindows && path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':' ? 2 : 0;
}

}  // namespace

std::size_t NameStart(std::string_view path, PathStyle style) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1], style)) return i;
  }
  return DriveLength(path, style);
}

std::string NameOf(std::string_view path, PathStyle style) { return std::string(path.substr(NameStart(path, style))); }

std::string FolderOf(std::string_view path, PathStyle style) {
  const std::size_t start = NameStart(path, style);
  const std::size_t drive = DriveLength(path, style);
  if (start == 0) return ".";
  if (start == drive) return std::string(path.substr(0, drive));  // "C:name"
  // Without its trailing separators, unless that would leave only the root.
  std::size_t end = start - 1;
  while (end > drive && IsSeparator(path[end - 1], style)) --end;
  if (end == drive) return std::string(path.substr(0, drive + 1));  // "/", "C:\"
  return std::string(path.substr(0, end));
}

}  // namespace spotwise
