// A large TIFF page is decoded on several threads, each strip or tile by a
// handle of its own: the pixels must be exactly those of one thread, for
// every layout (strips, tiles that overhang the page, planar samples,
// predictor, a page of a stack), and a damaged strip anywhere must refuse
// the page as on one thread.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "image/image_files.h"
#include "temp_dir.h"

namespace spotwise {
namespace {

// Large enough (3 MB decoded) that the reader gives it several threads.
constexpr std::uint32_t kWidth = 1030, kHeight = 1001;

std::uint8_t Sample(std::uint32_t x, std::uint32_t y, std::uint32_t channel) {
  return static_cast<std::uint8_t>((x * 7 + y * 13 + channel * 101 + (x * y) / 97) & 0xff);
}

struct Layout {
  const char* name;
  bool tiled;
  bool planar;
  std::uint16_t compression;
  bool predictor;
  std::uint16_t samples;  // 1 grey, 3 RGB, 4 RGB and alpha
};

// Writes `pages` pages of the layout with libtiff; page p's samples are
// Sample shifted by p, so each page is told apart.
void WriteTiff(const std::string& path, const Layout& layout, int pages) {
  TIFF* out = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  for (int p = 0; p < pages; ++p) {
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, layout.samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    if (layout.samples == 4) {
      const std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(out, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    }
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, layout.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_COMPRESSION, layout.compression);
    if (layout.predictor) TIFFSetField(out, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (pages > 1) TIFFSetField(out, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    const std::uint32_t planes = layout.planar ? layout.samples : 1;
    const std::uint32_t perPixel = layout.planar ? 1 : layout.samples;
    if (layout.tiled) {
      constexpr std::uint32_t kTile = 64;  // 1030 x 1001: the last tiles overhang
      TIFFSetField(out, TIFFTAG_TILEWIDTH, kTile);
      TIFFSetField(out, TIFFTAG_TILELENGTH, kTile);
      std::vector<std::uint8_t> tile(kTile * kTile * perPixel);
      for (std::uint32_t plane = 0; plane < planes; ++plane) {
        for (std::uint32_t ty = 0; ty < kHeight; ty += kTile) {
          for (std::uint32_t tx = 0; tx < kWidth; tx += kTile) {
            for (std::uint32_t y = 0; y < kTile; ++y) {
              for (std::uint32_t x = 0; x < kTile; ++x) {
                for (std::uint32_t c = 0; c < perPixel; ++c) {
                  tile[(y * kTile + x) * perPixel + c] =
                      static_cast<std::uint8_t>(Sample(tx + x, ty + y, plane + c) + p);
                }
              }
            }
            ASSERT_GE(TIFFWriteTile(out, tile.data(), tx, ty, 0, static_cast<std::uint16_t>(plane)), 0);
          }
        }
      }
    } else {
      TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 7);
      std::vector<std::uint8_t> row(kWidth * perPixel);
      for (std::uint32_t plane = 0; plane < planes; ++plane) {
        for (std::uint32_t y = 0; y < kHeight; ++y) {
          for (std::uint32_t x = 0; x < kWidth; ++x) {
            for (std::uint32_t c = 0; c < perPixel; ++c) {
              row[x * perPixel + c] = static_cast<std::uint8_t>(Sample(x, y, plane + c) + p);
            }
          }
          ASSERT_EQ(TIFFWriteScanline(out, row.data(), y, static_cast<std::uint16_t>(plane)), 1);
        }
      }
    }
    ASSERT_EQ(TIFFWriteDirectory(out), 1);
  }
  TIFFClose(out);
}

// Every pixel of the image against the samples written for page p.
void ExpectPixels(const CDibImage& image, const Layout& layout, int p) {
  ASSERT_EQ(image.Width(), static_cast<std::int32_t>(kWidth));
  ASSERT_EQ(image.Height(), static_cast<std::int32_t>(kHeight));
  std::uint64_t wrong = 0;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const auto s = [&](std::uint32_t c) { return static_cast<std::uint8_t>(Sample(x, y, c) + p); };
      const PixelColor expected = layout.samples == 1 ? MakePixelColor(s(0), s(0), s(0)) : MakePixelColor(s(0), s(1), s(2));
      wrong += image.ColorAt(static_cast<int>(x), static_cast<int>(y)) != expected;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

const Layout kLayouts[] = {
    {"grey strips, none", false, false, COMPRESSION_NONE, false, 1},
    {"RGB strips, LZW, predictor", false, false, COMPRESSION_LZW, true, 3},
    {"RGBA strips, Deflate", false, false, COMPRESSION_ADOBE_DEFLATE, false, 4},
    {"RGB planar strips, PackBits", false, true, COMPRESSION_PACKBITS, false, 3},
    {"RGB tiles, LZW", true, false, COMPRESSION_LZW, false, 3},
    {"RGBA planar tiles, Deflate, predictor", true, true, COMPRESSION_ADOBE_DEFLATE, true, 4},
    {"grey tiles, none", true, false, COMPRESSION_NONE, false, 1},
};

TEST(TiffParallelDecodeTest, EveryLayoutDecodesOnSeveralThreadsExactlyAsOnOne) {
  testing::TempDir dir;
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    const std::string path = dir / "page.tif";
    WriteTiff(path, layout, 1);
    // 0 is the default: the idle processors, however many this machine has.
    for (int threads : {1, 2, 5, 64, 0}) {
      SCOPED_TRACE(threads);
      CDibImage image;
      image.SetDecodeThreads(threads);
      ASSERT_EQ(image.LoadFromFile(path, ImageKinds::kEveryImage), 1) << image.LastRefusalReason();
      ExpectPixels(image, layout, 0);
    }
  }
}

TEST(TiffParallelDecodeTest, APageOfAStackIsDecodedByHandlesOnThatPage) {
  testing::TempDir dir;
  const Layout& layout = kLayouts[1];
  const std::string path = dir / "stack.tif";
  WriteTiff(path, layout, 3);
  for (int page : {0, 2}) {
    SCOPED_TRACE(page);
    CDibImage image;
    image.SetDecodeThreads(4);
    ASSERT_EQ(image.LoadFromFile(path + "/page " + std::to_string(page + 1), ImageKinds::kEveryImage), 1)
        << image.LastRefusalReason();
    ExpectPixels(image, layout, page);
  }
}

TEST(TiffParallelDecodeTest, ADamagedStripAnywhereRefusesThePageOnEveryThreadCount) {
  testing::TempDir dir;
  const std::string path = dir / "page.tif";
  WriteTiff(path, kLayouts[1], 1);
  std::vector<char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // LZW data of zeros: a code stream that cannot be decoded, past the first
  // strips (the directory of libtiff's writer comes after the data).
  for (std::size_t at : {bytes.size() / 2, bytes.size() / 5}) {
    SCOPED_TRACE(at);
    std::vector<char> damaged = bytes;
    std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(at), 4096, '\xff');
    const std::string bad = dir / "bad.tif";
    {
      std::ofstream out(bad, std::ios::binary);
      out.write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
    }
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      CDibImage image;
      image.SetDecodeThreads(threads);
      EXPECT_EQ(image.LoadFromFile(bad, ImageKinds::kEveryImage), 0);
      EXPECT_EQ(image.LastLoadFailure(), LoadFailure::kReadInPart) << image.LastRefusalReason();
    }
  }
}

}  // namespace
}  // namespace spotwise
