// The reader's own allocations: loading makes none but the pixel block and
// its holder (no scratch row for a top-down file, none for decoding), and
// when memory runs out the load answers "not enough memory" instead of
// throwing, so the caller can tell it from a refused file. A program of its
// own: it replaces operator new to count and fail allocations.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "bmp_builder.h"
#include "image/dib_image.h"

namespace {

int g_allocations = 0;
bool g_failing = false;

}  // namespace

void* operator new(std::size_t size) {
  if (g_failing) throw std::bad_alloc();
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace spotwise {
namespace {

using testing::BmpParts;
using testing::BuildBmp;

std::vector<std::uint8_t> File(std::uint16_t bits, std::int32_t height, std::uint32_t compression = 0,
                               std::vector<std::uint8_t> pixels = {}) {
  BmpParts parts;
  parts.info.biWidth = 3;
  parts.info.biHeight = height;
  parts.info.biBitCount = bits;
  parts.info.biCompression = compression;
  if (bits <= 8) parts.colors.assign(std::size_t{1} << bits, RgbQuad{1, 2, 3, 0});
  const auto rows = static_cast<std::size_t>(height < 0 ? -height : height);
  if (pixels.empty()) pixels.assign(static_cast<std::size_t>(BytesPerLine(3, bits)) * rows, 0x5a);
  parts.pixels = pixels;
  return BuildBmp(parts);
}

TEST(ReaderMemoryTest, LoadsAllocateOnlyTheBlockAndFailForMemoryWithoutThrowing) {
  const struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"24-bit bottom-up", File(24, 4)},
      {"24-bit top-down, one row", File(24, -1)},
      {"24-bit top-down", File(24, -4)},
      {"8-bit top-down", File(8, -4)},
      {"16-bit top-down", File(16, -4)},
      {"32-bit", File(32, 4)},
      {"RLE8", File(8, 2, kBiRle8, {3, 1, 0, 0, 3, 2, 0, 1})},
  };
  int baseline = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream(c.bytes);
    CDibImage image;
    g_allocations = 0;
    ASSERT_EQ(image.LoadFromStream(stream, ImageKinds::kEveryBmp), 1) << image.LastRefusalReason();
    // Every kind costs the same few allocations: none grows with the rows.
    if (baseline < 0) baseline = g_allocations;
    EXPECT_EQ(g_allocations, baseline);

    stream.Seek(0);
    CDibImage starved;
    g_failing = true;
    int loaded = -1;
    EXPECT_NO_THROW(loaded = starved.LoadFromStream(stream, ImageKinds::kEveryBmp));
    g_failing = false;
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(starved.LastLoadFailure(), LoadFailure::kNoMemory);
    EXPECT_STREQ(starved.LastRefusalReason(), "not enough memory");
  }
}

}  // namespace
}  // namespace spotwise
