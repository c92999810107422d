/*
 * Compares the merged paths with the list as sets. Each merged path is credited to a listed name,
 * its own or its stack's, or counted as extra; listed names left without credit are then the
 * missing ones, and one message reports both kinds.
 */
#include "analysis/report/expected_images.h"

#include <algorithm>

#include "analysis/report/image_file_set.h"

namespace spotwise {
namespace {

// The stack FILE of a page's name "FILE/page 03", or nothing.
std::optional<std::string> StackOfPage(const std::string& name) {
  static constexpr std::string_view kPage = "/page ";
  const std::size_t at = name.rfind(kPage);
  // Without the last test a name ending in "/page " would pass, since all_of is true for an empty
  // range.
  if (at == std::string::npos || at == 0 || at + kPage.size() == name.size()) return std::nullopt;
  const bool digits = std::all_of(name.begin() + static_cast<std::ptrdiff_t>(at + kPage.size()), name.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return std::nullopt;
  return name.substr(0, at);
}

}  // namespace

std::optional<std::string> ExpectedImagesFault(const std::vector<std::string_view>& merged,
                                               const std::vector<std::string>& expected, const std::string& what) {
  const ImageFileSet wanted(expected.begin(), expected.end());
  ImageFileSet found;
  std::optional<std::string> extra;  // the first, in the merge's (path) order
  std::size_t extras = 0;
  for (const std::string_view view : merged) {
    const std::string path(view);
    // The whole path is tried first, so a listed "a.tif/page 2" counts as itself, not as a page of
    // "a.tif".
    if (wanted.count(path)) {
      found.insert(path);
      continue;
    }
    if (const auto stack = StackOfPage(path); stack && wanted.count(*stack)) {
      // One page is enough to mark the stack as found; later pages insert the same name again
      // without effect.
      found.insert(*stack);
      continue;
    }
    if (!extra) extra = path;
    ++extras;
  }
  std::optional<std::string> missing;
  std::size_t missed = 0;
  // Walks the set, so a path listed twice is missed once.
  for (const std::string& path : wanted) {
    if (found.count(path)) continue;
    if (!missing) missing = path;
    ++missed;
  }
  if (!missing && !extra) return std::nullopt;
  const auto images = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " image" : " images"); };
  std::string fault = "the " + what + " do not hold the images of the list:";
  if (missing) fault += " " + images(missed) + " missing (the first: " + *missing + ")";
  if (missing && extra) fault += ",";
  if (extra) fault += " " + images(extras) + " not listed (the first: " + *extra + ")";
  return fault;
}

}  // namespace spotwise
