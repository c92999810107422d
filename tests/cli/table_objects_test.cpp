// spotwise-cli table's objects: the objects columns and the object table
// against scipy.ndimage.label (through tests/cli/table_objects_check.py)
// with both connectivities, exact colours and a legend with --nearest, the
// same bytes for every --jobs, refused images, and the options' misuse.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "run_process.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::ProcessResult;
using testing::RunCli;
using testing::Rgb;
using testing::Rows;

// Runs the command-line program as a child process on small generated bitmaps and judges the two
// CSV files it leaves, t.csv and o.csv. The fixture writes three images into a temporary
// directory; a test then calls RunCli and either searches the files' text or hands them to a
// Python script whose exit status is the verdict. The two file names are reused from run to run,
// so a check reads whatever the last run wrote and has to follow the run it judges. The options
// reach the script as separate strings, which must say the same as the options given to the
// program.
constexpr const char* kPython = "/usr/bin/python3";

// Importing the packages is the whole probe: a missing one makes Python exit with a non-zero
// status. Callers then skip the comparison with scipy instead of failing.
bool HaveScipyAndPandas() {
  return testing::RunProcess({kPython, "-c", "import pandas, numpy, scipy.ndimage, PIL.Image"}).status == 0;
}

constexpr Rgb kBackground{0, 0, 0};
constexpr Rgb kBubble{20, 160, 250};
// It lies about 11.9 from kBubble in RGB, the root of 16 + 100 + 25, so --nearest 20 takes it in,
// while an exact match against the legend does not.
constexpr Rgb kBubbleEdge{24, 150, 245};  // an anti-aliased bubble pixel
constexpr Rgb kPhase{255, 255, 0};

// Blobs of three classes on a background, grown from a fixed sequence, with
// the bubbles' pixels in two shades: many small objects, diagonal contacts
// and objects on the border.
Rows Blobs(int width, int height, std::uint32_t seed, int pixelsPerBlob = 12) {
  Rows rows(static_cast<std::size_t>(height), std::vector<Rgb>(static_cast<std::size_t>(width), kBackground));
  std::uint32_t state = seed;
  // Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same image on each
  // platform. The upper 16 bits are used because the low bits of such a generator repeat quickly.
  // From seed 1 the first state is 1103527590 and the first number 16838, so at width 37 the first
  // blob's x is 3.
  auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
  // Integer division sets the density: 37 x 23 at 12 pixels per blob gives 70 blobs, 1000 x 1100
  // at 400 gives 2750.
  for (int blob = 0; blob < width * height / pixelsPerBlob; ++blob) {
    const int x = static_cast<int>(next() % static_cast<unsigned>(width));
    const int y = static_cast<int>(next() % static_cast<unsigned>(height));
    const unsigned kind = next() % 3;
    // A radius of 0, 1 or 2 paints 1, 5 or 13 pixels, before clipping at the border and
    // overpainting by later blobs.
    const int r = static_cast<int>(next() % 3);
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        // Clipping has to come before the casts below, where a negative coordinate would turn into
        // a huge index.
        if (x + dx < 0 || y + dy < 0 || x + dx >= width || y + dy >= height || dx * dx + dy * dy > r * r) continue;
        // Only the third kind draws a further number for each pixel it paints. A change to the
        // clipping or the shading therefore shifts the sequence for all later blobs, and with it
        // the image.
        rows[static_cast<std::size_t>(y + dy)][static_cast<std::size_t>(x + dx)] =
            kind == 0 ? kPhase : kind == 1 ? kBubble : (next() % 2 ? kBubble : kBubbleEdge);
      }
  }
  return rows;
}

