// The fast counting paths against the plain way: one std::map lookup per
// pixel read through GetPixel. Pictures of many sizes and kinds (random
// colours, few colours, long runs, stripes, one colour), widths 1 to 9 and
// around the 16-pixel steps of the one-colour scan, and pictures on both
// sides of the size at which the tally switches from sorting to its table.
// The padding bytes of the rows hold noise or repeat a pixel of the row, so
// a path that counted them would show; pixel blocks are allocated to their exact size, so under
// AddressSanitizer a path that read past them would fail.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "analysis/report/color_report.h"
#include "analysis/counting/color_counter_table.h"
#include "analysis/counting/color_tally.h"
#include "analysis/document/peltra_doc.h"
#include "bmp_builder.h"
#include "capturing_services.h"
#include "image/dib_image.h"
#include "platform/byte_stream.h"

namespace spotwise {
namespace {

using Reference = std::map<PixelColor, std::int32_t>;

struct Random {
  std::uint64_t state;
  std::uint32_t Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  }
};

// kManyColors: 4096 colours spread over the whole colour range, so large
// pictures touch many parts of the tally's table and the map stays quick.
// kColliding: six colours, pixel by pixel at random, that all fall into the
// same set of the shared tally's cache of pending counts, which holds four:
// they keep pushing each other out.
enum class Kind { kRandom, kManyColors, kFewColors, kRuns, kLongRuns, kStripes, kUniform, kColliding };
const char* Name(Kind kind) {
  switch (kind) {
    case Kind::kRandom: return "random";
    case Kind::kManyColors: return "many colours";
    case Kind::kFewColors: return "few colours";
    case Kind::kRuns: return "runs";
    case Kind::kLongRuns: return "runs of every length to 70";
    case Kind::kStripes: return "stripes";
    case Kind::kUniform: return "uniform";
    case Kind::kColliding: return "colliding in the cache";
  }
  return "?";
}

// A 24-bit image with its pixel block, bottom-up.
struct Picture {
  std::int32_t width = 0, height = 0;
  std::int64_t stride = 0;
  std::vector<std::uint8_t> block;
  PixelRows24 Rows() const { return {block.data(), width, height, stride}; }
};

Picture Paint(Kind kind, std::int32_t width, std::int32_t height, std::uint64_t seed) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.stride = BytesPerLine(width, 24);
  picture.block.resize(static_cast<std::size_t>(picture.stride * height));
  Random random{seed};
  for (std::uint8_t& byte : picture.block) byte = static_cast<std::uint8_t>(random.Next());  // padding noise
  const PixelColor palette[3] = {random.Next() & 0xffffff, random.Next() & 0xffffff, random.Next() & 0xffffff};
  PixelColor colliding[6] = {palette[0]};
  for (PixelColor c = palette[0] + 1, found = 1; found < 6; c = (c + 1) & 0xffffff) {
    if (ColorCounterTable::PendingSetOf(c) == ColorCounterTable::PendingSetOf(palette[0])) colliding[found++] = c;
  }
  PixelColor current = palette[0];
  // Runs of 1, 2, ... 70 pixels in turn, across the rows: a run followed
  // many pixels at a time ends at every place of such a step.
  std::uint32_t runLength = 1, runLeft = 1, runColor = 0;
  for (std::int32_t row = 0; row < height; ++row) {
    std::uint8_t* p = picture.block.data() + row * picture.stride;
    for (std::int32_t x = 0; x < width; ++x, p += 3) {
      PixelColor c = 0;
      switch (kind) {
        case Kind::kRandom: c = random.Next() & 0xffffff; break;
        case Kind::kManyColors: c = (random.Next() & 0xf0f0f0) | 0x010203; break;
        case Kind::kFewColors: c = palette[random.Next() % 3]; break;
        case Kind::kRuns:
          if (random.Next() % 23 == 0) current = random.Next() % 4 == 0 ? palette[1] : random.Next() & 0xffffff;
          c = current;
          break;
        case Kind::kLongRuns:
          if (--runLeft == 0) {
            runLength = runLength % 70 + 1;
            runLeft = runLength;
            runColor = (runColor + 1) % 3;
          }
          c = palette[runColor];
          break;
        case Kind::kStripes: c = palette[(x / 5 + row / 3) % 3]; break;
        case Kind::kUniform: c = palette[2]; break;
        case Kind::kColliding: c = colliding[random.Next() % 6]; break;
      }
      p[0] = BlueOf(c);
      p[1] = GreenOf(c);
      p[2] = RedOf(c);
    }
    // Every other row's padding repeats the bytes of its first pixel, as if
    // the row went on: a path that counted padding would count that colour.
    const std::uint8_t* first = picture.block.data() + row * picture.stride;
    for (std::int64_t k = 3 * std::int64_t{width}; row % 2 == 0 && k < picture.stride; ++k) {
      picture.block[static_cast<std::size_t>(row * picture.stride + k)] = first[k % 3];
    }
  }
  return picture;
}

