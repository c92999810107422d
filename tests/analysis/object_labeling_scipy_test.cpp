// Objects, sizes, boxes, centroids and edge flags as scipy.ndimage.label
// finds them, on many small random images, checkerboards and spirals, with
// both connectivities, exact colours and class keys, on one thread and on
// several (tests/analysis/scipy_objects.py labels the same images).

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "analysis/objects/object_labeling.h"
#include "object_grids.h"
#include "run_process.h"

namespace spotwise {
namespace {

using testing::KeyGrid;

constexpr const char* kPython = "/usr/bin/python3";

struct Expected {
  char key;
  std::int64_t pixels;
  std::int32_t xMin, yMin, xMax, yMax;
  double cx, cy;
  int edge;
};

// scipy's objects of every grid, in raster order of their first pixels.
std::vector<std::vector<Expected>> ScipyObjects(const std::vector<KeyGrid>& grids, Connectivity connectivity) {
  testing::TempDir dir;
  std::string images;
  for (const KeyGrid& grid : grids) images += std::to_string(grid.width) + " " + std::to_string(grid.height) + "\n" + grid.cells + "\n";
  testing::WriteFile(dir / "images", images);
  const std::string script = std::string(std::getenv("SPOTWISE_SOURCE_DIR")) + "/tests/analysis/scipy_objects.py";
  const auto run = testing::RunProcess(
      {kPython, script, std::to_string(static_cast<int>(connectivity)), dir / "images", dir / "objects"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream in(testing::ReadFile(dir / "objects"));
  std::vector<std::vector<Expected>> all;
  std::string word;
  std::size_t index = 0, count = 0;
  while (in >> word >> index >> count) {
    EXPECT_EQ(word, "image");
    std::vector<Expected> objects(count);
    for (Expected& e : objects) in >> e.key >> e.pixels >> e.xMin >> e.yMin >> e.xMax >> e.yMax >> e.cx >> e.cy >> e.edge;
    all.push_back(std::move(objects));
  }
  EXPECT_EQ(all.size(), grids.size());
  return all;
}

bool HaveScipy() { return testing::RunProcess({kPython, "-c", "import scipy.ndimage"}).status == 0; }

std::vector<KeyGrid> TestGrids() {
  std::mt19937 random(2023);
  std::vector<KeyGrid> grids;
  for (int i = 0; i < 600; ++i) {
    // Mostly two keys, the hardest case for joining; sides up to 24.
    const int keys = 1 + static_cast<int>(random() % 4);
    grids.push_back(testing::RandomGrid(random, i % 10 == 0 ? 4 : 24, keys == 4 ? 2 : keys, i % 3 == 0));
  }
  for (const std::int32_t side : {1, 2, 3, 8, 17})
    for (const bool diagonal : {false, true}) grids.push_back(testing::Spiral(side, diagonal));
  for (const auto& [w, h] : {std::pair{1, 1}, {2, 2}, {1, 9}, {9, 1}, {8, 8}, {15, 7}}) grids.push_back(testing::Checkerboard(w, h));
  return grids;
}

TEST(ObjectLabelingScipyTest, SameObjectsAsScipyForBothConnectivities) {
  if (!HaveScipy()) GTEST_SKIP() << "scipy is not installed (python3-scipy)";
  const std::vector<KeyGrid> grids = TestGrids();
  const testing::CellKeys keys;
  for (const Connectivity connectivity : {Connectivity::kEight, Connectivity::kFour}) {
    const auto expected = ScipyObjects(grids, connectivity);
    ASSERT_EQ(expected.size(), grids.size());
    for (std::size_t g = 0; g < grids.size(); ++g) {
      const KeyGrid& grid = grids[g];
      // Exact colours with '.' as a colour of its own would add objects
      // scipy was not asked for: class keys leave it out, in one shade or
      // two per key.
      for (const bool shades : {false, true}) {
        const testing::GridImage image(grid, shades, static_cast<std::uint32_t>(g));
        for (const int threads : {1, 4}) {
          ObjectLabelingOptions options;
          options.connectivity = connectivity;
          options.keys = &keys;
          options.threads = threads;
          const auto objects = LabelObjects(image.rows, options);
          const std::string where = "image " + std::to_string(g) + " (" + std::to_string(grid.width) + "x" +
                                    std::to_string(grid.height) + ") connectivity " +
                                    std::to_string(static_cast<int>(connectivity)) + " threads " + std::to_string(threads);
          ASSERT_EQ(objects.size(), expected[g].size()) << where;
          for (std::size_t i = 0; i < objects.size(); ++i) {
            const ImageObject& o = objects[i];
            const Expected& e = expected[g][i];
            EXPECT_EQ(o.key, static_cast<std::uint32_t>(e.key - '0')) << where << " object " << i + 1;
            EXPECT_EQ(o.pixels, e.pixels) << where << " object " << i + 1;
            EXPECT_EQ((std::array{o.xMin, o.yMin, o.xMax, o.yMax}), (std::array{e.xMin, e.yMin, e.xMax, e.yMax}))
                << where << " object " << i + 1;
            EXPECT_NEAR(o.CentroidX(), e.cx, 1e-9) << where << " object " << i + 1;
            EXPECT_NEAR(o.CentroidY(), e.cy, 1e-9) << where << " object " << i + 1;
            EXPECT_EQ(o.edge, e.edge != 0) << where << " object " << i + 1;
          }
        }
      }
    }
  }
}

TEST(ObjectLabelingScipyTest, ExactColoursOfImagesWithoutBackground) {
  if (!HaveScipy()) GTEST_SKIP() << "scipy is not installed (python3-scipy)";
  // Without keys every colour is its own; with no '.' in the grid scipy's
  // keys are exactly the colours.
  std::mt19937 random(7);
  std::vector<KeyGrid> grids;
  for (int i = 0; i < 200; ++i) grids.push_back(testing::RandomGrid(random, 20, 1 + static_cast<int>(random() % 3), false));
  for (const Connectivity connectivity : {Connectivity::kEight, Connectivity::kFour}) {
    const auto expected = ScipyObjects(grids, connectivity);
    ASSERT_EQ(expected.size(), grids.size());
    for (std::size_t g = 0; g < grids.size(); ++g) {
      const testing::GridImage image(grids[g]);
      ObjectLabelingOptions options;
      options.connectivity = connectivity;
      options.threads = 3;
      const auto objects = LabelObjects(image.rows, options);
      ASSERT_EQ(objects.size(), expected[g].size()) << "image " << g;
      for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i].key, testing::CellColor(expected[g][i].key, 0)) << "image " << g << " object " << i + 1;
        EXPECT_EQ(objects[i].pixels, expected[g][i].pixels) << "image " << g << " object " << i + 1;
      }
    }
  }
}

}  // namespace
}  // namespace spotwise