// GoogleTest builds a new fixture object for each test, so each has a directory of its own and the
// tests can share file names.
class TableObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The widths differ in row padding, since a 24-bit BMP pads its rows to multiples of four
    // bytes: 37 pixels take 111 bytes plus one, 64 take 192 and need none. The third image is the
    // smallest possible, a single bubble pixel.
    a = testing::WriteBmp24(dir / "a.bmp", Blobs(37, 23, 1));
    b = testing::WriteBmp24(dir / "b.bmp", Blobs(64, 41, 2));
    c = testing::WriteBmp24(dir / "c.bmp", {{kBubble}});
  }
  // Leaves kBubbleEdge out, so that its pixels are unlisted unless --nearest is given. The file is
  // written only on a call; the tests that compare the directory's whole listing do not call it.
  std::string Legend() {
    testing::WriteFile(dir / "legend.csv", std::string("name,red,green,blue\nbackground,0,0,0\nbubble,20,160,250\nphase,255,255,0\n"));
    return dir / "legend.csv";
  }
  // Callers pass "-" for an option the run did not have. An empty image list stands for the
  // fixture's three, so other images must be named as they were for the run.
  ProcessResult Check(const std::string& connectivity, const std::string& legend, const std::string& nearest,
                      const std::string& size, const std::string& unit, std::vector<std::string> images = {}) {
    if (images.empty()) images = {a, b, c};
    std::vector<std::string> args = {kPython, SPOTWISE_TABLE_OBJECTS_CHECK_PY, dir / "t.csv", dir / "o.csv",
                                     connectivity, legend, nearest, size, unit};
    args.insert(args.end(), images.begin(), images.end());
    return testing::RunProcess(std::move(args));
  }

  // Writes t.csv and o.csv with --objects on 1, 2, 4 and 16 jobs, expecting
  // the same bytes each time; returns them.
  std::pair<std::string, std::string> SameTablesForEveryJobCount(const std::vector<std::string>& options) {
    std::string table, objects;
    // "1" has to stay first: its tables are the reference the later counts are compared with.
    for (const char* jobs : {"1", "2", "4", "16"}) {
      // The options go last because they carry the images too, which must follow OUTPUT.
      std::vector<std::string> args = {"table", "-j", jobs, "--objects", "--objects-table", dir / "o.csv", "--force",
                                       dir / "t.csv"};
      args.insert(args.end(), options.begin(), options.end());
      const ProcessResult r = RunCli(args);
      // A fatal ASSERT_EQ cannot stand here: it returns without a value, and this function returns
      // a pair.
      EXPECT_EQ(r.status, 0) << r.err;
      // The std::string makes this a comparison of text; two const char pointers would be compared
      // by address.
      if (jobs == std::string("1")) {
        table = testing::ReadFile(dir / "t.csv");
        objects = testing::ReadFile(dir / "o.csv");
        continue;
      }
      EXPECT_EQ(testing::ReadFile(dir / "t.csv"), table) << "--jobs " << jobs;
      EXPECT_EQ(testing::ReadFile(dir / "o.csv"), objects) << "--jobs " << jobs;
    }
    return {table, objects};
  }

  testing::TempDir dir;
  // Paths as given to the program, which are also the text of the tables' image column; tests
  // search for rows by them.
  std::string a, b, c;
};

TEST_F(TableObjectsTest, ObjectsAreScipysForBothConnectivitiesWithAndWithoutALegend) {
  if (!HaveScipyAndPandas()) GTEST_SKIP() << "scipy or pandas is not installed (python3-scipy, python3-pandas)";
  const std::string legend = Legend();
  // Each case says the same thing twice, once as options for the program and once as strings for
  // Check. Nothing derives one from the other, so change both together.
  struct Case {
    std::vector<std::string> options;
    std::string connectivity, legend, nearest, size, unit;
  };
  const Case cases[] = {
      {{}, "8", "-", "-", "-", "-"},
      {{"--connectivity", "4"}, "4", "-", "-", "-", "-"},
      {{"--connectivity=8", "--pixel-size", "0.65um"}, "8", "-", "-", "0.65", "um"},
      // Without --nearest the bubbles' edge shade is unlisted, with it a bubble.
      {{"--legend", legend}, "8", legend, "-", "-", "-"},
      {{"--legend", legend, "--nearest", "20", "--connectivity", "4", "--pixel-size", "2.5mm"}, "4", legend, "20", "2.5", "mm"},
      {{"--legend", legend, "--nearest", "20", "--exclude", "background"}, "8", legend, "20", "-", "-"},
  };
  for (const Case& k : cases) {
    std::vector<std::string> args = {"table", "--objects", "--objects-table", dir / "o.csv", "--force", dir / "t.csv"};
    args.insert(args.end(), k.options.begin(), k.options.end());
    args.insert(args.end(), {a, b, c});
    const ProcessResult r = RunCli(args);
    // Fatal, because after a failed run Check might judge the tables of the case before.
    ASSERT_EQ(r.status, 0) << r.err;
    const ProcessResult check = Check(k.connectivity, k.legend, k.nearest, k.size, k.unit);
    EXPECT_EQ(check.status, 0) << check.err << " options: " << testing::ReadFile(dir / "t.csv").substr(0, 200);
  }
}

