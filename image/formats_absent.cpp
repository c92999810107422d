// The PNG and TIFF readers of a build without libpng and libtiff (the
// Windows build: Debian has no MinGW builds of them). Such files are refused
// with a reason that says so.

#include "image/png_reader.h"
#include "image/tiff_reader.h"

namespace spotwise {

LoadRefusal ReadPng(ByteStream&, DecodedImage&) {
  return LoadRefusal::Of(LoadFailure::kNotInThisBuild, "PNG");
}

std::int64_t TiffMaxRatio(std::uint16_t) { return 0; }

std::uint32_t CountTiffPages(ByteStream&) { return 1; }

LoadRefusal ReadTiff(ByteStream&, std::uint32_t, int, DecodedImage&) {
  return LoadRefusal::Of(LoadFailure::kNotInThisBuild, "TIFF");
}

}  // namespace spotwise
