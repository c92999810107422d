// Labelling objects: known shapes, seams between bands on any number of
// threads, class keys, tracing one object, the summaries, stopping a run.
// (object_labeling_scipy_test.cpp compares with scipy on random images.)

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <random>

#include "analysis/objects/object_labeling.h"
#include "analysis/objects/object_summary.h"
#include "analysis/objects/object_trace.h"
#include "object_grids.h"
#include "platform/run_cancel.h"

namespace spotwise {
namespace {

using testing::CellKeys;
using testing::GridImage;
using testing::GridOf;
using testing::KeyGrid;

std::vector<ImageObject> Label(const KeyGrid& grid, Connectivity connectivity, int threads = 1,
                               const ObjectKeys* keys = nullptr, bool shades = false) {
  const GridImage image(grid, shades);
  ObjectLabelingOptions options;
  options.connectivity = connectivity;
  options.threads = threads;
  options.keys = keys;
  return LabelObjects(image.rows, options);
}

TEST(ObjectLabelingTest, ObjectCountsOfKnownShapes) {
  struct Case {
    const char* name;
    KeyGrid grid;
    std::size_t eight, four;  // objects of every key together
  };
  const Case cases[] = {
      {"one pixel", GridOf({"0"}), 1, 1},
      {"one colour", GridOf({"000", "000"}), 1, 1},
      {"checkerboard 4x4", testing::Checkerboard(4, 4), 2, 16},
      {"checkerboard 1x5", testing::Checkerboard(5, 1), 5, 5},
      {"diagonal", GridOf({"1000", "0100", "0010", "0001"}), 2, 6},
      {"anti-diagonal", GridOf({"0001", "0010", "0100", "1000"}), 2, 6},
      // A ring: the hole is an object of its own, the ring one object.
      {"ring", GridOf({"11111", "10001", "10201", "10001", "11111"}), 3, 3},
      // One U whose arms meet only in the last row.
      {"U", GridOf({"101", "101", "101", "111"}), 2, 2},
      {"spiral", testing::Spiral(9, false), 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Label(c.grid, Connectivity::kEight).size(), c.eight) << c.name;
    EXPECT_EQ(Label(c.grid, Connectivity::kFour).size(), c.four) << c.name;
  }
}

TEST(ObjectLabelingTest, OnePixelImage) {
  const auto objects = Label(GridOf({"7"}), Connectivity::kEight);
  ASSERT_EQ(objects.size(), 1u);
  const ImageObject& o = objects[0];
  EXPECT_EQ(o.key, testing::CellColor('7', 0));
  EXPECT_EQ(o.pixels, 1);
  EXPECT_EQ(o.xMin, 0);
  EXPECT_EQ(o.yMax, 0);
  EXPECT_DOUBLE_EQ(o.CentroidX(), 0.5);
  EXPECT_DOUBLE_EQ(o.CentroidY(), 0.5);
  EXPECT_TRUE(o.edge);
}

TEST(ObjectLabelingTest, BoxCentroidEdgeAndRasterNumbering) {
  // The 1s: a blob inside, then a bar on the right edge that starts in an
  // earlier row, so it comes first.
  const KeyGrid grid = GridOf({
      "000001",
      "011001",
      "011100",
      "000000",
  });
  const auto objects = Label(grid, Connectivity::kFour);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].key, testing::CellColor('0', 0));  // first pixel (0, 0)
  EXPECT_EQ(objects[1].pixels, 2);                        // the bar, from (5, 0)
  EXPECT_TRUE(objects[1].edge);
  const ImageObject& blob = objects[2];
  EXPECT_EQ(blob.pixels, 5);
  EXPECT_EQ((std::array{blob.xMin, blob.yMin, blob.xMax, blob.yMax}), (std::array{1, 1, 3, 2}));
  EXPECT_EQ((std::array{blob.firstX, blob.firstY}), (std::array{1, 1}));
  EXPECT_DOUBLE_EQ(blob.CentroidX(), (1 + 2 + 1 + 2 + 3) / 5.0 + 0.5);
  EXPECT_DOUBLE_EQ(blob.CentroidY(), (1 + 1 + 2 + 2 + 2) / 5.0 + 0.5);
  EXPECT_FALSE(blob.edge);
}