TEST_F(TableObjectsTest, EveryJobCountWritesTheSameBytes) {
  const std::string legend = Legend();
  const auto [table, objects] = SameTablesForEveryJobCount({"--legend", legend, "--nearest", "20", a, b, c});
  // The one-pixel image: one bubble, on the edge, at the pixel's centre.
  EXPECT_NE(objects.find(c + ",bubble,1,1,0,0,0,0,0.5,0.5,true\r\n"), std::string::npos) << objects;
  // A class that is present fills all seven figures after its colour. One with no pixel, as in the
  // next line, still has a row: four zeros, then three empty fields.
  EXPECT_NE(table.find(c + ",bubble,20,160,250,1,1,1,1,1,1,1\r\n"), std::string::npos) << table;
  EXPECT_NE(table.find(c + ",phase,255,255,0,0,0,0,0,,,\r\n"), std::string::npos) << table;
}

// An image large enough to be labelled in bands (four on four threads and
// more), with diagonal lines across every seam: one object each with
// 8-connectivity, one per pixel with 4.
TEST_F(TableObjectsTest, ObjectsAcrossBandSeamsAreScipysAndTheSameOnEveryJobCount) {
  Rows rows = Blobs(1000, 1100, 3, /*pixelsPerBlob=*/400);
  // Each row moves one column on, so a line's neighbouring pixels touch only at their corners. The
  // modulo keeps x inside the image: the line from 700 reaches column 999 at y 299 and goes on at
  // column 0 at y 300. The starts differ, so the three lines never share a pixel.
  for (int y = 0; y < 1100; ++y)
    for (const int start : {100, 400, 700}) rows[static_cast<std::size_t>(y)][static_cast<std::size_t>((start + y) % 1000)] = kBubble;
  const std::string big = testing::WriteBmp24(dir / "big.bmp", rows);
  const std::string legend = Legend();
  const bool scipy = HaveScipyAndPandas();
  for (const char* connectivity : {"8", "4"}) {
    SCOPED_TRACE(connectivity);
    SameTablesForEveryJobCount({"--legend", legend, "--connectivity", connectivity, big});
    // The comparison of bytes needs no Python and runs in any case. HasFailure covers the whole
    // test, so a failure with 8 also keeps the script from running with 4.
    if (!scipy || HasFailure()) continue;
    const ProcessResult check = Check(connectivity, legend, "-", "-", "-", {big});
    EXPECT_EQ(check.status, 0) << check.err;
  }
}

#if SPOTWISE_READS_PNG_TIFF
// A 16-bit grey label image: its objects are regions of one value, named as
// the table names the value (decimal), never of the greys that show it;
// with a legend it is refused and has no rows.
TEST_F(TableObjectsTest, ASixteenBitImagesObjectsAreItsValuesRegions) {
  if (!HaveScipyAndPandas()) GTEST_SKIP() << "scipy or pandas is not installed (python3-scipy, python3-pandas)";
  const std::string png = dir / "labels.png";
  // Half of the 29 x 31 pixels are 0 and the other five values share the rest, so small regions
  // abound. 256 and 257 have the same high byte and 0 and 1 too, so regions found by that byte
  // alone would run together.
  const ProcessResult made = testing::RunProcess({kPython, "-c", R"(
import sys
import numpy as np
from PIL import Image
rng = np.random.default_rng(23)
labels = rng.choice(np.array([0, 1, 256, 257, 40000, 65535], dtype=np.uint16), (29, 31), p=[.5, .1, .1, .1, .1, .1])
Image.fromarray(labels).save(sys.argv[1])
)",
                                                  png});
  ASSERT_EQ(made.status, 0) << made.err;
  for (const char* connectivity : {"8", "4"}) {
    // The second pass replaces both tables without --force, as they are tables of an earlier run.
    const ProcessResult r = RunCli({"table", "--all-images", "--objects", "--connectivity", connectivity,
                                 "--objects-table", dir / "o.csv", dir / "t.csv", png, a});
    ASSERT_EQ(r.status, 0) << r.err;
    const ProcessResult check = Check(connectivity, "-", "-", "-", "-", {png, a});
    EXPECT_EQ(check.status, 0) << check.err;
  }
  // Looks at the last run's table, the one with connectivity 4, for the first object of value
  // 40000.
  EXPECT_NE(testing::ReadFile(dir / "o.csv").find(png + ",40000,1,"), std::string::npos);
  const ProcessResult legend = RunCli({"table", "--all-images", "--legend", Legend(), "--objects-table", dir / "o.csv",
                                    dir / "t.csv", png, a});
  // Status 3 tells of a refused image, yet the tables are written: the next line reads the new
  // o.csv.
  EXPECT_EQ(legend.status, 3) << legend.err;
  EXPECT_EQ(testing::ReadFile(dir / "o.csv").find(png), std::string::npos);
}
#endif

