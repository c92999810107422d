// 16-bit values counted by value.

#include <gtest/gtest.h>

#include "analysis/counting/value_tally.h"

namespace spotwise {
namespace {

TEST(ValueTallyTest, EveryValuePresentOnceInValueOrderWithItsCount) {
  const std::vector<std::uint16_t> values = {300, 1, 65535, 300, 0, 300, 1};
  EXPECT_EQ(TallySampleValues(values),
            (std::vector<ValueCount>{{0, 1}, {1, 2}, {300, 3}, {65535, 1}}));
  EXPECT_TRUE(TallySampleValues({}).empty());
}

}  // namespace
}  // namespace spotwise
