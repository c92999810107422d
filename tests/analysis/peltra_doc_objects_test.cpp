// The document's objects of a 16-bit grey label image: by stored value,
// never by the greys that show the values (two values one grey apart would
// make one object of them).

#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/document/peltra_doc.h"
#include "null_services.h"
#include "run_process.h"

namespace spotwise {
namespace {

TEST(PeltraDocObjectsTest, ASixteenBitImageIsLabelledByItsValues) {
  testing::TempDir dir;
  const std::string png = dir / "labels.png";
  const auto made = testing::RunProcess({"/usr/bin/python3", "-c", R"(
import sys
import numpy as np
from PIL import Image
Image.fromarray(np.array([[0, 256, 257, 65535], [256, 256, 257, 65535]], dtype=np.uint16)).save(sys.argv[1])
)",
                                         png});
  if (made.status != 0) GTEST_SKIP() << "Pillow with numpy is not installed: " << made.err;
  testing::NullServices services;
  CPeltraDoc doc(services);
  doc.SetReadEveryImageKind(true);
  doc.SelectImage(png);
  ASSERT_FALSE(doc.CurrentImageRefused());
  ASSERT_TRUE(doc.m_image.HoldsSampleValues());
  const std::vector<ImageObject> objects = doc.LabelCurrentObjects(nullptr, Connectivity::kFour);
  ASSERT_EQ(objects.size(), 4u);
  // Raster order of first pixels; each key the value.
  const std::uint32_t keys[] = {0, 256, 257, 65535};
  const std::int64_t pixels[] = {1, 3, 2, 2};
  for (std::size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(objects[i].key, keys[i]) << i;
    EXPECT_EQ(objects[i].pixels, pixels[i]) << i;
  }
  EXPECT_EQ(objects[1].xMin, 0);
  EXPECT_EQ(objects[1].yMax, 1);
}

}  // namespace
}  // namespace spotwise