// The same picture as a loaded CDibImage, for the plain reference.
void Load(const Picture& picture, CDibImage& image) {
  testing::BmpParts parts;
  parts.info.biWidth = picture.width;
  parts.info.biHeight = picture.height;
  parts.pixels = picture.block;
  MemoryStream stream(testing::BuildBmp(parts));
  ASSERT_EQ(image.LoadFromStream(stream), 1);
}

Reference MapPerPixel(const CDibImage& image) {
  Reference counts;
  for (int x = 0; x < image.Width(); ++x)
    for (int y = 0; y < image.Height(); ++y) ++counts[image.GetPixel(x, y)];
  return counts;
}

Reference AsMap(const std::vector<ColorHistogram::Entry>& entries) {
  Reference counts;
  PixelColor previous = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_GE(entries[i].count, 1);
    if (i > 0) {
      EXPECT_LT(previous, entries[i].color) << "not ascending at entry " << i;
    }
    previous = entries[i].color;
    counts[entries[i].color] = entries[i].count;
  }
  return counts;
}

void CheckAllPaths(const Picture& picture, const std::string& what) {
  SCOPED_TRACE(what);
  CDibImage image;
  Load(picture, image);
  const Reference expected = MapPerPixel(image);

  EXPECT_EQ(AsMap(TallyColorsBySorting(picture.Rows())), expected) << "sorting";
  const auto few = TallyFewColors(picture.Rows());
  EXPECT_EQ(few.has_value(), expected.size() <= kFewColorsMax) << expected.size() << " colours";
  if (few) {
    EXPECT_EQ(AsMap(*few), expected) << "few colours";
    EXPECT_EQ(few->capacity(), few->size());
  }
  EXPECT_EQ(AsMap(TallyColorsInTable(picture.Rows())), expected) << "table";
  EXPECT_EQ(AsMap(TallyColorsInTable(picture.Rows(), 4)), expected) << "table, four threads";
  const std::vector<ColorHistogram::Entry> chosen = TallyColorsInRows(picture.Rows());
  EXPECT_EQ(AsMap(chosen), expected) << "chosen by size";
  // Kept for the report's table: 8 bytes a colour, no spare capacity.
  EXPECT_EQ(chosen.capacity(), chosen.size());
  const std::vector<ColorHistogram::Entry> shared = TallyColorsInTable(picture.Rows(), 3);
  EXPECT_EQ(AsMap(shared), expected) << "table, three threads";
  EXPECT_EQ(shared.capacity(), shared.size());

  // Colours present (every one of a small picture, a sample of a large one),
  // and one that is not.
  const std::size_t step = expected.size() / 16 + 1;
  std::size_t i = 0;
  for (const auto& [color, count] : expected) {
    if (i++ % step == 0) {
      ASSERT_EQ(CountColorInRows(picture.Rows(), color), count) << "colour " << color;
    }
  }
  PixelColor absent = 0;
  while (expected.count(absent)) ++absent;
  EXPECT_EQ(CountColorInRows(picture.Rows(), absent), 0);
}

TEST(FastPathsPropertyTest, SmallPicturesOfEveryKind) {
  std::uint64_t seed = 1;
  for (Kind kind : {Kind::kRandom, Kind::kManyColors, Kind::kFewColors, Kind::kRuns, Kind::kLongRuns, Kind::kStripes,
                    Kind::kUniform, Kind::kColliding}) {
    for (std::int32_t width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 100}) {
      for (std::int32_t height : {1, 2, 3, 7}) {
        CheckAllPaths(Paint(kind, width, height, seed++),
                      std::string(Name(kind)) + " " + std::to_string(width) + "x" + std::to_string(height));
      }
    }
  }
}