TEST_F(TableObjectsTest, ARefusedImageHasNoObjectRows) {
  const std::string palette = dir / "palette.bmp";
  testing::WriteFile(palette, testing::Bmp8Bytes());
  // --objects-table is enough here without --objects. The good image comes first and must keep its
  // rows although the run ends with status 3.
  const ProcessResult r = RunCli({"table", "--objects-table", dir / "o.csv", dir / "t.csv", a, palette});
  EXPECT_EQ(r.status, 3) << r.err;
  const std::string objects = testing::ReadFile(dir / "o.csv");
  EXPECT_EQ(objects.find(palette), std::string::npos);
  EXPECT_NE(objects.find(a + ","), std::string::npos);
  // Read as every kind, its objects are its colours' regions.
  ASSERT_EQ(RunCli({"table", "--all-bmp", "--objects-table", dir / "o.csv", dir / "t.csv", palette}).status, 0);
  EXPECT_NE(testing::ReadFile(dir / "o.csv").find(palette + ","), std::string::npos);
}

TEST_F(TableObjectsTest, MisusedOptionsAreUsageErrorsAndWriteNothing) {
  testing::WriteFile(dir / "notes.txt", std::string("my notes\n"));
  // The reason is looked for anywhere in the error output, so it may be just the telling part of
  // the message.
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  } const cases[] = {
      {{"--connectivity", "6", "--objects"}, "--connectivity needs 4 or 8, not 6"},
      {{"--connectivity", "4"}, "--connectivity needs --objects or --objects-table"},
      {{"--objects-table", dir / "t.csv"}, "is OUTPUT too"},
      {{"--objects-table", "-"}, "- is for OUTPUT only"},
      {{"--objects-table="}, "--objects-table needs a file name"},
      {{"--objects-table", dir / "notes.txt"}, "exists and is not a Spotwise object table; --force replaces it"},
      {{"--objects-table", a}, "is also an input"},
  };
  for (const Case& k : cases) {
    std::vector<std::string> args = {"table"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    args.insert(args.end(), {dir / "t.csv", a});
    const ProcessResult r = RunCli(args);
    EXPECT_EQ(r.status, 2) << k.reason;
    EXPECT_NE(r.err.find(k.reason), std::string::npos) << r.err;
  }
  EXPECT_EQ(testing::ReadFile(dir / "notes.txt"), "my notes\n");
  // Neither t.csv nor o.csv is in the listing, so the refusals came before any output was created.
  // This has to stay above the runs below, which create both.
  EXPECT_EQ(testing::TempDir::NamesIn(dir.path()), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp", "notes.txt"}));
  // An earlier object table is replaced, and --force replaces anything.
  ASSERT_EQ(RunCli({"table", "--objects-table", dir / "o.csv", dir / "t.csv", a}).status, 0);
  ASSERT_EQ(RunCli({"table", "--objects-table", dir / "o.csv", dir / "t.csv", b}).status, 0);
  // The first image's rows are gone, so the second run replaced the file and did not append to it.
  EXPECT_EQ(testing::ReadFile(dir / "o.csv").find(a), std::string::npos);
  ASSERT_EQ(RunCli({"table", "--force", "--objects-table", dir / "notes.txt", dir / "t.csv", a}).status, 0);
  EXPECT_EQ(testing::ReadFile(dir / "notes.txt").rfind("image,class,object,", 0), 0u);
  // Not even --force lets the two tables replace each other under two names.
  const std::string table = testing::ReadFile(dir / "t.csv");
  // "./t.csv" is spelled differently but names the same file, so comparing the two strings would
  // not notice. The run is given b while t.csv holds the rows of a, so a rewrite would change the
  // bytes compared below.
  const ProcessResult same = RunCli({"table", "--force", "--objects-table", dir / "./t.csv", dir / "t.csv", b});
  EXPECT_EQ(same.status, 2);
  EXPECT_NE(same.err.find("is OUTPUT too"), std::string::npos) << same.err;
  EXPECT_EQ(testing::ReadFile(dir / "t.csv"), table);
}

TEST_F(TableObjectsTest, AnObjectTableThatCannotBeMadeIsToldBeforeAnyImage) {
  // The directory "missing" does not exist, so the object table cannot be created, while t.csv on
  // its own could be.
  const ProcessResult r = RunCli({"table", "--objects-table", dir / "missing/o.csv", dir / "t.csv", a});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot write the object table"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("analyzing"), std::string::npos) << r.err;
  // No t.csv either: one output that fails leaves nothing of the other.
  EXPECT_EQ(testing::TempDir::NamesIn(dir.path()), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
}

}  // namespace
}  // namespace spotwise
