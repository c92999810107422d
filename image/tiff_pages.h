#pragma once

// The names of the pages of a multi-page TIFF (a stack): every page is one
// image of the list, named by the file's path, a slash and "page" with its
// number from 1, zero-padded to the digits of the page count, so that the
// byte order of the list is the page order ("stack.tif/page 01" ...
// "stack.tif/page 12"). No file can have such a name while the stack is a
// file: a file has no entries under it. So a name that opens as a file is
// that file, and only a name that does not, whose part before "/page " is
// a regular file, names a page.

#include <cstdint>
#include <optional>
#include <string>

namespace spotwise {

// "stack.tif/page 03" for page index 2 (from 0) of 12 pages.
std::string TiffPageName(const std::string& path, std::uint32_t page, std::uint32_t pages);

struct TiffPageRef {
  std::string path;   // the stack's file
  std::uint32_t page;  // from 0
};

// The stack and page a name spells, by its form alone; nothing when it does
// not end in "/page " and a number from 1.
std::optional<TiffPageRef> ParseTiffPageName(const std::string& name);

}  // namespace spotwise
