// spotwise-cli table as its users meet it: the CSV that pandas and Python's
// csv module read as it is, the figures against numpy, the legend's
// refusals, --check and --nearest on an anti-aliased mask, refused images.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "run_process.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::ProcessResult;
using testing::RunCli;
using testing::Rgb;
using testing::Rows;

// Runs the table and merge commands on small generated images and judges the CSV, the exit status
// and the messages. The expected figures come from a Python script that reads the table back or
// counts the pixels itself, from arithmetic on the generated pixels, or from text spelled out in
// the test. Runs within a test often write to the same file name, so a check belongs directly
// after the run it judges. The statuses told apart are 0 for success, 1 for a refused merge, 2 for
// a usage error, 3 for a refused image and 4 for --check finding unlisted pixels.
constexpr const char* kPython = "/usr/bin/python3";

// A test that needs the script asks this first and skips itself if an import fails, so a machine
// without the packages reports no false failure.
bool HavePandas() {
  return testing::RunProcess({kPython, "-c", "import pandas, numpy, PIL.Image"}).status == 0;
}

// The first argument picks what the script does: "read" for reading a table back, "numpy" for
// checking colour classes, "values" for 16-bit labels. The interpreter and the script's path are
// put in front here.
ProcessResult TableCheck(std::vector<std::string> args) {
  args.insert(args.begin(), {kPython, SPOTWISE_TABLE_CHECK_PY});
  return testing::RunProcess(std::move(args));
}

constexpr Rgb kBackground{0, 0, 0};
constexpr Rgb kTissue{200, 40, 90};
constexpr Rgb kBubble{20, 160, 250};
constexpr Rgb kPhase{255, 255, 0};

// A segmented mask of four classes and a few stray colours, scattered by a
// fixed sequence.
Rows Mask(int width, int height) {
  // The background stands twice, so two of five picks fall on it and the other classes get one
  // each.
  const Rgb classes[] = {kBackground, kBackground, kTissue, kBubble, kPhase};
  std::uint32_t state = 12345;
  Rows rows(static_cast<std::size_t>(height));
  for (auto& row : rows) {
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const std::uint32_t pick = state >> 16;
      // Every 37th value on average becomes a stray colour, which cannot equal a class because no
      // class has both green and blue at 7. A pick of 74 gives (74, 7, 7); a pick of 38 is 3
      // modulo 5 and gives kBubble.
      row.push_back(pick % 37 == 0 ? Rgb{static_cast<std::uint8_t>(pick % 256), 7, 7} : classes[pick % 5]);
    }
  }
  return rows;
}

// The comma in the tissue's name forces quotes, both here and in each table that names the class.
// The stray colours of Mask are not listed, so they end up as (unlisted).
constexpr const char* kLegend =
    "name,r,g,b\n"
    "background,0,0,0\n"
    "\"tissue, stained\",200,40,90\n"
    "bubble,20,160,250\n"
    "phase,255,255,0\n";

class TableTest : public ::testing::Test {
 protected:
  // Writes the legend anew on each call and returns its path, which is also the text that error
  // messages quote.
  std::string Legend() {
    testing::WriteFile(dir / "class_dict.csv", std::string(kLegend));
    return dir / "class_dict.csv";
  }
  testing::TempDir dir;
};