// Both sides of the switch from sorting to the table, and the shared table's
// cache of pending counts in use and turned off.
TEST(FastPathsPropertyTest, PicturesAroundTheTableThreshold) {
  const struct {
    Kind kind;
    std::int32_t width, height;
  } cases[] = {
      {Kind::kManyColors, 1447, 1449},  // just below kTallyTableMinPixels
      {Kind::kManyColors, 1449, 1449},  // just above
      {Kind::kRuns, 2049, 1024},     // above, long runs
      {Kind::kLongRuns, 1501, 1500},  // above, runs followed 16 pixels at a time
      {Kind::kFewColors, 1023, 2051},
      {Kind::kColliding, 1500, 1500},
      // Below the threshold, but large enough that the shared tally's
      // threads (three and four in CheckAllPaths) each see many windows of
      // adds: random colours turn its cache of pending counts off midway.
      {Kind::kRandom, 300, 300},
      {Kind::kUniform, 1, 1 << 21},  // one column, exactly at the threshold
  };
  static_assert(1447 * 1449 < kTallyTableMinPixels && 1449 * 1449 > kTallyTableMinPixels);
  std::uint64_t seed = 100;
  for (const auto& c : cases) {
    CheckAllPaths(Paint(c.kind, c.width, c.height, seed++),
                  std::string(Name(c.kind)) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
  }
}

// The small hash table of few colours holds kFewColorsMax colours and gives
// up at one more, wherever in the picture that colour first appears; runs
// of one colour longer than a row count right.
TEST(FastPathsPropertyTest, FewColoursUpToTheirLimit) {
  const struct {
    std::size_t colors;
    std::int32_t width, height;
  } cases[] = {{1, 640, 480}, {kFewColorsMax - 1, 64, 32}, {kFewColorsMax, 64, 16}, {kFewColorsMax + 1, 65, 17},
               {kFewColorsMax + 1, 1, 2000}};
  for (const auto& c : cases) {
    Picture picture = Paint(Kind::kUniform, c.width, c.height, c.colors);
    // Colours 0, 1, 2, ... (in steps that reach every channel), the new ones
    // last in the picture: row by row, pixel by pixel, the rest the first.
    std::size_t next = 0;
    for (std::int32_t row = c.height - 1; row >= 0; --row) {
      std::uint8_t* p = picture.block.data() + row * picture.stride;
      for (std::int32_t x = 0; x < c.width; ++x, p += 3) {
        const PixelColor color = static_cast<PixelColor>((std::size_t{c.colors} - 1 - std::min(next++, c.colors - 1)) * 0x10307);
        p[0] = BlueOf(color & 0xffffff);
        p[1] = GreenOf(color & 0xffffff);
        p[2] = RedOf(color & 0xffffff);
      }
    }
    CheckAllPaths(picture, std::to_string(c.colors) + " colours, " + std::to_string(c.width) + "x" +
                               std::to_string(c.height));
  }
}

// The document's operations, which choose among the paths, against the plain
// way on the same files.
TEST(FastPathsPropertyTest, DocumentCountsAndHistogramsMatchThePlainWay) {
  testing::CapturingServices services;
  CPeltraDoc doc(services);
  std::uint64_t seed = 500;
  for (const auto& [kind, width, height] :
       {std::tuple{Kind::kRuns, 7, 5}, std::tuple{Kind::kRandom, 33, 9}, std::tuple{Kind::kFewColors, 1500, 1500}}) {
    const Picture picture = Paint(kind, width, height, seed++);
    testing::BmpParts parts;
    parts.info.biWidth = width;
    parts.info.biHeight = height;
    parts.pixels = picture.block;
    MemoryStream stream(testing::BuildBmp(parts), "picture.bmp");
    doc.SelectImage("picture.bmp", &stream);
    ASSERT_EQ(doc.m_width, width);

    const Reference expected = MapPerPixel(doc.m_image);
    ColorHistogram histogram;
    doc.BuildHistogram(histogram, services);
    EXPECT_EQ(AsMap(histogram.entries()), expected);
    // The 1500 x 1500 picture is large enough for the tally to share its
    // table between threads.
    ColorHistogram shared;
    doc.BuildHistogram(shared, services, 4);
    EXPECT_EQ(shared, histogram) << "four threads";
    for (int y : {0, height / 2, height - 1}) {
      for (int x : {0, width / 2, width - 1}) {
        EXPECT_EQ(doc.CountColorAt(x, y), expected.at(doc.m_image.GetPixel(x, y))) << x << "," << y;
      }
    }
  }
}

// The report's table merges the sorted histograms; the plain way looks every
// cell up in a map.
TEST(FastPathsPropertyTest, ReportTableMatchesOneLookupPerCell) {
  std::map<std::string, Reference, PathBytesLess> columns;
  std::string text;
  {
    ColorReport report([&text](std::string_view piece) { text += piece; });
    std::uint64_t seed = 900;
    const char* paths[] = {"a.bmp", "b.bmp", "c.bmp", "d.bmp"};
    const Kind kinds[] = {Kind::kFewColors, Kind::kRandom, Kind::kUniform, Kind::kRuns};
    for (int i = 0; i < 4; ++i) {
      const Picture picture = Paint(kinds[i], 40 + i, 30, seed++);
      ColorHistogram histogram;
      histogram.AssignSorted(TallyColorsInRows(picture.Rows()));
      CDibImage image;
      Load(picture, image);
      columns[paths[i]] = MapPerPixel(image);
      report.AddImage(paths[i], std::move(histogram));
    }
    report.Finish();
  }
  std::map<PixelColor, bool> all;
  for (const auto& [path, counts] : columns)
    for (const auto& [color, count] : counts) all[color] = true;
  std::string expected = "Color/Filename\ta.bmp\tb.bmp\tc.bmp\td.bmp\t\r\n";
  for (const auto& [color, unused] : all) {
    expected += std::to_string(RedOf(color)) + "+" + std::to_string(GreenOf(color)) + "+" +
                std::to_string(BlueOf(color)) + "\t";
    for (const auto& [path, counts] : columns) {
      const auto found = counts.find(color);
      expected += std::to_string(found == counts.end() ? 0 : found->second) + "\t";
    }
    expected += "\r\n";
  }
  const std::size_t table = text.find("Color/Filename");
  ASSERT_NE(table, std::string::npos);
  EXPECT_TRUE(text.substr(table) == expected);
}

}  // namespace
}  // namespace spotwise
