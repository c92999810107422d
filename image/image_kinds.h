#pragma once

// Which image files a load reads: the caller's choice, one value for each
// way the program reads. Each format's reader answers from its own kind
// table what a value means for its files.

namespace spotwise {

enum class ImageKinds {
  // BMP with a 40-byte header, no compression, 1 to 32 bits: held as
  // stored.
  kUncompressed40,
  // Only BMP with a 40-byte header, 24 bits, no compression; every other
  // kind is refused as soon as its headers are read, before any pixel is.
  kOnly24Bit,
  // Every BMP kind of the BMP reader's table: 1-, 4- and 8-bit pixels held
  // as palette indices (run-length ones as 8-bit), 16- and 32-bit ones
  // widened to 24 bits, 24-bit ones as stored.
  kEveryBmp,
  // Every BMP kind as kEveryBmp, and the PNG and TIFF kinds of their
  // readers (image/png_reader.h, image/tiff_reader.h).
  kEveryImage,
};

}  // namespace spotwise