TEST_F(TableTest, PandasAndTheCsvModuleReadEveryTableAsItIs) {
  if (!HavePandas()) GTEST_SKIP() << "pandas is not installed (python3-pandas)";
  // The comma and the quotes in the file name must be escaped in the image column, or a CSV reader
  // would split the field.
  const std::string a = testing::WriteBmp24(dir / "a, \"quoted\".bmp", Mask(13, 7));
  // The two escapes are the UTF-8 bytes of one letter. The dot after them is no hex digit, so it
  // ends the second escape.
  const std::string b = testing::WriteBmp24(dir / "b\xC3\xA4.bmp", {{kPhase, kPhase}});
  const std::string legend = Legend();
  // The sets change which columns and rows the table has: no legend, classes left out by colour or
  // by name, an area unit, and unlisted pixels grouped by --nearest.
  const std::vector<std::vector<std::string>> options = {
      {},
      {"--exclude", "#000000"},
      {"--legend", legend},
      {"--legend", legend, "--exclude", "background", "--exclude", "(unlisted)", "--pixel-size", "0.65um"},
      {"--legend", legend, "--nearest", "40", "--pixel-size", "2.5mm"},
  };
  for (const auto& option : options) {
    std::vector<std::string> args = {"table", "-o", dir / "t.csv", "--force"};
    args.insert(args.end(), option.begin(), option.end());
    args.insert(args.end(), {a, b});
    const ProcessResult r = RunCli(args);
    // Stops the test here, since otherwise the script would read the table of the previous option
    // set.
    ASSERT_EQ(r.status, 0) << r.err;
    const ProcessResult read = TableCheck({"read", dir / "t.csv"});
    EXPECT_EQ(read.status, 0) << read.err;
    // Every image in the report's order, every row read back.
    EXPECT_EQ(read.out.rfind(a + "|", 0), 0u) << read.out;
    // The newline in front asks for b at the start of a later line, not somewhere within a line of
    // the first image.
    EXPECT_NE(read.out.find("\n" + b + "|"), std::string::npos) << read.out;
  }
}

TEST_F(TableTest, FractionsAndAreasAgreeWithNumpy) {
  if (!HavePandas()) GTEST_SKIP() << "pandas is not installed (python3-pandas)";
  const std::string image = testing::WriteBmp24(dir / "mask.bmp", Mask(41, 29));
  const std::string legend = Legend();
  // Names are joined by a bar, because the script takes the excluded classes as one argument while
  // the program wants one --exclude for each.
  for (const std::string excluded : {"", "background", "background|(unlisted)"}) {
    std::vector<std::string> args = {"table", "--legend", legend, "--pixel-size", "0.65um", dir / "t.csv", image};
    // Splits at the bars. For "background|(unlisted)" the first bar is at 10 and yields
    // "background"; the search from 11 finds none, so the minimum takes the length, 21, and yields
    // "(unlisted)". Then at is 22 and the loop ends. An empty string never enters it.
    for (std::size_t at = 0, bar; at < excluded.size(); at = bar + 1) {
      bar = std::min(excluded.find('|', at), excluded.size());
      // Inserting right after "table" keeps the options in front of OUTPUT and the image; the
      // names end up in reverse order.
      args.insert(args.begin() + 1, {"--exclude", excluded.substr(at, bar - at)});
    }
    // With the file gone, the table checked below can only come from this run.
    std::filesystem::remove(testing::FsPath(dir / "t.csv"));
    const ProcessResult r = RunCli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const ProcessResult check = TableCheck({"numpy", image, legend, dir / "t.csv", excluded, "0.65", "um"});
    EXPECT_EQ(check.status, 0) << excluded << ": " << check.err;
  }
}

// A red disc on white, its edge pixels blended with the coverage a 4 x 4
// supersampling gives them, as an anti-aliased brush paints it.
Rows AntiAliasedDisc() {
  Rows rows(16, std::vector<Rgb>(16));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Counts how many of the 16 sample points lie in the disc: 0 outside, 16 inside, anything
      // between on the edge.
      int inside = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          // Samples sit at 0.125, 0.375, 0.625 and 0.875 within the pixel, and distances are taken
          // from the image's centre at (8, 8).
          const double dx = x + (sx + 0.5) / 4 - 8, dy = y + (sy + 0.5) / 4 - 8;
          inside += dx * dx + dy * dy <= 5.3 * 5.3;
        }
      // Multiplying before dividing keeps the precision in integers: 8 samples give 255 - 127 =
      // 128, 1 gives 240, while 0 and 16 give exactly 255 and 0. Red stays at 255, so green alone
      // tells how a pixel is blended.
      const auto other = static_cast<std::uint8_t>(255 - 255 * inside / 16);
      rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = {255, other, other};
    }
  }
  return rows;
}

