#pragma once

// What the headers of a BMP file say, read from every header size in use
// (see image/bmp_kinds.h): the 12-byte core header, the 40-byte info header
// and the 52-, 56-, 108- and 124-byte ones that extend it (masks, colour
// space, profile; only the masks matter to the pixels). Nothing here
// allocates.

#include <array>
#include <cstddef>
#include <cstdint>

#include "image/image_kinds.h"
#include "image/load_failure.h"
#include "platform/bmp_structs.h"
#include "platform/byte_stream.h"

namespace spotwise {

// The headers of one file, decoded.
struct BmpFormat {
  BitmapFileHeader file;
  std::uint32_t headerSize = 0;
  BitmapInfoHeader info;  // a core header's fields are copied into it
  // Red, green, blue and alpha masks of 16- and 32-bit pixels: the file's
  // own under BI_BITFIELDS and BI_ALPHABITFIELDS, the defaults otherwise.
  std::array<std::uint32_t, 4> masks{};
  int tableEntries = 0;  // colour-table entries read from the file
  std::array<RgbQuad, kMaxColorEntries> table{};
};

// Reads the file header, info header, masks and colour table from the
// stream's position; leaves the stream just after the colour table. How
// much it reads is the kinds' (ReadsDeclaredHeaders): the declared headers
// of every known size, or exactly what a 40-byte header needs. A refusal
// here is kNotBmp, a header cut short or kUnsupportedHeader.
LoadRefusal ReadBmpFormat(ByteStream& file, ImageKinds kinds, BmpFormat& format);

}  // namespace spotwise
