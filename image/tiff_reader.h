#pragma once

// The TIFF reader (libtiff): one page of a TIFF file into a new pixel block.
//
// Read: strips and tiles; no compression, LZW, Deflate, PackBits and ZSTD
// (when libtiff has it), with or without the horizontal predictor. Grey at
// 1, 2, 4 and 8 bits (min-is-black and min-is-white alike as stored values:
// a stored v counts as (v, v, v), never inverted; 1, 2 and 4 bits widened
// as PNG widens them, a stored 1 bit as white), held as indices into the
// 256 greys; palette at 1, 2, 4 and 8 bits, held as 8-bit indices into the
// colour map (its 16-bit entries divided by 256); RGB at 8 bits, chunky or
// planar, held as 24 bits; grey at 16 bits, held as its values beside a
// block that shows them (CDibImage::HoldsSampleValues). Extra samples
// (alpha) are ignored.
//
// Refused with their reason: JPEG compression (lossy), floating-point or
// signed samples, more than 4 samples, CMYK, the other kinds by name, and a
// page that libtiff reads only in part. Every refusal that the directory
// can tell comes before the pixel block is allocated, among them a strip or
// tile that lies past the end of the file (cut short) and one that declares
// more bytes than its compression can make of its data (TiffMaxRatio).

#include <cstdint>
#include <memory>

#include "image/held_block.h"
#include "image/load_failure.h"
#include "platform/byte_stream.h"
#include "platform/dib_section.h"

namespace spotwise {

// The most bytes one byte of a strip or tile can become: 1 uncompressed,
// 64 for PackBits (2 bytes make 128), 1032 for Deflate, 4096 for LZW (a
// 12-bit code stands for at most 4096 bytes), 32768 for ZSTD (a 4-byte
// block makes at most 128 KiB). 0 for a compression the reader does not
// read.
std::int64_t TiffMaxRatio(std::uint16_t compression);

// The pages (directories) of the TIFF at the stream's position, every one
// that ReadTiff can open (up to kMaxTiffPages): 1 for a single image, 0
// when libtiff cannot open it. The stream is left where it was.
inline constexpr std::uint32_t kMaxTiffPages = std::uint32_t{1} << 20;
std::uint32_t CountTiffPages(ByteStream& file);

// Reads page `page` (from 0) of the TIFF at the stream's position, its
// strips or tiles decoded on up to `threads` threads (0: as many as there
// are processors that other programs do not keep busy; a small page gets
// one). On success the block (and the values of 16-bit grey) are in
// decoded; otherwise the refusal says why and decoded is left as it was.
// IoError passes through.
LoadRefusal ReadTiff(ByteStream& file, std::uint32_t page, int threads, DecodedImage& decoded);

}  // namespace spotwise
