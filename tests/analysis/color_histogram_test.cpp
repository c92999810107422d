// The sorted colour-count array.

#include <gtest/gtest.h>

#include <climits>

#include "analysis/counting/color_histogram.h"

namespace spotwise {
namespace {

using Entries = std::vector<ColorHistogram::Entry>;

TEST(ColorHistogramTest, AddKeepsColoursSortedAndUnique) {
  ColorHistogram h;
  h.Add(0x00ffffff);
  h.Add(0x000000ff, 2);
  h.Add(0x00ff0000);
  // Adds the default count of 1 to the existing entry, giving 3, instead of making a second entry.
  h.Add(0x000000ff);
  h.Add(0x00008000, 0);  // no pixels: no entry
  EXPECT_EQ(h.entries(), (Entries{{0x000000ff, 3}, {0x00ff0000, 1}, {0x00ffffff, 1}}));
  EXPECT_EQ(h.CountOf(0x000000ff), 3);
  EXPECT_EQ(h.CountOf(0x00008000), 0);
}

TEST(ColorHistogramTest, MergeAddsInterleavedEntriesAndSaturates) {
  ColorHistogram a, b;
  // Colour 9 is one below the limit, so adding 5 must stop at INT32_MAX and not wrap to a negative
  // count.
  a.AssignSorted({{1, 1}, {5, 2}, {9, INT32_MAX - 1}});
  b.AssignSorted({{0, 4}, {5, 3}, {7, 1}, {9, 5}});
  a.Merge(b);
  EXPECT_EQ(a.entries(), (Entries{{0, 4}, {1, 1}, {5, 5}, {7, 1}, {9, INT32_MAX}}));
  ColorHistogram empty;
  // Merging into an empty histogram must give an equal copy.
  empty.Merge(b);
  EXPECT_EQ(empty, b);
}

}  // namespace
}  // namespace spotwise
