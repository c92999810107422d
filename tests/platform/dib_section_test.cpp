#include "platform/dib_section.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/resource_error.h"

namespace spotwise {
namespace {

BitmapInfoHeader Header(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression = 0) {
  return BitmapInfoHeader{40, width, height, 1, bits, compression, 0, 0, 0, 0, 0};
}

TEST(DibLayoutTest, AcceptsWhatItCanHoldWithExactStrides) {
  struct Row {
    std::int32_t width, height;
    std::uint16_t bits;
    std::int64_t stride, rowBytes, block;
  } rows[] = {
      {1, 1, 24, 4, 3, 4},        {2, 2, 24, 8, 6, 16},      {3, 1, 24, 12, 9, 12},
      {5, 2, 24, 16, 15, 32},     {287, 50, 24, 864, 861, 43200},
      {1, 1, 1, 4, 1, 4},         {32, 1, 1, 4, 4, 4},       {33, 1, 1, 8, 5, 8},
      {3, -4, 4, 4, 2, 16},       {7, 1, 16, 16, 14, 16},    {3, 1, 32, 12, 12, 12},
      {46340, 46340, 8, 46340, 46340, 46340LL * 46340},
  };
  for (const Row& r : rows) {
    const DibLayoutResult result = DescribeDibLayout(Header(r.width, r.height, r.bits));
    SCOPED_TRACE(::testing::Message() << r.width << "x" << r.height << "@" << r.bits);
    ASSERT_EQ(result.refusal, nullptr);
    EXPECT_EQ(result.layout.stride, r.stride);
    EXPECT_EQ(result.layout.rowBytes, r.rowBytes);
    EXPECT_EQ(result.layout.blockSize, r.block);
  }
}

TEST(DibLayoutTest, RefusesWhatItCannotHold) {
  const BitmapInfoHeader refused[] = {
      Header(1, 1, 0),          Header(1, 1, 2),          Header(1, 1, 7),         Header(1, 1, 64),
      Header(1, 1, 65535),      Header(1, 1, 24, 1),      Header(1, 1, 24, 3),     Header(1, 1, 24, 0xffffffff),
      Header(0, 1, 24),         Header(-1, 1, 24),        Header(INT32_MIN, 1, 24), Header(1, 0, 24),
      Header(1, INT32_MIN, 24), Header(INT32_MAX, 1, 32), Header(65536, 32768, 8),  // 2^31 pixels
      Header(46341, 46340, 24),  // fewer than 2^31 pixels, but a block over 2 GB
  };
  for (const BitmapInfoHeader& h : refused) {
    SCOPED_TRACE(::testing::Message() << h.biWidth << "x" << h.biHeight << "@" << h.biBitCount);
    EXPECT_NE(DescribeDibLayout(h).refusal, nullptr);
  }
}

TEST(DibSectionTest, AllocatesAZeroedBlockAndKeepsTheColourTable) {
  BitmapInfo info{};
  info.bmiHeader = Header(3, 2, 4);
  info.bmiColors[15] = RgbQuad{1, 2, 3, 0};
  info.bmiColors[16] = RgbQuad{9, 9, 9, 0};  // beyond a 4-bit table
  auto section = DibSection::Create(info);
  ASSERT_EQ(section->ColorTable().size(), 16u);
  EXPECT_EQ(section->ColorTable()[15], (RgbQuad{1, 2, 3, 0}));
  for (std::int64_t i = 0; i < section->Layout().blockSize; ++i) EXPECT_EQ(section->Bits()[i], 0);

  info.bmiHeader = Header(30000, 30000, 24);  // over 2 GB: refused, not attempted
  EXPECT_THROW(DibSection::Create(info), ResourceError);
}

// Inside a PixelBlockReuse scope a freed large block is made again; what
// the caller does not say it fills must still start zero, however the block
// was used before, and only a block of about the right size is taken.
TEST(DibSectionTest, AReusedBlockIsZeroWhereTheCallerDoesNotFillIt) {
  BitmapInfo large{};
  large.bmiHeader = Header(2048, 1024, 32);  // 8 MB, large enough to be kept
  const std::size_t size = std::size_t{2048} * 1024 * 4;
  auto allZeroFrom = [](const DibSection& s, std::size_t from) {
    for (std::size_t i = from; i < static_cast<std::size_t>(s.Layout().blockSize); ++i)
      if (s.Bits()[i] != 0) return false;
    return true;
  };
  PixelBlockReuse reuse;
  const std::uint8_t* first = nullptr;
  {
    auto section = DibSection::Create(large);
    first = section->Bits();
    std::memset(section->Bits(), 0xab, size);
  }
  {
    auto again = DibSection::Create(large, size / 2);
    EXPECT_EQ(again->Bits(), first) << "the kept block is used again";
    EXPECT_TRUE(allZeroFrom(*again, size / 2));
    std::memset(again->Bits(), 0xcd, size);
  }
  // A block of a quarter the size does not take the kept one, and is zero.
  BitmapInfo quarter{};
  quarter.bmiHeader = Header(1024, 512, 32);
  auto smaller = DibSection::Create(quarter);
  EXPECT_TRUE(allZeroFrom(*smaller, 0));
}

}  // namespace
}  // namespace spotwise