TEST(ObjectLabelingTest, ObjectsAcrossSeamsAreTheSameOnAnyNumberOfThreads) {
  // Tall images whose objects meet across many rows: a comb whose teeth
  // join only in the last row, a diagonal staircase (one object with
  // corners, one per row without), a spiral, and random pixels.
  std::mt19937 random(23);
  std::vector<KeyGrid> grids;
  KeyGrid comb{7, 40, {}};
  for (int y = 0; y < 40; ++y) comb.cells += y == 39 ? "1111111" : "1010101";
  grids.push_back(comb);
  KeyGrid stairs{3, 30, {}};
  for (int y = 0; y < 30; ++y) stairs.cells += y % 4 == 0 ? "100" : y % 4 == 2 ? "001" : "010";
  grids.push_back(stairs);
  grids.push_back(testing::Spiral(21, true));
  grids.push_back(testing::Checkerboard(9, 33));
  for (int i = 0; i < 20; ++i) grids.push_back(testing::RandomGrid(random, 40, 2, i % 2 == 0));
  for (const KeyGrid& grid : grids) {
    for (const Connectivity connectivity : {Connectivity::kEight, Connectivity::kFour}) {
      const auto one = Label(grid, connectivity, 1);
      for (const int threads : {2, 3, 5, 8, 16, grid.height, grid.height + 10}) {
        EXPECT_EQ(Label(grid, connectivity, threads), one)
            << grid.width << "x" << grid.height << " connectivity " << static_cast<int>(connectivity) << " threads " << threads;
      }
    }
  }
  // The comb is one object of 1s on every thread count; the staircase is
  // one object with corners and thirty without.
  const auto isOne = [](const ImageObject& o) { return o.key == testing::CellColor('1', 0); };
  for (const int threads : {1, 4, 40}) {
    const auto comb8 = Label(comb, Connectivity::kEight, threads);
    EXPECT_EQ(std::count_if(comb8.begin(), comb8.end(), isOne), 1);
    const auto stairs8 = Label(stairs, Connectivity::kEight, threads);
    const auto stairs4 = Label(stairs, Connectivity::kFour, threads);
    EXPECT_EQ(std::count_if(stairs8.begin(), stairs8.end(), isOne), 1);
    EXPECT_EQ(std::count_if(stairs4.begin(), stairs4.end(), isOne), 30);
  }
}

TEST(ObjectLabelingTest, ClassKeysJoinColoursAndLeaveTheBackgroundOut) {
  // Each digit is drawn in two shades at random: exact colours split the
  // objects, the class keys join each digit's shades again.
  const KeyGrid grid = GridOf({
      "1111..22",
      "1..1..22",
      "1111....",
      "........",
  });
  const CellKeys keys;
  const auto byClass = Label(grid, Connectivity::kEight, 1, &keys, true);
  ASSERT_EQ(byClass.size(), 2u);  // white is no object
  EXPECT_EQ(byClass[0].key, 1u);
  EXPECT_EQ(byClass[0].pixels, 10);
  EXPECT_EQ(byClass[1].key, 2u);
  EXPECT_EQ(byClass[1].pixels, 4);
  EXPECT_GT(Label(grid, Connectivity::kEight, 1, nullptr, true).size(), 3u);
}

TEST(ObjectLabelingTest, RowsStoredBottomUpAreLabelledFromTheTop) {
  const KeyGrid grid = GridOf({"0110", "0010", "1000"});
  const GridImage image(grid);
  // The same rows stored last row first, read through a negative stride.
  KeyGrid flipped{grid.width, grid.height, {}};
  for (int y = grid.height - 1; y >= 0; --y) flipped.cells += grid.cells.substr(std::size_t(y) * 4, 4);
  const GridImage stored(flipped);
  const PixelRows24 fromTop{stored.rows.bits + (grid.height - 1) * stored.rows.stride, grid.width, grid.height,
                            -stored.rows.stride};
  EXPECT_EQ(LabelObjects(fromTop), LabelObjects(image.rows));
}

TEST(ObjectLabelingTest, TracingAnObjectFromAnyOfItsPixelsGivesTheLabelledObject) {
  std::mt19937 random(5);
  const CellKeys keys;
  for (int i = 0; i < 40; ++i) {
    const KeyGrid grid = testing::RandomGrid(random, 30, 2, i % 3 == 0);
    const bool byClass = i % 2 == 0;
    const GridImage image(grid, byClass, static_cast<std::uint32_t>(i));
    for (const Connectivity connectivity : {Connectivity::kEight, Connectivity::kFour}) {
      ObjectLabelingOptions options;
      options.connectivity = connectivity;
      options.keys = byClass ? &keys : nullptr;
      const auto objects = LabelObjects(image.rows, options);
      for (const ImageObject& object : objects) {
        const auto traced = TraceObjectAt(image.rows, object.firstX, object.firstY, connectivity, options.keys);
        ASSERT_TRUE(traced);
        EXPECT_EQ(traced->object, object);
        std::int64_t pixels = 0;
        for (const auto& run : traced->runs) pixels += run.x1 - run.x0 + 1;
        EXPECT_EQ(pixels, object.pixels);
        EXPECT_TRUE(traced->Contains(object.firstX, object.firstY));
        EXPECT_FALSE(traced->Contains(object.xMax + 1, object.yMin));
      }
    }
  }
  const GridImage image(GridOf({"0.", ".0"}));
  EXPECT_FALSE(TraceObjectAt(image.rows, 1, 0, Connectivity::kEight, &keys));  // no key
  EXPECT_FALSE(TraceObjectAt(image.rows, 2, 0));
  EXPECT_FALSE(TraceObjectAt(image.rows, 0, -1));
  EXPECT_EQ(TraceObjectAt(image.rows, 0, 0, Connectivity::kEight, &keys)->object.pixels, 2);
  EXPECT_EQ(TraceObjectAt(image.rows, 0, 0, Connectivity::kFour, &keys)->object.pixels, 1);
}

