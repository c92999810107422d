// Counting one colour, tallying every colour, and the number formatter.

#include <gtest/gtest.h>

#include <climits>

#include "analysis/document/peltra_doc.h"
#include "capturing_services.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::CapturingServices;
using testing::kBlack;
using testing::kBlue;
using testing::kGreen;
using testing::kNearRed;
using testing::kRed;
using testing::kWhite;
using testing::Rows;

// Checks counting one colour and tallying all of them against small BMP files written on the spot.
// Select writes the rows to a file in the temporary directory and loads it into the document; a
// test then queries single pixels or builds a histogram, and reads the status texts that the
// document left in the capturing services. Tests without a Select see a document that has no image
// yet.
class ColorCountingTest : public ::testing::Test {
 protected:
  // Each call writes the same file name again, so a test can go from image to image on one
  // document. The assertion ends only this helper: after a refused image the calling test still
  // runs on.
  void Select(const Rows& rows, bool topDown = false) {
    doc.SelectImage(testing::WriteBmp24(dir / "image.bmp", rows, topDown));
    ASSERT_FALSE(doc.CurrentImageRefused());
  }

  // Declared before doc, which is constructed with it: members are built in this order and
  // destroyed in reverse.
  CapturingServices services;
  CPeltraDoc doc{services};
  testing::TempDir dir;
};

TEST_F(ColorCountingTest, CountColorAt) {
  struct Query {
    // Counted from 0 at the top left; a position outside the image expects 0.
    std::int32_t x, y, expected;
  };
  const struct Case {
    const char* name;
    Rows rows;
    std::vector<Query> queries;
  } cases[] = {
      {"uniform 3 x 2",
       {{kRed, kRed, kRed}, {kRed, kRed, kRed}},
       {{0, 0, 6}, {2, 1, 6}, {1, 0, 6},
        // the frame line right of the image and the one below it
        {3, 0, 0}, {0, 2, 0}, {3, 2, 0},
        // left of and above the image
        {-1, 0, 0}, {0, -1, 0}, {INT32_MIN, INT32_MIN, 0}, {INT32_MAX, 0, 0}, {0, INT32_MAX, 0}}},
      {"one near-red pixel among reds",
       {{kRed, kNearRed}, {kRed, kRed}},
       {{1, 0, 1}, {0, 0, 3}, {1, 1, 3}}},
      {"y counts from the top",
       {{kBlue}, {kBlue}, {kGreen}},
       {{0, 0, 2}, {0, 2, 1}}},
      {"padded rows (5 px, stride 16)",
       {{kRed, kWhite, kWhite, kWhite, kRed}, {kWhite, kWhite, kWhite, kWhite, kWhite}},
       {{0, 0, 2}, {4, 0, 2}, {2, 1, 8}}},
      // Padding reads as black: a scan one pixel past the right edge counts
      // it. Black in the first and last rows, and at both edges.
      {"black at the edges of padded rows (3 px, 3 bytes of padding)",
       {{kBlack, kRed, kBlack}, {kRed, kWhite, kRed}, {kBlack, kBlack, kWhite}},
       {{0, 0, 4}, {2, 0, 4}, {1, 2, 4}, {0, 1, 3}, {1, 1, 2}}},
      {"black at the edges of padded rows (5 px, 1 byte of padding)",
       {{kBlack, kWhite, kWhite, kWhite, kBlack}, {kBlack, kRed, kRed, kRed, kBlack}},
       {{0, 0, 4}, {4, 1, 4}, {2, 0, 3}, {2, 1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(c.rows);
    // In the 3 px black case the colours split 4 black, 3 red, 2 white. Its 9 bytes a row are
    // padded to 12, room for one more black pixel, so a scan one pixel too wide over all three
    // rows would find 7 blacks.
    for (const Query& q : c.queries) EXPECT_EQ(doc.CountColorAt(q.x, q.y), q.expected) << q.x << ", " << q.y;
  }
}

TEST_F(ColorCountingTest, ANewDocumentCountsNothing) {
  EXPECT_EQ(doc.CountColorAt(0, 0), 0);
  EXPECT_EQ(doc.CountColorAt(-1, -1), 0);
}

TEST_F(ColorCountingTest, ATopDownFileCountsAsItsBottomUpTwin) {
  const Rows rows = {{kBlue}, {kBlue}, {kGreen}};
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    Select(rows, topDown);
    // A top-down BMP has a negative height in its header; here the height is positive for both
    // orders.
    EXPECT_EQ(doc.m_height, 3);
    // The rows are not symmetric on purpose: read upside down, the top pixel would be green and
    // give 1.
    EXPECT_EQ(doc.CountColorAt(0, 0), 2);
    EXPECT_EQ(doc.CountColorAt(0, 2), 1);
  }
}

TEST_F(ColorCountingTest, AShorterAreaCountsTheTopRows) {
  // Red above blue: an area of one row holds red only, in either file order.
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    Select({{kRed}, {kBlue}}, topDown);
    // Set directly, after Select, to shrink the area without loading another file.
    doc.m_height = 1;
    EXPECT_EQ(doc.CountColorAt(0, 0), 1);
    ColorHistogram histogram;
    doc.BuildHistogram(histogram, services);
    // This tells the rows apart: red and blue have one pixel each, so the count above would be 1
    // for the wrong row too.
    EXPECT_EQ(histogram.entries(), (std::vector<ColorHistogram::Entry>{{MakePixelColor(255, 0, 0), 1}}));
  }
}

TEST_F(ColorCountingTest, PixelsFromTopStartWithTheTopRowInEitherFileOrder) {
  // Red, green, blue from the top; an area of two rows keeps red and green.
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    Select({{kRed}, {kGreen}, {kBlue}}, topDown);
    // The full height comes first, then the shorter one on the same loaded image; row 2 exists
    // only in the first.
    for (const int height : {3, 2}) {
      doc.m_height = height;
      const PixelRows24 rows = doc.PixelsFromTop();
      ASSERT_EQ(rows.height, height);
      EXPECT_EQ(ColorAt(RowAt(rows, 0)), MakePixelColor(255, 0, 0));
      EXPECT_EQ(ColorAt(RowAt(rows, 1)), MakePixelColor(0, 128, 0));
      if (height == 3) {
        EXPECT_EQ(ColorAt(RowAt(rows, 2)), MakePixelColor(0, 0, 255));
      }
    }
  }
  CPeltraDoc empty{services};
  EXPECT_FALSE(HasPixels(empty.PixelsFromTop()));
}