TEST_F(TableTest, CheckFailsOnAnAntiAliasedMaskAndNearestGroupsItsEdge) {
  const Rows disc = AntiAliasedDisc();
  const std::string image = testing::WriteBmp24(dir / "disc.bmp", disc);
  // The legend has no header line and writes one colour as three numbers, the other as hex. White
  // comes first, which settles ties.
  testing::WriteFile(dir / "legend.csv", std::string("white,255,255,255\nred,#ff0000\n"));
  const std::string legend = dir / "legend.csv";
  // What the rows must say, from the pixels: the edge is every blended pixel;
  // within a distance a blend joins the nearer of white and red, white on a tie.
  auto expected = [&disc](double distance) {
    std::int64_t white = 0, red = 0, unlisted = 0;
    for (const auto& row : disc) {
      for (const Rgb& p : row) {
        // Red is the same in white, red and each blend, and green equals blue, so the RGB distance
        // is the green difference times the root of 2. A green of 128 is 179.6 from white and
        // 181.0 from red.
        const double toWhite = std::sqrt(2.0) * (255 - p.g), toRed = std::sqrt(2.0) * p.g;
        // Exact white is counted whatever the distance, so expected(0) gives the figures of a run
        // without --nearest. If white is the nearer colour but out of reach, red is at least as
        // far, so the branches below correctly leave the pixel unlisted.
        if (p.g == 255 || (toWhite <= toRed && toWhite <= distance)) {
          ++white;
        } else if (p.g == 0 || toRed <= distance) {
          ++red;
        } else {
          ++unlisted;
        }
      }
    }
    // The same "white/red/unlisted" text that figures builds from a table, so one comparison
    // covers all three counts.
    return std::to_string(white) + "/" + std::to_string(red) + "/" + std::to_string(unlisted);
  };
  // Reads the pixel counts back out of a table. A class without a row keeps its "0", and a row
  // named neither white nor red counts as unlisted.
  auto figures = [](const std::string& table) {
    std::string white = "0", red = "0", unlisted = "0";
    // Starts behind the header and takes one row per line end; the last row must therefore end in
    // a line break too, or it would be missed.
    for (std::size_t at = table.find("\r\n") + 2, end; (end = table.find("\r\n", at)) != std::string::npos;
         at = end + 2) {
      const std::string row = table.substr(at, end - at);
      // image,class,red,green,blue,pixels,fraction
      std::vector<std::string> fields;
      // A plain split at commas, which holds only while the image's path and the class names need
      // no quoting.
      for (std::size_t from = 0, comma;; from = comma + 1) {
        comma = row.find(',', from);
        // For the last field comma is npos, and substr cuts the oversized length at the end of the
        // row.
        fields.push_back(row.substr(from, comma - from));
        if (comma == std::string::npos) break;
      }
      (fields[1] == "white" ? white : fields[1] == "red" ? red : unlisted) = fields[5];
    }
    return white + "/" + red + "/" + unlisted;
  };

  const ProcessResult exact = RunCli({"table", "--legend", legend, "--check", "-", image});
  // Status 4 does not suppress the table: the next line reads its figures from standard output.
  EXPECT_EQ(exact.status, 4);
  EXPECT_EQ(figures(exact.out), expected(0));
  const std::string unlisted = expected(0).substr(expected(0).rfind('/') + 1);
  // Makes sure the disc really has blended pixels; without them the checks of --check would prove
  // nothing.
  EXPECT_NE(unlisted, "0");
  // Compares the whole error output, so any further line on it fails the test.
  EXPECT_EQ(exact.err, image + ": " + unlisted + " pixels of no class of the legend " + legend + "\n");
  EXPECT_NE(exact.out.find("\r\n" + image + ",(unlisted),,,," + unlisted + ","), std::string::npos) << exact.out;

  // At 40 a blend joins white from a green of 227 up and red from 28 down, since 40 divided by the
  // root of 2 is 28.3. The second value shows that fractions are accepted.
  for (const char* distance : {"40", "120.5", "181"}) {
    const ProcessResult grouped = RunCli({"table", "--legend", legend, "--nearest", distance, "--check", "-", image});
    EXPECT_EQ(figures(grouped.out), expected(std::stod(distance))) << distance;
    // With its slash, "/0" matches only an unlisted count of exactly zero, not one such as 10.
    // --check must then succeed, and fail in any other case.
    EXPECT_EQ(grouped.status, expected(std::stod(distance)).ends_with("/0") ? 0 : 4) << distance << grouped.err;
  }
  // Half-way blends sit as far from white as from red (180.3): at 181 none is
  // left over, and the tie goes to white, the earlier class.
  EXPECT_TRUE(expected(181).ends_with("/0"));
}