TEST(ObjectLabelingTest, OutlineRunsAlongEveryEdgeBetweenTheObjectAndTheRest) {
  // Each unit edge between a pixel of the object and a pixel outside it
  // (or the border) is covered exactly once: the segments' total length is
  // the number of such edges, counted pixel by pixel, and each segment lies
  // on such edges.
  std::mt19937 random(11);
  for (int i = 0; i < 30; ++i) {
    const KeyGrid grid = i == 0 ? GridOf({"11111", "10001", "10101", "10001", "11111"}) : testing::RandomGrid(random, 16, 2, false);
    const GridImage image(grid);
    for (const ImageObject& object : LabelObjects(image.rows)) {
      const auto traced = TraceObjectAt(image.rows, object.firstX, object.firstY);
      ASSERT_TRUE(traced);
      auto inside = [&](std::int32_t x, std::int32_t y) { return traced->Contains(x, y); };
      std::int64_t edges = 0;
      for (std::int32_t y = 0; y < grid.height; ++y)
        for (std::int32_t x = 0; x < grid.width; ++x)
          if (inside(x, y)) edges += !inside(x - 1, y) + !inside(x + 1, y) + !inside(x, y - 1) + !inside(x, y + 1);
      std::int64_t length = 0;
      for (const OutlineSegment& s : OutlineOf(*traced)) {
        ASSERT_TRUE(s.x0 == s.x1 || s.y0 == s.y1);
        length += (s.x1 - s.x0) + (s.y1 - s.y0);
        for (std::int32_t x = s.x0; x < s.x1; ++x) EXPECT_NE(inside(x, s.y0 - 1), inside(x, s.y0));
        for (std::int32_t y = s.y0; y < s.y1; ++y) EXPECT_NE(inside(s.x0 - 1, y), inside(s.x0, y));
      }
      EXPECT_EQ(length, edges) << "grid " << i;
      // Asked row by row, the same segments.
      std::vector<OutlineSegment> byRows;
      for (std::int32_t y = 0; y < grid.height; ++y) {
        const auto part = OutlineOf(*traced, y, y);
        byRows.insert(byRows.end(), part.begin(), part.end());
      }
      EXPECT_EQ(byRows, OutlineOf(*traced)) << "grid " << i;
    }
  }
  // The ring's outline has its outer square and the hole's.
  const GridImage ring(GridOf({"111", "101", "111"}));
  const auto traced = TraceObjectAt(ring.rows, 0, 0, Connectivity::kFour);
  std::int64_t length = 0;
  for (const OutlineSegment& s : OutlineOf(*traced)) length += (s.x1 - s.x0) + (s.y1 - s.y0);
  EXPECT_EQ(length, 12 + 4);
}

TEST(ObjectLabelingTest, IncrementalLabellingGivesTheSameObjects) {
  std::mt19937 random(3);
  for (int i = 0; i < 20; ++i) {
    const KeyGrid grid = testing::RandomGrid(random, 40, 3, false);
    const GridImage image(grid);
    for (const Connectivity connectivity : {Connectivity::kEight, Connectivity::kFour}) {
      IncrementalObjectLabeling incremental(image.rows, connectivity);
      int steps = 0;
      while (!incremental.Step(grid.width * 3)) {
        ++steps;
        EXPECT_LT(incremental.Progress(), 1.0);
      }
      EXPECT_GE(steps, (grid.height - 1) / 3);
      ObjectLabelingOptions options;
      options.connectivity = connectivity;
      EXPECT_EQ(incremental.Objects(), LabelObjects(image.rows, options));
    }
  }
  IncrementalObjectLabeling none(PixelRows24{}, Connectivity::kEight);
  EXPECT_TRUE(none.Step(1));
  EXPECT_TRUE(none.Objects().empty());
}

