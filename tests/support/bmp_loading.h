#pragma once

// Loading BMP files built in memory, and a fixture that holds an image
// before each test so that a refusal can be seen to keep it whole.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bmp_builder.h"
#include "image/dib_image.h"
#include "platform/byte_stream.h"

namespace spotwise::testing {

// What LoadFromStream answers for the bytes: 1 when they load, else 0.
inline int Load(CDibImage& image, const std::vector<std::uint8_t>& bytes) {
  MemoryStream stream(bytes);
  return image.LoadFromStream(stream);
}

// A valid 2 x 2 24-bit file of four colours, red and green over blue and
// white (70 bytes: the headers, then two rows of 8 bytes).
inline std::vector<std::uint8_t> Valid2x2() {
  return BuildBmp(Bmp24({{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}}));
}

// Holds a 3 x 2 image of six colours before each test.
class KeepsPreviousImage : public ::testing::Test {
 protected:
  static constexpr Rgb kPrevious[2][3] = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}};

  void SetUp() override { HoldPrevious(); }
  // Loads the image again, for tables whose rows each start from it.
  void HoldPrevious() {
    std::vector<std::vector<Rgb>> rows;
    for (const auto& row : kPrevious) rows.emplace_back(std::begin(row), std::end(row));
    ASSERT_EQ(Load(image_, BuildBmp(Bmp24(rows))), 1);
  }
  void ExpectPreviousKept() const {
    EXPECT_EQ(image_.Width(), 3);
    EXPECT_EQ(image_.Height(), 2);
    EXPECT_EQ(image_.BitCount(), 24);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        const Rgb& c = kPrevious[y][x];
        EXPECT_EQ(image_.GetPixel(x, y), MakePixelColor(c.r, c.g, c.b)) << x << ", " << y;
      }
    }
  }
  // The bytes are refused for that reason, and the image held before stays.
  void ExpectRefused(const std::vector<std::uint8_t>& bytes, LoadFailure why) {
    EXPECT_EQ(Load(image_, bytes), 0);
    EXPECT_EQ(image_.LastLoadFailure(), why) << DescribeLoadFailure(image_.LastLoadFailure());
    ExpectPreviousKept();
  }

  CDibImage image_;
};

}  // namespace spotwise::testing
