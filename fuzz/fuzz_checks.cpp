#include "fuzz_checks.h"

#include <algorithm>
#include <vector>

namespace spotwise::fuzz {
namespace {

// Where the pixel digest goes, so the reads cannot be optimised away.
volatile std::uint32_t g_pixelDigest = 0;

}  // namespace

void LoadKnownImage(CDibImage& image) {
  // "BM", bfSize 58, bfOffBits 54; a 40-byte header for 1 x 1 at 24 bits;
  // one pixel stored blue, green, red plus a padding byte.
  std::vector<std::uint8_t> bytes = {
      'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,           //
      40,  0,   0,  0, 1, 0, 0, 0, 1, 0, 0,  0, 1, 0, 24, 0,    //
      0,   0,   0,  0, 4, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0,    //
      0,   0,   0,  0, 0, 0, 0, 0, 10, 20, 30, 0};
  MemoryStream stream(std::move(bytes));
  Require(image.LoadFromStream(stream) == 1);
}

void CheckLoaded(const CDibImage& image, ImageKinds kinds) {
  Require(image.LastLoadFailure() == LoadFailure::kNone);
  Require(image.LastRefusalReason()[0] == '\0');
  Require(image.Info()->bmiHeader.biCompression == kBiRgb);
  switch (image.BitCount()) {
    case 1: case 4: case 8: Require(kinds != ImageKinds::kOnly24Bit); break;
    case 16: case 32: Require(kinds == ImageKinds::kUncompressed40); break;
    case 24: break;
    default: Require(false);
  }
  Require(image.Width() > 0 && image.Height() > 0);
  Require(std::int64_t{image.Width()} * image.Height() <= kMaxDibPixels);
  Require(image.Stride() > 0 && image.Stride() % 4 == 0);
  Require(image.Stride() * image.Height() <= kMaxDibBlockBytes);
  Require(image.Bits() != nullptr);
}

void CheckRefused(const CDibImage& image, const ImageFacts& before) {
  Require(image.LastLoadFailure() != LoadFailure::kNone);
  Require(image.LastRefusalReason()[0] != '\0');
  if (image.LastLoadFailure() == LoadFailure::kNoMemory) return;
  const ImageFacts after = FactsOf(image);
  Require(after.width == before.width && after.height == before.height && after.bitCount == before.bitCount &&
          after.topLeft == before.topLeft);
}

void ReadEveryPixel(const CDibImage& image) {
  std::uint32_t digest = 0;
  auto read = [&](int x, int y) { digest = digest * 31 + image.GetPixel(x, y) + image.ColorAt(x, y); };
  const int w = image.Width(), h = image.Height();
  if (std::int64_t{w} * h <= kEveryPixelLimit) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) read(x, y);
  } else {
    // Run-length data may declare up to 4096 pixels a byte, most of them
    // never set; reading them all would only slow the search. The edges, where a read would leave
    // the block, are read in full up to 4096 pixels each way.
    const int across = std::min(w, 4096), down = std::min(h, 4096);
    for (int y : {0, h / 2, h - 1}) {
      for (int x = 0; x < across; ++x) read(x, y), read(w - 1 - x, y);
    }
    for (int x : {0, w / 2, w - 1}) {
      for (int y = 0; y < down; ++y) read(x, y), read(x, h - 1 - y);
    }
  }
  g_pixelDigest = digest;
}

}  // namespace spotwise::fuzz