TEST_F(TableTest, ARefusedImageIsNamedAndGetsNoRows) {
  const std::string good = testing::WriteBmp24(dir / "good.bmp", {{kPhase}});
  testing::WriteFile(dir / "palette.bmp", testing::Bmp8Bytes());
  for (const char* jobs : {"1", "4"}) {
    // The refused image comes first, so this also shows that the run goes on to the next one.
    const ProcessResult r = RunCli({"table", "-j", jobs, "-", dir / "palette.bmp", good});
    EXPECT_EQ(r.status, 3) << jobs;
    EXPECT_EQ(r.out, "image,class,red,green,blue,pixels,fraction\r\n" + good + ",#ffff00,255,255,0,1,1\r\n");
    EXPECT_NE(r.err.find("Non compatible Bitmap " + dir / "palette.bmp"), std::string::npos) << r.err;
  }
  // The table of every kind is the table of the pixels shown.
  const ProcessResult every = RunCli({"table", "--all-bmp", "-", dir / "palette.bmp"});
  EXPECT_EQ(every.status, 0) << every.err;
  // The slash binds tighter than the plus, so the path is joined before the text is put together.
  // The four pixels share one colour, 30, 20, 10, which is 1e, 14, 0a in hex.
  EXPECT_EQ(every.out, "image,class,red,green,blue,pixels,fraction\r\n" + dir / "palette.bmp" + ",#1e140a,30,20,10,4,1\r\n");
}

