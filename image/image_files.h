#pragma once

// Image files as the image list sees them: a multi-page TIFF is one image
// per page (image/tiff_pages.h), every other file one image.

#include <cstdint>
#include <string>

namespace spotwise {

// The pages of the file at path: more than 1 only for a TIFF stack that
// libtiff opens; 1 for every other file, also one that cannot be opened
// (its load says why). IoError passes through.
std::uint32_t CountImagePages(const std::string& path);

}  // namespace spotwise
