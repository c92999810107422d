// The Colours panel's rows without a window: their order by every key, and
// the text they are copied and saved as.

#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <random>

#include "analysis/report/color_report.h"
#include "ui/color_row_order.h"
#include "ui/color_rows_text.h"
#include "ui/color_table_model.h"

namespace spotwise::testing {

namespace {

// Entries ascending by colour, as a tally gives them, with many equal keys.
std::vector<ColorHistogram::Entry> SomeEntries(std::size_t n, int maxCount) {
  // The fixed seed gives the same entries in each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<PixelColor> colors(n);
  for (auto& c : colors) c = random() & 0xffffff;
  std::sort(colors.begin(), colors.end());
  // Equal draws collapse into one entry, so the result can hold fewer than n; the tests take sizes
  // from the vector, not from n.
  colors.erase(std::unique(colors.begin(), colors.end()), colors.end());
  std::vector<ColorHistogram::Entry> entries;
  for (const PixelColor c : colors) entries.push_back({c, static_cast<std::int32_t>(1 + random() % maxCount)});
  return entries;
}

// Builds rows as the panel holds them: order maps a row to its entry and rowOf maps the entry back
// to its row. The pixel total is taken as given, not summed from the counts.
ColorTableModel::Rows RowsOf(std::vector<ColorHistogram::Entry> entries, std::int64_t pixels, RowKey key, bool ascending) {
  auto table = std::make_shared<ColorTableModel::Table>();
  table->entries = std::move(entries);
  table->pixels = pixels;
  const std::atomic<bool> never{false};
  ColorTableModel::Rows rows;
  // A cancelled sort gives no order to dereference; this flag stays false, so there is one.
  rows.order = std::make_shared<const std::vector<std::int32_t>>(*SortedRowOrder(table->entries, key, ascending, never));
  rows.rowOf = std::make_shared<const std::vector<std::int32_t>>(RowsOfEntries(*rows.order));
  rows.table = table;
  return rows;
}

}  // namespace

class ColorRowsTest : public QObject {
  Q_OBJECT

 private slots:
  void rowsSortByEveryKeyAsAStableSortDoes_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<int>("maxCount");
    // Five keys in both directions make ten cases. maxCount matters just for key 4, where counts
    // up to 5'000'000 spread over three bytes.
    for (const int key : {0, 1, 2, 3, 4})
      for (const bool ascending : {true, false})
        QTest::addRow("key %d %s", key, ascending ? "up" : "down") << key << ascending << (key == 4 ? 5'000'000 : 9);
    QTest::newRow("counts that share their high digits") << 4 << false << 3;
  }

  void rowsSortByEveryKeyAsAStableSortDoes() {
    QFETCH(int, key);
    QFETCH(bool, ascending);
    QFETCH(int, maxCount);
    const std::vector<ColorHistogram::Entry> entries = SomeEntries(50'000, maxCount);
    // Red is the low byte: 0x030201 gives 1 for key 1, 2 for key 2 and 3 for key 3. Key 0 gives 0
    // for all entries, so the stable sort leaves them ascending by colour.
    const auto keyOf = [key](const ColorHistogram::Entry& e) -> std::int64_t {
      switch (key) {
        case 1: return e.color & 0xff;
        case 2: return e.color >> 8 & 0xff;
        case 3: return e.color >> 16 & 0xff;
        case 4: return e.count;
        default: return 0;
      }
    };
    // The reference: by key, equal keys in colour order, the whole order
    // turned round for descending.
    std::vector<std::int32_t> expected(entries.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](std::int32_t a, std::int32_t b) {
      return keyOf(entries[static_cast<std::size_t>(a)]) < keyOf(entries[static_cast<std::size_t>(b)]);
    });
    // Ties turn round as well: entries 4 and 9 with equal keys stand as 4, 9 ascending and as 9, 4
    // descending.
    if (!ascending) std::reverse(expected.begin(), expected.end());
    const std::atomic<bool> never{false};
    // The cast holds only while RowKey's values keep the numbers that keyOf switches on.
    const auto order = SortedRowOrder(entries, static_cast<RowKey>(key), ascending, never);
    QVERIFY(order);
    QVERIFY(*order == expected);
    const std::vector<std::int32_t> rows = RowsOfEntries(*order);
    // RowsOfEntries has to be the inverse: an order of {2, 0, 1} gives rows {1, 2, 0}, since entry
    // 0 stands in row 1.
    for (std::size_t row = 0; row < order->size(); ++row) QCOMPARE(rows[static_cast<std::size_t>((*order)[row])], static_cast<std::int32_t>(row));
  }