// 16-bit grey label images (one value per object), as Pillow and tifffile
// write them: a class per value, its rows as numpy counts the values; a
// legend's classes are colours, so with one such an image is refused.
TEST_F(TableTest, SixteenBitLabelImagesHaveAClassPerValue) {
  if (!SPOTWISE_READS_PNG_TIFF) GTEST_SKIP() << "this build reads no PNG or TIFF";
  if (!HavePandas()) GTEST_SKIP() << "pandas is not installed (python3-pandas)";
  // The script writes the same values as images and as .npy arrays, and the arrays serve as the
  // reference, free of any image format. It appends file names directly to its argument, so the
  // directory is passed with an empty name to end in a separator.
  const ProcessResult made = testing::RunProcess({kPython, "-c", R"(
import sys
import numpy as np
import tifffile
from PIL import Image
out = sys.argv[1]
rng = np.random.default_rng(22)
labels = rng.choice(np.array([0, 0, 0, 1, 2, 255, 256, 40000, 65535], dtype=np.uint16), (19, 31))
Image.fromarray(labels).save(out + 'labels.png')
tifffile.imwrite(out + 'labels.tif', labels, photometric='minisblack', compression='zlib')
tifffile.imwrite(out + 'stack.tif', np.stack([labels[::-1], labels]), photometric='minisblack')
np.save(out + 'labels.npy', labels)
np.save(out + 'flipped.npy', labels[::-1])
)",
                                                  dir / ""});
  // Any failure of the script leads to the skip, so its error output is added to tell a missing
  // module from another cause.
  if (made.status != 0) GTEST_SKIP() << "tifffile is not installed (python3-tifffile): " << made.err;
  const std::string rgb = testing::WriteBmp24(dir / "rgb.bmp", {{kPhase, kBackground}});
  // Pairs the name an image has in the table with the array that holds its values. The stack is
  // one argument but two images, named by page and counted from 1.
  const std::vector<std::pair<std::string, std::string>> images = {
      {dir / "labels.png", dir / "labels.npy"},
      {dir / "labels.tif", dir / "labels.npy"},
      {dir / "stack.tif/page 1", dir / "flipped.npy"},
      {dir / "stack.tif/page 2", dir / "labels.npy"},
  };
  std::string first;
  for (const char* jobs : {"1", "4"}) {
    for (const std::string excluded : {"", "0", "0|65535"}) {
      std::vector<std::string> args = {"table", "--all-images", "-j", jobs, "-o", dir / "t.csv", "--force",
                                       dir / "labels.png", dir / "labels.tif", dir / "stack.tif", rgb};
      // The same split at bars as in the numpy test: "0|65535" yields "0" and then "65535".
      for (std::size_t at = 0, bar; at < excluded.size(); at = bar + 1) {
        bar = std::min(excluded.find('|', at), excluded.size());
        args.insert(args.begin() + 1, {"--exclude", excluded.substr(at, bar - at)});
      }
      const ProcessResult r = RunCli(args);
      ASSERT_EQ(r.status, 0) << r.err;
      SCOPED_TRACE(std::string(jobs) + " jobs, excluded " + excluded);
      for (const auto& [image, labels] : images) {
        const ProcessResult check = TableCheck({"values", labels, dir / "t.csv", image, excluded});
        EXPECT_EQ(check.status, 0) << image << ": " << check.err;
      }
      const std::string table = testing::ReadFile(dir / "t.csv");
      // The bitmap's black row has to survive even when "0" is excluded: that names a 16-bit
      // value, not the colour #000000.
      EXPECT_NE(table.find("\r\n" + rgb + ",#000000,0,0,0,1,"), std::string::npos) << table;
      // Only the runs without exclusions are kept for comparison. The one with 1 job sets the
      // reference, the one with 4 jobs must match it.
      if (excluded.empty()) {
        if (first.empty()) first = table;
        EXPECT_EQ(table, first);
      }
    }
  }

  const std::string legend = Legend();
  const ProcessResult withLegend = RunCli({"table", "--all-images", "--legend", legend, "-", dir / "labels.png", rgb});
  EXPECT_EQ(withLegend.status, 3);
  EXPECT_EQ(withLegend.err, "Non compatible Bitmap " + dir / "labels.png" +
                                "\n  why: 16-bit values: the legend's classes are colours (table without --legend "
                                "counts the values)\n");
  EXPECT_EQ(withLegend.out.find(dir / "labels.png"), std::string::npos) << withLegend.out;
  // Only the label image is refused. The bitmap in the same run keeps its rows, with one of its
  // two pixels in this class.
  EXPECT_NE(withLegend.out.find("\r\n" + rgb + ",phase,255,255,0,1,0.5\r\n"), std::string::npos);
}

TEST_F(TableTest, TheSameBytesForAnyNumberOfJobs) {
  std::vector<std::string> images;
  // Each mask has its own width and so its own counts; rows attached to the wrong image would
  // show.
  for (int i = 0; i < 6; ++i) images.push_back(testing::WriteBmp24(dir / ("m" + std::to_string(i) + ".bmp"), Mask(9 + i, 5)));
  const std::string legend = Legend();
  std::string first;
  // Covers one thread, fewer jobs than the six images, and more jobs than images.
  for (const char* jobs : {"1", "3", "16"}) {
    std::vector<std::string> args = {"table", "--legend", legend, "-j", jobs, "-"};
    // Given in reverse, so the order checked at the end cannot be simply that of the command line.
    args.insert(args.end(), images.rbegin(), images.rend());
    const ProcessResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    if (first.empty()) first = r.out;
    EXPECT_EQ(r.out, first) << jobs;
  }
  // The header's line end is two bytes long, so the first data row starts two past it.
  EXPECT_EQ(first.find(images[0] + ",background,"), first.find("\r\n") + 2);  // path order
}

