#pragma once

// What the headers of a BMP file say, read from every header size in use:
// the 12-byte core header, the 40-byte info header and the 52-, 56-, 108- and
// 124-byte ones that extend it (masks, colour space, profile; only the masks
// matter to the pixels). Nothing here allocates.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/bmp_structs.h"
#include "platform/byte_stream.h"

namespace spotwise {

inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitfields = 3;
inline constexpr std::uint32_t kBiJpeg = 4;
inline constexpr std::uint32_t kBiPng = 5;
inline constexpr std::uint32_t kBiAlphaBitfields = 6;

inline constexpr std::uint32_t kCoreHeaderSize = 12;

// Which BMP files a load reads.
enum class BmpKinds {
  // A 40-byte header, no compression, 1 to 32 bits: held as stored.
  kUncompressed40,
  // Only a 40-byte header, 24 bits, no compression; every other kind is
  // refused as soon as its headers are read, before any pixel is.
  kOnly24Bit,
  // Every header size, bit count and compression above: 1-, 4- and 8-bit
  // pixels held as palette indices (run-length ones as 8-bit), 16- and 32-bit
  // ones widened to 24 bits, 24-bit ones as stored.
  kEvery,
};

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

// Why headers could not be read, in the reader's terms.
enum class BmpHeaderResult {
  kRead,
  kShortFileHeader,
  kNotBmp,
  kShortInfoHeader,
  kUnsupportedHeader,  // a header size none of the kinds reads
  kShortColorTable,
};

// Reads the file header, info header, masks and colour table from the
// stream's position; leaves the stream just after the colour table.
// kUncompressed40 and kOnly24Bit read exactly what a 40-byte header needs
// and refuse any other size; kEvery reads every size above and honours
// biClrUsed (bounded by the bit count).
BmpHeaderResult ReadBmpFormat(ByteStream& file, BmpKinds kinds, BmpFormat& format);

// The kind in a few words, naming only what differs from a 40-byte, 24-bit,
// uncompressed file: "8-bit palette", "124-byte header", "RLE8",
// "32-bit, 108-byte header". Written into out (NUL-terminated, cut to fit).
void DescribeBmpKind(const BmpFormat& format, char* out, std::size_t size);

}  // namespace spotwise
