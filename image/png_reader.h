#pragma once

// The PNG reader (libpng): one PNG file into a new pixel block.
//
// Read: grey at 1, 2, 4 and 8 bits, grey with alpha at 8 bits (held as 8-bit
// indices into the 256 greys, so value v counts as the colour (v, v, v);
// 1, 2 and 4 bits are widened as PNG defines it, v x 255 / (2^bits - 1)),
// palette at 1, 2, 4 and 8 bits (held as 8-bit indices into the PLTE
// colours), RGB and RGBA at 8 bits (held as 24 bits), each interlaced or
// not; grey (with or without alpha) at 16 bits, held as its values beside
// a block that shows them (CDibImage::HoldsSampleValues). Alpha, tRNS,
// gamma, colour profiles and sBIT are never applied: the stored values are
// held.
//
// Every refusal that the headers can tell comes before the pixel block is
// allocated: a chunk that runs past the end of the file or a missing IEND
// (cut short), a kind not read, a size past the pixel cap, and more pixel
// data declared than its compressed data can hold (kPngMaxDeflateRatio).

#include <cstdint>
#include <memory>

#include "image/held_block.h"
#include "image/load_failure.h"
#include "platform/byte_stream.h"
#include "platform/dib_section.h"

namespace spotwise {

// Deflate turns one byte into at most 1032 (a 258-byte match in 2 bits):
// a PNG whose rows with their filter bytes come to more than this many
// bytes for each byte of its IDAT chunks cannot be whole, and is refused
// before anything is allocated.
inline constexpr std::int64_t kPngMaxDeflateRatio = 1032;

// Reads the PNG at the stream's position. On success the block (and the
// values of 16-bit grey) are in decoded; otherwise the refusal says why and
// decoded is left as it was.
// IoError passes through.
LoadRefusal ReadPng(ByteStream& file, DecodedImage& decoded);

}  // namespace spotwise
