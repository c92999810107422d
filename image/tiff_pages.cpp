/*
 * Builds and splits page names as plain text, opening no file; page indices count from 0, the
 * numbers in names from 1.
 */
#include "image/tiff_pages.h"

#include <string_view>

namespace spotwise {
namespace {
constexpr std::string_view kPageMark = "/page ";
}  // namespace

std::string TiffPageName(const std::string& path, std::uint32_t page, std::uint32_t pages) {
  const std::string count = std::to_string(pages);
  // Widened before the 1 is added, so that index UINT32_MAX does not wrap to 0.
  std::string number = std::to_string(std::uint64_t{page} + 1);
  if (number.size() < count.size()) number.insert(0, count.size() - number.size(), '0');
  return path + std::string(kPageMark) + number;
}

std::optional<TiffPageRef> ParseTiffPageName(const std::string& name) {
  // The last mark splits the name, so a path that itself contains one stays whole.
  const std::size_t mark = name.rfind(kPageMark);
  if (mark == std::string::npos || mark == 0) return std::nullopt;
  const std::string_view digits = std::string_view(name).substr(mark + kPageMark.size());
  // Ten digits are enough for UINT32_MAX and cannot overflow the 64-bit number.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (number == 0 || number > UINT32_MAX) return std::nullopt;
  return TiffPageRef{name.substr(0, mark), static_cast<std::uint32_t>(number - 1)};
}

}  // namespace spotwise
