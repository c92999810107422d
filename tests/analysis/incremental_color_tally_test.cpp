// Counting an image a slice at a time: the result is the report's tally,
// and the rows are known to be read before the counters are read out, so
// the rest can be done where the rows are gone.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "analysis/counting/color_tally.h"
#include "analysis/counting/incremental_color_tally.h"

namespace spotwise {
namespace {

struct Picture {
  std::vector<std::uint8_t> bytes;
  PixelRows24 rows;
};

Picture MakePicture(int width, int height) {
  Picture p;
  p.rows.width = width;
  p.rows.height = height;
  p.rows.stride = (std::int64_t{width} * 3 + 3) / 4 * 4;
  p.bytes.resize(static_cast<std::size_t>(p.rows.stride * height));
  std::uint32_t state = 12345;
  for (auto& b : p.bytes) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24 & 0x3f);
  p.rows.bits = p.bytes.data();
  return p;
}

TEST(IncrementalColorTallyTest, ThePixelsAreReadBeforeTheCountersAndTheResultIsTheReportsTally) {
  // Wide enough for the table of counters, in slices of a few rows.
  const Picture picture = MakePicture(2048, 1100);
  ASSERT_GE(std::int64_t{picture.rows.width} * picture.rows.height, kTallyTableMinPixels);
  IncrementalColorTally tally(picture.rows);
  EXPECT_FALSE(tally.PixelsRead());
  int slices = 0;
  while (!tally.PixelsRead()) {
    EXPECT_FALSE(tally.Step(200'000));
    ++slices;
  }
  EXPECT_GT(slices, 5);
  EXPECT_FALSE(tally.Done());  // the counters are still to be read out
  while (!tally.Step(200'000)) {
  }
  EXPECT_TRUE(tally.PixelsRead());
  EXPECT_EQ(tally.Entries(), TallyColorsInRows(picture.rows));
}

TEST(IncrementalColorTallyTest, ASmallImageIsReadAndCountedInOneStep) {
  const Picture picture = MakePicture(30, 20);
  IncrementalColorTally tally(picture.rows);
  EXPECT_TRUE(tally.Step(1));
  EXPECT_TRUE(tally.PixelsRead());
  EXPECT_EQ(tally.Entries(), TallyColorsInRows(picture.rows));
  IncrementalColorTally empty(PixelRows24{});
  EXPECT_TRUE(empty.PixelsRead() && empty.Done());
}

}  // namespace
}  // namespace spotwise