  void rowsSortByObjectsOnceCounted() {
    const std::vector<ColorHistogram::Entry> entries = SomeEntries(1000, 50);
    std::vector<std::int64_t> objects(entries.size());
    // 7919 leaves 2 when divided by 13, so the values run 0, 2, 4 up to 12, then 1, 3 and so on:
    // 13 values over about 1000 entries, with ties throughout.
    for (std::size_t i = 0; i < objects.size(); ++i) objects[i] = static_cast<std::int64_t>((i * 7919) % 13);
    const std::atomic<bool> never{false};
    const auto order = SortedRowOrder(entries, RowKey::kObjects, false, never, &objects);
    QVERIFY(order && order->size() == entries.size());
    for (std::size_t row = 1; row < order->size(); ++row) {
      const auto a = static_cast<std::size_t>((*order)[row - 1]), b = static_cast<std::size_t>((*order)[row]);
      QVERIFY(objects[a] > objects[b] || (objects[a] == objects[b] && a > b));
    }
    // Not counted yet: the report's order.
    const auto unsorted = SortedRowOrder(entries, RowKey::kObjects, true, never, nullptr);
    for (std::size_t row = 0; row < unsorted->size(); ++row) QCOMPARE((*unsorted)[row], static_cast<std::int32_t>(row));
  }

  void aCancelledSortGivesNothing() {
    const std::atomic<bool> cancelled{true};
    QVERIFY(!SortedRowOrder(SomeEntries(1000, 50), RowKey::kCount, false, cancelled));
    const std::atomic<bool> never{false};
    // An empty table still gives an order, one without rows, which can be told from the missing
    // order of a cancelled sort.
    QVERIFY(SortedRowOrder({}, RowKey::kRed, true, never)->empty());
  }

  void spansOfSelectedRowsAreMergedInTheOrderShown() {
    QCOMPARE(RowsToWrite({}, 0).size(), std::size_t{0});
    const std::vector<RowSpan> all = RowsToWrite({}, 10);
    QVERIFY(all.size() == 1 && all[0].first == 0 && all[0].last == 9);
    // Sorted by start, 0-2 and 2-3 overlap while 4 and 5 follow on directly, so they join into
    // 0-5. Row 6 is in no span, so 7-8 stays apart, and 12-20 lies beyond the 10 rows and drops
    // out.
    const std::vector<RowSpan> merged = RowsToWrite({{7, 8}, {0, 2}, {2, 3}, {5, 5}, {4, 4}, {12, 20}}, 10);
    QCOMPARE(merged.size(), std::size_t{2});
    QVERIFY(merged[0].first == 0 && merged[0].last == 5 && merged[1].first == 7 && merged[1].last == 8);
    QCOMPARE(RowsIn(merged), std::int64_t{8});
  }

  void copiedLinesAreTheReportsWritersLines() {
    const ColorTableModel::Rows rows = RowsOf(SomeEntries(200'000, 1000), 1'000'000'000, RowKey::kCount, false);
    std::string text;
    const std::atomic<bool> never{false};
    std::atomic<std::int64_t> done{0};
    // Both ends are inclusive: 69'998 rows and 2 more make 70'000. Row 150'001 exists because
    // 200'000 draws from 16.7 million colours lose only about 1200 to duplicates.
    const std::vector<RowSpan> spans = {{3, 70'000}, {150'000, 150'001}};
    QVERIFY(ReportLinesOfRows(rows, spans, text, never, done));
    QCOMPARE(done.load(), RowsIn(spans));
    std::string expected;
    for (const RowSpan& span : spans)
      for (int row = span.first; row <= span.last; ++row) {
        // A histogram of a single entry makes the report's writer give that row's line alone, in
        // the order of the rows shown.
        ColorHistogram one;
        one.AssignSorted({rows.At(row)});
        expected += ColorReport::SectionLines(one);
      }
    QVERIFY(text == expected);
    const std::atomic<bool> cancelled{true};
    std::string none;
    QVERIFY(!ReportLinesOfRows(rows, spans, none, cancelled, done));
  }

  void theCsvHasTheClassTablesColumns() {
    // The counts add up to the 12'000'000 pixels given, so 3 pixels are the fraction 2.5e-07. The
    // path holds a comma and quotes, which force quoting and doubled quotes.
    const ColorTableModel::Rows rows =
        RowsOf({{MakePixelColor(1, 2, 3), 1}, {MakePixelColor(255, 0, 16), 3}, {MakePixelColor(0, 0, 255), 12'000'000 - 4}},
               12'000'000, RowKey::kColor, true);
    std::string text;
    const std::atomic<bool> never{false};
    std::atomic<std::int64_t> done{0};
    QVERIFY(CsvOfRows(rows, RowsToWrite({}, rows.Count()), "/scans/a, \"b\".bmp", text, never, done));
    // Rows in the order shown (the report's: blue, then green, then red);
    // the fraction in the shortest digits that read back as the same number.
    const std::string expected =
        "image,class,red,green,blue,pixels,fraction\r\n"
        "\"/scans/a, \"\"b\"\".bmp\",#010203,1,2,3,1,8.333333333333334e-08\r\n"
        "\"/scans/a, \"\"b\"\".bmp\",#ff0010,255,0,16,3,2.5e-07\r\n"
        "\"/scans/a, \"\"b\"\".bmp\",#0000ff,0,0,255,11999996,0.9999996666666666\r\n";
    QCOMPARE(QString::fromStdString(text), QString::fromStdString(expected));
    QCOMPARE(CsvField("plain.bmp"), std::string("plain.bmp"));
    QCOMPARE(CsvField("two\nlines"), std::string("\"two\nlines\""));
  }
};

}  // namespace spotwise::testing

QTEST_MAIN(spotwise::testing::ColorRowsTest)
#include "color_rows_test.moc"