TEST_F(ColorCountingTest, HistogramRunsByBlueThenGreenThenRed) {
  Select({{kWhite, kRed, kBlue}, {kRed, kGreen, kRed}});
  ColorHistogram histogram;
  doc.BuildHistogram(histogram, services);
  using Entry = ColorHistogram::Entry;
  // Blue decides first: red and green have blue 0, and green 0 puts red before green's 128. Blue
  // and white share 255 and are again split by green.
  EXPECT_EQ(histogram.entries(), (std::vector<Entry>{{MakePixelColor(255, 0, 0), 3},
                                                     {MakePixelColor(0, 128, 0), 1},
                                                     {MakePixelColor(0, 0, 255), 1},
                                                     {MakePixelColor(255, 255, 255), 1}}));
  EXPECT_EQ(services.statusTexts, std::vector<std::string>{"Spotwise: analyzing " + dir / "image.bmp" + " ..."});

  // Not emptied first: a second run over the same image doubles every count.
  doc.BuildHistogram(histogram, services);
  // The same four colours: only the counts grow, red from 3 to 6.
  EXPECT_EQ(histogram.size(), 4u);
  EXPECT_EQ(histogram.CountOf(MakePixelColor(255, 0, 0)), 6);
  EXPECT_EQ(histogram.CountOf(MakePixelColor(255, 255, 255)), 2);

  // Added to what another image left.
  Select({{kRed, kNearRed}});
  doc.BuildHistogram(histogram, services);
  // Red goes from 6 to 7; the near red, one step away in a single channel, gets its own fifth
  // entry.
  EXPECT_EQ(histogram.size(), 5u);
  EXPECT_EQ(histogram.CountOf(MakePixelColor(255, 0, 0)), 7);
  EXPECT_EQ(histogram.CountOf(MakePixelColor(254, 0, 0)), 1);
}

TEST_F(ColorCountingTest, AUniformImageHasOneEntry) {
  Select({{kGreen, kGreen, kGreen, kGreen, kGreen, kGreen, kGreen}, {kGreen, kGreen, kGreen, kGreen, kGreen, kGreen, kGreen}});
  ColorHistogram histogram;
  doc.BuildHistogram(histogram, services);
  // Seven pixels take 21 bytes, padded to 24: padding counted as a pixel would show up as a
  // second, black entry.
  EXPECT_EQ(histogram.entries(), (std::vector<ColorHistogram::Entry>{{MakePixelColor(0, 128, 0), 14}}));
}

TEST_F(ColorCountingTest, ANewDocumentShowsProgressAndAddsNothing) {
  ColorHistogram histogram;
  doc.BuildHistogram(histogram, services);
  EXPECT_TRUE(histogram.empty());
  // The text appears even without an image; the two spaces enclose an empty path.
  EXPECT_EQ(services.statusTexts, std::vector<std::string>{"Spotwise: analyzing  ..."});
}

TEST(FormatNumberTest, WritesPlainDecimal) {
  const struct {
    // INT32_MIN has no positive counterpart in 32 bits, so a formatter that negated first would
    // overflow.
    std::int32_t value;
    const char* text;
  } cases[] = {{0, "0"}, {-5, "-5"}, {14350, "14350"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}};
  for (const auto& c : cases) EXPECT_EQ(CPeltraDoc::FormatNumber(c.value), c.text);
}

}  // namespace
}  // namespace spotwise
