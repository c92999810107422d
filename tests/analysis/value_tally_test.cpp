// 16-bit values counted by value.

#include <gtest/gtest.h>

#include "analysis/counting/value_tally.h"

namespace spotwise {
namespace {

// Checks that TallySampleValues returns sorted value and count pairs, and that
// IncrementalValueTally, stepped until it reports completion, ends with the same counts.
TEST(ValueTallyTest, EveryValuePresentOnceInValueOrderWithItsCount) {
  const std::vector<std::uint16_t> values = {300, 1, 65535, 300, 0, 300, 1};
  EXPECT_EQ(TallySampleValues(values),
            (std::vector<ValueCount>{{0, 1}, {1, 2}, {300, 3}, {65535, 1}}));
  EXPECT_TRUE(TallySampleValues({}).empty());
}

TEST(ValueTallyTest, InSlicesTheSameCountsAsAtOnce) {
  std::vector<std::uint16_t> values;
  for (int i = 0; i < 10'000; ++i) values.push_back(static_cast<std::uint16_t>(i * 7919 % 1200));
  for (const std::int64_t slice : {1, 3, 4096, 10'000, 1 << 20}) {
    IncrementalValueTally tally(values);
    int steps = 0;
    while (!tally.Step(slice)) {
      ++steps;
      EXPECT_LT(tally.Progress(), 1.0);
    }
    EXPECT_TRUE(tally.Done());
    EXPECT_EQ(tally.Progress(), 1.0);
    // The step that finishes returns true and is not counted, hence the rounded-up quotient less
    // one. A slice of 4096 needs three steps for 10,000 values, so two are counted.
    EXPECT_EQ(steps, static_cast<int>((10'000 + slice - 1) / slice) - 1) << slice;
    EXPECT_EQ(tally.Counts(), TallySampleValues(values)) << slice;
  }
  IncrementalValueTally none({});
  EXPECT_TRUE(none.Step(1));
  EXPECT_TRUE(none.Counts().empty());
}

}  // namespace
}  // namespace spotwise
