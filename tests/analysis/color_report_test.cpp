// The report's text as ColorReport builds it from histograms: the table is
// the same bytes however many threads format it and however it is cut.

#include "analysis/report/color_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace spotwise {
namespace {

struct Column {
  std::string path;
  ColorHistogram histogram;
};

// Columns that share some colours and not others, with colours at both ends
// of the range (black, white) and counts of every width.
std::vector<Column> Columns() {
  std::vector<Column> columns = {{"/b.bmp", {}}, {"/a.bmp", {}}, {"/c.bmp", {}}, {"/empty.bmp", {}}};
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 700; ++i) columns[0].histogram.Add(next() & 0xffffff, static_cast<std::int32_t>(next() >> 2) | 1);
  for (int i = 0; i < 300; ++i) columns[1].histogram.Add(next() & 0xffffff, static_cast<std::int32_t>(next() % 1000) + 1);
  // Every tenth colour of the largest column again, so rows hold several
  // counts, and its neighbours, so a range cut one colour off shows.
  for (std::size_t i = 0; i < columns[0].histogram.size(); i += 10) {
    const PixelColor color = columns[0].histogram.entries()[i].color;
    if (color == 0 || color == 0xffffff) continue;
    columns[1].histogram.Add(color, 7);
    columns[1].histogram.Add(color - 1, 8);
    columns[1].histogram.Add(color + 1, 9);
  }
  columns[2].histogram.Add(MakePixelColor(0, 0, 0), 1);
  columns[2].histogram.Add(MakePixelColor(255, 255, 255), 2147483647);
  return columns;
}

struct Report {
  std::string text;
  std::size_t pieces = 0;  // how many times the sink was called
};

Report Write(const std::vector<Column>& columns, int threads, const ReportThresholds& thresholds) {
  Report out;
  ColorReport report(
      [&out](std::string_view piece) {
        out.text += piece;
        ++out.pieces;
      },
      threads, thresholds);
  for (const Column& column : columns) report.AddImage(column.path, column.histogram);
  report.Finish();
  return out;
}

TEST(ColorReportTest, TheTableIsTheSameOnAnyNumberOfThreads) {
  const std::vector<Column> columns = Columns();
  const Report expected = Write(columns, 1, {});
  ASSERT_NE(expected.text.find("0+0+0\t0\t0\t1\t\r\n"), std::string::npos);
  ASSERT_NE(expected.text.find("255+255+255\t0\t0\t2147483647\t\r\n"), std::string::npos);
  // Parts of one row each, of a few rows (more parts than threads, so they
  // come in batches), of a fifth of the table (just enough for two threads).
  for (std::size_t partText : {1, 300, 2000}) {
    for (int threads : {1, 2, 4}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, parts of " + std::to_string(partText) + " bytes");
      ReportThresholds thresholds;
      thresholds.tablePartText = partText;
      thresholds.linesPerThread = partText / 10 + 1;
      const Report got = Write(columns, threads, thresholds);
      EXPECT_TRUE(got.text == expected.text);  // not printed: 40 KB
      if (threads > 1) {
        EXPECT_GT(got.pieces, expected.pieces) << "the table was not split";
      }
    }
  }
}

// One column needs no merge: its rows are its own entries, on any thread count.
TEST(ColorReportTest, OneColumnIsTheSameOnAnyNumberOfThreads) {
  std::vector<Column> columns = Columns();
  columns.resize(1);
  const Report expected = Write(columns, 1, {});
  ReportThresholds thresholds;
  thresholds.tablePartText = 1;
  thresholds.linesPerThread = 1;
  const Report split = Write(columns, 4, thresholds);
  EXPECT_TRUE(split.text == expected.text);
  EXPECT_GT(split.pieces, expected.pieces + 100) << "the section and the table were not split";
  EXPECT_NE(expected.text.find("Color/Filename\t/b.bmp\t\r\n"), std::string::npos);
}

// Many images that share no colour: every row holds one count and many
// zeros, so the table is far larger than its cells suggest. Its parts must
// still be about the size asked for, or the threads hold the table whole.
TEST(ColorReportTest, PartsOfAWideTableStayNearTheirSize) {
  std::vector<Column> columns(200);
  std::uint32_t color = 1;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Appended, not "/" + to_string(...): g++ 12 warns (-Wrestrict) on the
    // inlined insert of operator+ with a literal first.
    columns[i].path.append("/").append(std::to_string(1000 + i)).append(".bmp");
    for (int k = 0; k < 50; ++k, color += 997) columns[i].histogram.Add(color & 0xffffff, 1);
  }
  constexpr std::size_t kPartText = 4096;
  ReportThresholds thresholds;
  thresholds.tablePartText = kPartText;
  std::vector<std::size_t> tablePieces;
  std::string text;
  bool inTable = false;
  ColorReport report(
      [&](std::string_view piece) {
        if (inTable) tablePieces.push_back(piece.size());
        inTable = inTable || piece.find("Color/Filename") != std::string_view::npos;
        text += piece;
      },
      4, thresholds);
  for (const Column& column : columns) report.AddImage(column.path, column.histogram);
  report.Finish();
  EXPECT_TRUE(text == Write(columns, 1, {}).text);
  ASSERT_GT(tablePieces.size(), 100u);  // 10,000 rows of about 400 bytes
  for (std::size_t size : tablePieces) ASSERT_LE(size, 4 * kPartText);
}

TEST(ColorReportTest, AnImageWithoutPixelsHasASectionButNoColumn) {
  std::string text;
  ColorReport report([&text](std::string_view piece) { text += piece; });
  ColorHistogram one;
  one.Add(MakePixelColor(1, 2, 3), 4);
  report.AddImage("/empty.bmp", ColorHistogram{});
  report.AddImage("/one.bmp", one);
  report.Finish();
  EXPECT_EQ(text,
            "Spotwise Report\r\nPer file:\r\n/empty.bmp\r\n/one.bmp\r\nRGB=1+2+3\t4\r\n\r\n"
            "Table All Files:\r\nColor/Filename\t/one.bmp\t\r\n1+2+3\t4\t\r\n");
}

}  // namespace
}  // namespace spotwise
