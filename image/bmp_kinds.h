#pragma once

// The BMP kinds the reader knows: header sizes, compressions and bit counts,
// which ImageKinds value reads each and how its pixels are decoded. The one
// place that answers "is this kind read in this mode", for the reader, its
// refusals and the words that name a kind.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "image/bmp_format.h"
#include "image/image_kinds.h"

namespace spotwise {

// How the pixel data of a kind becomes the held block.
enum class BmpDecoding {
  kStored,     // read straight in, as stored
  kMasked,     // 16 or 32 bits through masks, held as 24 bits
  kRunLength,  // RLE8 or RLE4, held as 8-bit indices
};

// True when `kinds` reads the headers as the file declares them (every
// known header size, masks, a colour table shortened by biClrUsed), so that
// a kind it refuses can be named; otherwise it reads exactly what a 40-byte
// header needs and refuses other sizes as soon as it reads them.
bool ReadsDeclaredHeaders(ImageKinds kinds);

// A header size that some ImageKinds value reads pixels under; none is
// larger than kLargestBmpHeader.
bool IsKnownBmpHeaderSize(std::uint32_t size);
inline constexpr std::size_t kLargestBmpHeader = 124;

// The bit count a decoding holds the pixels at.
unsigned HeldBitCount(BmpDecoding decoding, unsigned fileBitCount);

// How `kinds` reads a file with these headers, or nothing when it does not.
std::optional<BmpDecoding> BmpDecodingIn(ImageKinds kinds, const BmpFormat& format);

// True when the file's own masks are read (BI_BITFIELDS, BI_ALPHABITFIELDS).
bool HasFileMasks(std::uint32_t compression);

// The kind in a few words, naming only what differs from a 40-byte, 24-bit,
// uncompressed file: "8-bit palette", "124-byte header", "RLE8",
// "32-bit, 108-byte header". Written into out (NUL-terminated, cut to fit).
void DescribeBmpKind(const BmpFormat& format, char* out, std::size_t size);

// "RLE8", "JPEG inside", "compression 9"; empty for the uncompressed ones
// and the masks. Written into out (NUL-terminated, cut to fit).
void NameBmpCompression(std::uint32_t compression, char* out, std::size_t size);

}  // namespace spotwise