// The cluster recipe for tables: shards written by table over shares of
// the images merge into the table of one run over all of them.
TEST_F(TableTest, MergedShardsAreTheTableOfOneRun) {
  std::vector<std::string> images;
  for (int i = 0; i < 7; ++i)
    images.push_back(testing::WriteBmp24(dir / ("m" + std::to_string(i) + ".bmp"), Mask(5 + i, 4)));
  const std::string legend = Legend();
  const std::vector<std::vector<std::string>> options = {
      {},
      {"--legend", legend},
      {"--legend", legend, "--exclude", "background", "--pixel-size", "0.65um"},
      {"--objects", "--pixel-size", "2mm"},
      {"--legend", legend, "--objects", "--connectivity", "4"},
  };
  for (const auto& option : options) {
    // Captures the option set by reference, so that the single table and its shards are made with
    // identical options; merging is only expected to reproduce the table under that condition.
    auto table = [&](const std::string& output, const std::vector<std::string>& share) {
      std::vector<std::string> args = {"table", "-j", "1", "--force", "-o", output};
      args.insert(args.end(), option.begin(), option.end());
      args.insert(args.end(), share.begin(), share.end());
      const ProcessResult r = RunCli(args);
      EXPECT_EQ(r.status, 0) << r.err;
    };
    table(dir / "single.csv", images);
    const std::string single = testing::ReadFile(dir / "single.csv");
    for (const std::size_t shards : {std::size_t{2}, std::size_t{3}}) {
      std::vector<std::string> merge = {"merge", "-"};
      for (std::size_t s = 0; s < shards; ++s) {
        std::vector<std::string> share;
        // With two shards the first gets images 0, 2, 3, 4 and 6 and the second 1, 3 and 5. The
        // rows of image 3 are thus in both files, alike, and the merged table must hold them once.
        for (std::size_t i = 0; i < images.size(); ++i)
          if (i % shards == s || i == 3) share.push_back(images[i]);  // m3 in every shard
        table(dir / ("shard-" + std::to_string(s) + ".csv"), share);
        merge.push_back(dir / ("shard-" + std::to_string(s) + ".csv"));
      }
      const ProcessResult merged = RunCli(merge);
      EXPECT_EQ(merged.status, 0) << merged.err;
      // Equality of the whole text covers the header, the order of the images and each row,
      // whatever the number of shards.
      EXPECT_EQ(merged.out, single) << shards << " shards";
    }
  }

  // A report is no table: the two are never merged together.
  ASSERT_EQ(RunCli({"report", dir / "report.txt", images[0]}).status, 0);
  // Uses the shard-0.csv left by the last option set above, so this part depends on the loop
  // having run.
  const ProcessResult mixed = RunCli({"merge", dir / "out.csv", dir / "shard-0.csv", dir / "report.txt"});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.err, "spotwise-cli: cannot merge the class table " + dir / "shard-0.csv" + " with the report " +
                           dir / "report.txt" + ": merge takes reports or tables, not both\n");
  // A refused merge must not leave an output file, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(testing::FsPath(dir / "out.csv")));

  // The same image counted anew after it changed: its rows differ.
  ASSERT_EQ(RunCli({"table", "--force", dir / "before.csv", images[0]}).status, 0);
  // The path stays while the image grows from 5 x 4 to 6 x 6 pixels, so the two tables disagree
  // about one name.
  testing::WriteBmp24(dir / "m0.bmp", Mask(6, 6));
  ASSERT_EQ(RunCli({"table", "--force", dir / "after.csv", images[0]}).status, 0);
  const ProcessResult differ = RunCli({"merge", dir / "out.csv", dir / "before.csv", dir / "after.csv"});
  EXPECT_EQ(differ.status, 1);
  // The 2 is the line of the image's first row, directly below the header, in both tables.
  EXPECT_EQ(differ.err, "spotwise-cli: cannot merge " + dir / "after.csv" + ":2: the rows of " + images[0] +
                            " differ from those in " + dir / "before.csv" + ":2\n");
  EXPECT_FALSE(std::filesystem::exists(testing::FsPath(dir / "out.csv")));
}

