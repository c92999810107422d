// How many threads the tally of a large image lets share its table: as
// many as asked where most pixels are runs of their own, one where long
// runs make the tally a millisecond or two of work.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "analysis/counting/color_tally.h"

namespace spotwise {
namespace {

// Rows of runs of runLength pixels, alternating between two colours (one
// colour throughout for 0), each row as wide as the stride.
std::vector<std::uint8_t> RunsOf(std::int32_t width, std::int32_t height, std::int32_t runLength) {
  std::vector<std::uint8_t> block(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height), 0);
  if (runLength == 0) return block;
  for (std::int32_t row = 0; row < height; ++row) {
    for (std::int32_t x = 0; x < width; ++x) {
      block[(static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3] =
          static_cast<std::uint8_t>((x / runLength) % 2 ? 0xff : 0);
    }
  }
  return block;
}

TEST(TallyThreadsTest, FollowTheWorkOfTheRuns) {
  const struct {
    const char* what;
    std::int32_t width, height, runLength;
    int asked, expected;
  } cases[] = {
      {"one colour", 1024, 1024, 0, 8, 1},
      {"runs of 64, as a segmented image", 1024, 4096, 64, 15, 1},
      {"every pixel a run", 1024, 1024, 1, 8, 2},
      {"every pixel a run, one thread asked", 1024, 1024, 1, 1, 1},
      {"every pixel a run, a larger image", 2048, 2048, 1, 15, 8},
      {"every pixel a run, runs of two", 2048, 2048, 2, 15, 4},
      {"every pixel a run, fewer asked", 2048, 2048, 1, 3, 3},
      {"three rows: no more threads than rows", 1 << 20, 3, 1, 15, 3},
      {"a column: every row a run of its own", 1, 1 << 22, 0, 15, 8},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> block = RunsOf(c.width, c.height, c.runLength);
    const PixelRows24 rows{block.data(), c.width, c.height, std::int64_t{c.width} * 3};
    EXPECT_EQ(TallyThreadsFor(rows, c.asked), c.expected) << c.what;
  }
  EXPECT_EQ(TallyThreadsFor(PixelRows24{}, 8), 1) << "no pixels";
}

}  // namespace
}  // namespace spotwise
