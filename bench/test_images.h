#pragma once

// Deterministic 24-bit test pictures for the benchmarks and the property
// test of the fast paths: the same kind, size and seed always give the same
// bytes, on any machine (integer arithmetic and our own random numbers).

#include <cstdint>
#include <string>
#include <vector>

namespace spotwise::bench {

// photo:     smooth gradients with fine grain, like a photograph (about one
//            million distinct colours at 12 megapixels)
// scan:      the same gradients with a quarter of the grain (about 165,000
//            colours at 640 x 480, against 256,000 for a photo)
// random:    every pixel an independent uniform 24-bit colour (about 8.6
//            million distinct colours at 12 megapixels)
// segmented: round "bubbles" of three flat colours on a background, as a
//            segmentation tool leaves them (long runs of one colour)
// colors10, colors1000: that many colours, shuffled pixel by pixel (no runs)
// mask:      black and white pixels at random, a thresholded mask
// palette:   an 8-bit file with a colour table of 256 entries, the indices
//            a gradient with grain (read with --all-bmp)
bool IsTestImageKind(const std::string& kind);

// A whole BMP file (14 + 40 header bytes, the colour table of a palette
// file, then the rows bottom-up, each padded to 4 bytes). Width and height
// at least 1.
std::vector<std::uint8_t> MakeTestBmp(const std::string& kind, int width, int height, std::uint64_t seed);

// Writes MakeTestBmp to a file; false when it cannot be written.
bool WriteTestBmp(const std::string& path, const std::string& kind, int width, int height, std::uint64_t seed);

}  // namespace spotwise::bench
