#pragma once

// What every fuzz target checks of an image after a load. A broken rule
// traps, so libFuzzer (or the replay runner) reports the input.

#include <cstdint>

#include "image/dib_image.h"

namespace spotwise::fuzz {

inline void Require(bool condition) {
  if (!condition) __builtin_trap();
}

struct ImageFacts {
  std::int32_t width;
  std::int32_t height;
  int bitCount;
  PixelColor topLeft;
};

inline ImageFacts FactsOf(const CDibImage& image) {
  const bool hasPixel = image.Width() > 0 && image.Height() > 0;
  return {image.Width(), image.Height(), image.BitCount(), hasPixel ? image.GetPixel(0, 0) : 0};
}

// Loads a 1 x 1 24-bit image of colour (30, 20, 10), so a refusal can be seen
// to keep it.
void LoadKnownImage(CDibImage& image);

// A loaded image has a layout the reader promises: a bit count the kinds
// hold (24 only, or 24 and palette indices for every kind), positive size,
// at most 2^31-1 pixels, a block of at most 2^31-1 bytes, uncompressed.
void CheckLoaded(const CDibImage& image, ImageKinds kinds = ImageKinds::kUncompressed40);

// A refusal says why and keeps the image held before (only running out of
// memory while taking over the pixels may empty it).
void CheckRefused(const CDibImage& image, const ImageFacts& before);

// Reads every pixel the way the colour count does (only the edges of an
// image of more than kEveryPixelLimit pixels).
inline constexpr std::int64_t kEveryPixelLimit = std::int64_t{1} << 22;
void ReadEveryPixel(const CDibImage& image);

}  // namespace spotwise::fuzz