TEST_F(TableTest, ATableReplacesAnEarlierTableOrReportButNoOtherFile) {
  const std::string image = testing::WriteBmp24(dir / "a.bmp", {{kPhase}});
  const std::string out = dir / "out.csv";
  ASSERT_EQ(RunCli({"table", out, image}).status, 0);
  // None of the runs in this chain uses --force: a table gives way to one with more columns, that
  // to a report, and the report to a table again.
  EXPECT_EQ(RunCli({"table", "--pixel-size", "1um", out, image}).status, 0);  // a table, header and more columns
  EXPECT_EQ(RunCli({"report", out, image}).status, 0);
  EXPECT_EQ(RunCli({"table", out, image}).status, 0);
  EXPECT_EQ(testing::ReadFile(out), "image,class,red,green,blue,pixels,fraction\r\n" + image + ",#ffff00,255,255,0,1,1\r\n");
  // These are the first two column names of a real table, so a file that merely begins like one
  // must still be refused.
  testing::WriteFile(dir / "notes.csv", std::string("image,class\r\n"));
  const ProcessResult refused = RunCli({"table", dir / "notes.csv", image});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "spotwise-cli: OUTPUT " + dir / "notes.csv" +
                             " exists and is not a Spotwise report or table; --force replaces it (see spotwise-cli "
                             "--help)\n");
  // The image stands in OUTPUT's place as well. The next line reads its first bytes, the BMP
  // signature, to show that it was not overwritten.
  EXPECT_EQ(RunCli({"table", image, image}).status, 2);  // OUTPUT forgotten
  EXPECT_EQ(testing::ReadFile(image).substr(0, 2), "BM");
}

TEST_F(TableTest, AWrongCommandLineOrLegendIsAUsageError) {
  const std::string image = testing::WriteBmp24(dir / "a.bmp", {{kPhase}});
  const std::string legend = Legend();
  testing::WriteFile(dir / "bad.csv", std::string("a,1,2,3\nb,1,2,3\n"));
  // The reason is the beginning of the message after the program's name. It may stop early, as for
  // none.csv, where the rest depends on the system.
  const struct Case {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"--legend", dir / "bad.csv"}, "cannot read the legend " + dir / "bad.csv" + ":2: the colour 1,2,3 is also on line 1 (a)"},
      {{"--legend", dir / "none.csv"}, "cannot read the legend " + dir / "none.csv" + ": "},
      {{"--legend", ""}, "--legend needs a file name, not an empty one"},
      {{"--nearest", "3"}, "--nearest needs --legend"},
      {{"--legend", legend, "--nearest", "-1"}, "--nearest needs a distance of 0 or more, not -1"},
      {{"--legend", legend, "--nearest", "x"}, "--nearest needs a distance of 0 or more, not x"},
      {{"--check"}, "--check needs --legend"},
      {{"--exclude", "background"}, "--exclude background is no colour #RRGGBB nor value (without --legend the classes are colours, and a 16-bit "
                                   "image's values)"},
      {{"--legend", legend, "--exclude", "bone"}, "--exclude bone names no class of the legend " + legend},
      {{"--pixel-size", "3"}, "--pixel-size needs a unit of nm, um, mm, cm or m after the number, not '3'"},
      {{"--open"}, "unknown option --open"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"table"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // OUTPUT and a valid image follow the options, so the tested option is the only thing wrong
    // with the command line.
    args.insert(args.end(), {dir / "out.csv", image});
    const ProcessResult r = RunCli(args);
    EXPECT_EQ(r.status, 2) << c.reason;
    EXPECT_EQ(r.err.rfind("spotwise-cli: " + c.reason, 0), 0u) << r.err;
    // Checked after each case, as a file left by one of them would otherwise be blamed on a later
    // one.
    EXPECT_FALSE(std::filesystem::exists(testing::FsPath(dir / "out.csv"))) << c.reason;
  }
}

}  // namespace
}  // namespace spotwise