TEST(ObjectLabelingTest, StretchesOfEqualPixelsEndWhereAByteDiffers) {
  // Rows of long and short stretches, each pixel differing from the next in
  // one random channel, checked at every pixel against a plain scan, with
  // and without a smaller limit.
  std::mt19937 random(9);
  for (int trial = 0; trial < 200; ++trial) {
    const std::int32_t width = 1 + static_cast<std::int32_t>(random() % 90);
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    std::uint8_t pixel[3] = {1, 2, 3};
    for (std::int32_t x = 0; x < width; ++x) {
      if (random() % (trial % 2 ? 2 : 20) == 0) ++pixel[random() % 3];
      std::copy(pixel, pixel + 3, row.begin() + x * 3);
    }
    auto same = [&row](std::int32_t a, std::int32_t b) { return std::equal(&row[a * 3], &row[a * 3] + 3, &row[b * 3]); };
    for (std::int32_t x = 0; x < width; ++x) {
      std::int32_t end = x, start = x;
      while (end + 1 < width && same(end + 1, x)) ++end;
      while (start > 0 && same(start - 1, x)) --start;
      ASSERT_EQ(EqualPixelsEnd(row.data(), x, width), end) << "width " << width << " x " << x;
      ASSERT_EQ(EqualPixelsStart(row.data(), x), start) << "width " << width << " x " << x;
      const std::int32_t limit = x + 1 + static_cast<std::int32_t>(random() % static_cast<unsigned>(width - x));
      ASSERT_EQ(EqualPixelsEnd(row.data(), x, limit), std::min(end, limit - 1));
    }
  }
}

TEST(ObjectLabelingTest, SummaryPerKey) {
  // Key 0: objects of 1, 3 (on the edge), 4 and 10 pixels; key 5: one of 2.
  std::vector<ImageObject> objects;
  auto add = [&objects](std::uint32_t key, std::int64_t pixels, bool edge) {
    ImageObject o;
    o.key = key;
    o.pixels = pixels;
    o.edge = edge;
    objects.push_back(o);
  };
  add(0, 4, false);
  add(5, 2, true);
  add(0, 1, false);
  add(0, 10, false);
  add(0, 3, true);
  const auto summaries = SummarizeObjects(objects);
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[0].key, 0u);
  EXPECT_EQ(summaries[0].objects, 4);
  EXPECT_EQ(summaries[0].edgeObjects, 1);
  EXPECT_EQ(summaries[0].pixels, 18);
  EXPECT_DOUBLE_EQ(summaries[0].meanPixels, 4.5);
  EXPECT_DOUBLE_EQ(summaries[0].medianPixels, 3.5);
  EXPECT_EQ(summaries[0].maxPixels, 10);
  EXPECT_EQ(summaries[1].objects, 1);
  EXPECT_EQ(summaries[1].edgeObjects, 1);
  EXPECT_DOUBLE_EQ(summaries[1].medianPixels, 2);
  EXPECT_EQ(SummaryOf(summaries, 7).objects, 0);
  EXPECT_EQ(SummaryOf(summaries, 5).maxPixels, 2);
  EXPECT_TRUE(SummarizeObjects({}).empty());
}

TEST(ObjectLabelingTest, CoordinateSumsCarryPast64Bits) {
  CoordinateSum sum;
  sum.Add(std::numeric_limits<std::uint64_t>::max());
  sum.Add(2);
  EXPECT_EQ(sum.low, 1u);
  EXPECT_EQ(sum.high, 1u);
  CoordinateSum other;
  other.Add(std::numeric_limits<std::uint64_t>::max());
  sum.Add(other);
  EXPECT_EQ(sum.low, 0u);
  EXPECT_EQ(sum.high, 2u);
  EXPECT_DOUBLE_EQ(sum.Value(), 2 * 18446744073709551616.0);
}

TEST(ObjectLabelingTest, StopsWhenAskedOnEveryThread) {
  const KeyGrid grid = testing::Checkerboard(64, 64);
  const GridImage image(grid);
  std::atomic<bool> cancel{true};
  ObjectLabelingOptions options;
  options.threads = 4;
  options.cancel = &cancel;
  EXPECT_THROW(LabelObjects(image.rows, options), RunCancelled);
  cancel = false;
  RequestRunCancel();
  EXPECT_THROW(LabelObjects(image.rows, options), RunCancelled);
  ClearRunCancel();
  EXPECT_EQ(LabelObjects(image.rows, options).size(), 2u);
}

TEST(ObjectLabelingTest, NothingToLabel) {
  EXPECT_TRUE(LabelObjects(PixelRows24{}).empty());
  const std::uint8_t pixel[3] = {1, 2, 3};
  EXPECT_TRUE(LabelObjects(PixelRows24{pixel, 0, 1, 3}).empty());
  EXPECT_TRUE(LabelObjects(PixelRows24{pixel, 1, 0, 3}).empty());
  EXPECT_EQ(UsefulLabelingThreads(100, 8), 1);
  EXPECT_EQ(UsefulLabelingThreads(std::int64_t{1} << 30, 8), 8);
  EXPECT_EQ(UsefulLabelingThreads(std::int64_t{1} << 30, 0), 1);
}

}  // namespace
}  // namespace spotwise
