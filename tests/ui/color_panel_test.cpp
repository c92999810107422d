// The colour panel in a real frame on the offscreen platform: its rows are
// the report's counts, counted in slices, sorted, picked and copied.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "analysis/document/peltra_doc.h"
#include "analysis/objects/object_labeling.h"
#include "analysis/objects/object_summary.h"
#include "res/resource.h"
#include "scripted_hooks.h"
#include "ui/color_panel.h"
#include "ui/color_table_model.h"
#include "ui/main_frame.h"
#include "ui/peltra_app.h"
#include "ui/peltra_view.h"
#include "ui_test_support.h"

namespace spotwise::testing {

namespace {

// Drops generated bitmaps on a real window and compares the colour panel's rows with a histogram
// built by the document for the same image. Counting, sorting large tables and copying many rows
// go on while the event loop runs, so tests wait until the panel is no longer busy before they
// read rows. Large images and small ones take different ways through the panel, and tests choose
// the size to reach the one they mean. The remaining tests cover the clipboard, the CSV file, the
// link to the view's highlight and the remembered visibility.
class QuietStatus final : public DesktopServices {
 public:
  void ShowMessage(const std::string&) override {}
  void SetStatusText(const std::string&) override {}
  bool OpenWithDefaultProgram(const std::string&) override { return false; }
};

// Gives many colours with differing counts: red changes every 3 columns, green every 2 rows, and
// blue is the low five bits of x ^ y. The casts wrap at 256, so in a wide image the reds repeat: x
// = 1499 gives 499, stored as 243.
Rgb ManyColorsAt(int x, int y) {
  return Rgb{static_cast<std::uint8_t>(x / 3), static_cast<std::uint8_t>(y / 2), static_cast<std::uint8_t>((x ^ y) & 0x1f)};
}

}  // namespace

class ColorPanelTest : public QObject {
  Q_OBJECT

 private:
  // One folder serves all tests of this object, while the hooks and the application are made anew
  // for each. A test that reuses a name, such as many.bmp, writes the file again first.
  QTemporaryDir m_dir;
  std::unique_ptr<ScriptedHooks> m_hooks;
  std::unique_ptr<CPeltraApp> m_app;

  CPeltraDoc& Doc() { return m_app->Document(); }
  CMainFrame* Frame() { return m_app->MainFrame(); }
  ColorPanel* Panel() { return Frame()->Colors(); }

  // Takes a plain function pointer, so a lambda can be passed only if it captures nothing. y
  // counts from the top row.
  QString WriteBmp(const QString& name, int width, int height, Rgb (*colorAt)(int, int)) {
    std::vector<std::vector<Rgb>> rows(static_cast<std::size_t>(height), std::vector<Rgb>(static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) rows[y][x] = colorAt(x, y);
    const QString path = m_dir.filePath(name);
    if (!WriteFileBytes(Bytes(path), BuildBmp(Bmp24(rows)))) qFatal("cannot write %s", qPrintable(path));
    return path;
  }
  // A failed QVERIFY here returns from this helper only; the test is marked as failed but goes on.
  void Drop(const QString& path) { QVERIFY(DropUrls(Frame()->View(), {QUrl::fromLocalFile(path)})); }
  // The command is a toggle, so this is for a panel that is still hidden; on a visible one it
  // would hide it.
  void ShowPanel() {
    Frame()->FindCommand(ID_VIEW_COLOR_PANEL)->trigger();
    QVERIFY(Panel()->isVisible());
  }
  // Reads the rows in the order shown, so after a sort the result differs from ReportHistogram()
  // in order though not in content.
  std::vector<ColorHistogram::Entry> Rows() {
    std::vector<ColorHistogram::Entry> rows;
    for (int row = 0; row < Panel()->Model().rowCount(); ++row) rows.push_back(Panel()->Model().EntryAt(row));
    return rows;
  }
  // The order of the entries is the report's, which the panel shows until it is sorted.
  std::vector<ColorHistogram::Entry> ReportHistogram() {
    ColorHistogram histogram;
    QuietStatus status;
    Doc().BuildHistogram(histogram, status);
    return histogram.entries();
  }

 private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    UseEmptyTestSettings();
  }

  void init() {
    m_hooks = std::make_unique<ScriptedHooks>();
    m_app = std::make_unique<CPeltraApp>(*m_hooks);
    QVERIFY(m_app->InitInstance(std::nullopt));
    Frame()->resize(900, 600);
    QVERIFY(QTest::qWaitForWindowExposed(Frame()));
  }

  // The panel's visibility is kept in the settings, so a test that showed it would make it start
  // visible in the next one. They are emptied after the application is gone, so that anything it
  // stores while closing is dropped too.
  void cleanup() {
    m_app.reset();
    m_hooks.reset();
    UseEmptyTestSettings();
  }

  // 97 x 61 is 5,917 pixels and 1500 x 1420 is 2,130,000, meant to fall on either side of the
  // limit at which the panel changes its way of counting.
  void rowsAreTheReportsCounts_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("small: sorted in one step") << 97 << 61;
    QTest::newRow("large: counted row by row in slices") << 1500 << 1420;
  }

  void rowsAreTheReportsCounts() {
    QFETCH(int, width);
    QFETCH(int, height);
    QVERIFY(Panel()->isHidden());  // hidden until asked for
    Drop(WriteBmp(QStringLiteral("many.bmp"), width, height, ManyColorsAt));
    QVERIFY(!Panel()->Counting());  // nothing is counted for a hidden panel
    // Set before the panel is shown, because showing it starts the count.
    Panel()->SetSliceSize(200'000);
    ShowPanel();
    // The small image is left out here: its count may be over before the test could see it
    // running.
    if (std::int64_t{width} * height >= kTallyTableMinPixels) {
      // Not all at once: the window answers between slices.
      QTRY_VERIFY(Panel()->Counting());
    }
    // The panel is also idle before a count has begun, so waiting for that alone could end at once
    // with an empty table; the row count rules this out.
    QTRY_VERIFY_WITH_TIMEOUT(!Panel()->Busy() && Panel()->Model().rowCount() > 0, 20000);
    QVERIFY(Rows() == ReportHistogram());
    QVERIFY(Panel()->Model().InReportOrder());

    // Sorted by count, largest first; equal counts in the report's order
    // turned round with the rest. Many rows are sorted off the interface thread: until then the old
    // order stays.
    Panel()->Table()->sortByColumn(ColorTableModel::kCount, Qt::DescendingOrder);
    // Derived from the rows actually there, so both data rows go through the same checks: a short
    // table must be sorted already, a long one still be preparing.
    const bool many = static_cast<std::size_t>(Panel()->Model().rowCount()) > ColorTableModel::kRowsSortedAtOnce;
    QCOMPARE(Panel()->Model().Preparing(), many);
    if (many) QVERIFY(Rows() == ReportHistogram());
    QTRY_VERIFY_WITH_TIMEOUT(!Panel()->Busy(), 20000);
    const std::vector<ColorHistogram::Entry> byCount = Rows();
    // The descending order is the ascending one turned round completely, ties included: of two
    // colours with equal counts, 0x000103 comes before 0x000102.
    for (std::size_t i = 1; i < byCount.size(); ++i)
      if (byCount[i - 1].count == byCount[i].count) QVERIFY(byCount[i - 1].color > byCount[i].color);
    for (std::size_t i = 1; i < byCount.size(); ++i) QVERIFY(byCount[i - 1].count >= byCount[i].count);
    // The counts must add up to the pixels of the image, 5,917 for the small one, so the sort has
    // neither lost nor doubled a row.
    std::int64_t pixels = 0;
    for (const auto& entry : byCount) pixels += entry.count;
    QCOMPARE(pixels, std::int64_t{width} * height);
  }

  void copiesTheReportsLinesAndPickingMarksTheColour() {
    const QString path = WriteBmp(QStringLiteral("copy.bmp"), 40, 30, ManyColorsAt);
    Drop(path);
    ShowPanel();
    QTRY_VERIFY(!Panel()->Counting() && Panel()->Model().rowCount() > 0);

    // The report's section of this image, line for line.
    const QString report = m_dir.filePath(QStringLiteral("report.txt"));
    QVERIFY(Doc().WriteReport(Bytes(report)));
    const std::vector<std::uint8_t> bytes = ReadFileBytes(Bytes(report));
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // The section begins after the line with the image's path, whose line end accounts for the 2.
    // It ends at the blank line, and there the 2 keeps the line end of the last colour in the
    // section.
    const qsizetype begin = text.indexOf(path + QStringLiteral("\r\n")) + path.size() + 2;
    const qsizetype end = text.indexOf(QStringLiteral("\r\n\r\n"), begin) + 2;
    const QString section = text.mid(begin, end - begin);
    // If the path were not found, indexOf would give -1 and the section would start at an
    // arbitrary place; this check catches that before the comparison.
    QVERIFY(section.startsWith(QStringLiteral("RGB=")));
    Panel()->CopyToClipboard();
    // No row is selected, so the whole table is copied.
    QCOMPARE(QGuiApplication::clipboard()->text(), section);
    // The report selected the image anew; the panel counts it again once the
    // view has seen that.
    Frame()->View()->NoticeDocument();
    QTRY_VERIFY(!Panel()->Counting() && Panel()->Model().rowCount() > 0);

    // Selected rows only, in the order shown.
    QTableView* table = Panel()->Table();
    table->sortByColumn(ColorTableModel::kCount, Qt::DescendingOrder);
    table->selectRow(0);
    // Adds row 2 and leaves row 1 out, so the copy has to skip a row. The Rows flag widens the
    // single cell to its row.
    table->selectionModel()->select(table->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // A colour holds red in its lowest byte, then green, then blue, and the shift binds tighter
    // than the mask: 0x030201 is written as RGB=1+2+3.
    const auto line = [&](int row) {
      const ColorHistogram::Entry e = Panel()->Model().EntryAt(row);
      return QStringLiteral("RGB=%1+%2+%3\t%4\r\n").arg(e.color & 0xff).arg(e.color >> 8 & 0xff).arg(e.color >> 16 & 0xff).arg(e.count);
    };
    QCOMPARE(Panel()->ReportLines(), line(0) + line(2));
    QVERIFY(section.contains(line(0)) && section.contains(line(2)));

    // Picking a row marks its colour, as a double-click with the mark on does.
    table->setCurrentIndex(table->model()->index(3, 1));
    QCOMPARE(Frame()->View()->HighlightedColor(), std::optional<PixelColor>(Panel()->Model().EntryAt(3).color));
    // The next count ends that mark, the highlight being off.
    SendMouse(Frame()->View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(2, 2));
    QVERIFY(!Frame()->View()->HighlightedColor());
    // With it on, the counted colour's row becomes the current one.
    Frame()->FindCommand(ID_VIEW_HIGHLIGHT_COUNTED)->trigger();
    SendMouse(Frame()->View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(2, 2));
    // The point (2, 2) of the view lies on the image pixel (2, 2), which is red 0, green 1, blue
    // 0.
    const Rgb clicked = ManyColorsAt(2, 2);
    // The table is sorted by count at this point, so the colour is looked up through the current
    // row instead of a fixed row number.
    QCOMPARE(Panel()->Model().EntryAt(table->currentIndex().row()).color, MakePixelColor(clicked.r, clicked.g, clicked.b));
  }

  void columnsSortFromTheKeysAndTheFirstClickOnCountListsTheMostCommonFirst() {
    Drop(WriteBmp(QStringLiteral("keys.bmp"), 40, 30, ManyColorsAt));
    ShowPanel();
    QTRY_VERIFY(!Panel()->Counting() && Panel()->Model().rowCount() > 0);
    QTableView* table = Panel()->Table();
    QHeaderView* header = table->horizontalHeader();
    const auto sortedBy = [&](int column, Qt::SortOrder order) {
      return header->sortIndicatorSection() == column && header->sortIndicatorOrder() == order;
    };
    // Equal neighbours pass in both directions. A table with one single count would therefore
    // satisfy either, so the first and last rows must differ as well. The rows must not be empty,
    // which the wait above ensures.
    const auto countsDescend = [&](bool descending) {
      const std::vector<ColorHistogram::Entry> rows = Rows();
      for (std::size_t i = 1; i < rows.size(); ++i)
        if (descending ? rows[i - 1].count < rows[i].count : rows[i - 1].count > rows[i].count) return false;
      return rows.front().count != rows.back().count;
    };
    // The first click on Count: the most common colours first; the next
    // click the other way.
    const QPoint countTitle(header->sectionViewportPosition(ColorTableModel::kCount) + 5, header->height() / 2);
    // A header view receives its mouse events on its viewport, and countTitle is given in the
    // viewport's coordinates.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, countTitle);
    QVERIFY(sortedBy(ColorTableModel::kCount, Qt::DescendingOrder));
    QVERIFY(countsDescend(true));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, countTitle);
    QVERIFY(sortedBy(ColorTableModel::kCount, Qt::AscendingOrder));
    QVERIFY(countsDescend(false));

    // Ctrl and a column's number do the same from the keyboard.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_2, Qt::ControlModifier);
    // Red starts with the smallest value, unlike Count and Share, which start with the largest;
    // pressing the same key again turns the order round.
    QVERIFY(sortedBy(ColorTableModel::kRed, Qt::AscendingOrder));
    QTest::keyClick(table, Qt::Key_2, Qt::ControlModifier);
    QVERIFY(sortedBy(ColorTableModel::kRed, Qt::DescendingOrder));
    // Qt numbers the digit keys in sequence, so a column's index added to Key_1 gives its key.
    QTest::keyClick(table, static_cast<Qt::Key>(Qt::Key_1 + int{ColorTableModel::kShare}), Qt::ControlModifier);
    QVERIFY(sortedBy(ColorTableModel::kShare, Qt::DescendingOrder));
    // A share is the count divided by the same number of pixels in every row, so the check for
    // counts serves here too.
    QVERIFY(countsDescend(true));
    QTest::keyClick(table, Qt::Key_1, Qt::ControlModifier);
    // Sorting by the first column is the way back to the report's order.
    QVERIFY(Panel()->Model().InReportOrder());
    QVERIFY(Rows() == ReportHistogram());
    // Every one is in the panel's menu, with its key.
    QStringList sortItems;
    // The table has other actions too, such as the one for saving as CSV, which the prefix leaves
    // out.
    for (const QAction* action : table->actions())
      if (action->text().startsWith(QStringLiteral("Sort by "))) sortItems.append(action->text() + QLatin1Char(' ') + action->shortcut().toString());
    QCOMPARE(sortItems.size(), ColorTableModel::kColumns);
    // The sort actions stand in column order, which is why a column number can index them.
    QCOMPARE(sortItems.at(ColorTableModel::kCount), QStringLiteral("Sort by Count Ctrl+%1").arg(ColorTableModel::kCount + 1));
  }

  void manyRowsAreCopiedInTheBackgroundWithProgressAndCancel() {
    Drop(WriteBmp(QStringLiteral("many.bmp"), 1500, 1420, ManyColorsAt));
    ShowPanel();
    QTRY_VERIFY_WITH_TIMEOUT(!Panel()->Busy() && Panel()->Model().rowCount() > 0, 20000);
    const int rows = Panel()->Model().rowCount();
    // The rest depends on this: a shorter table would be written at once, without a dialog to
    // cancel.
    QVERIFY(rows > ColorPanel::kRowsWrittenAtOnce);
    // A large image's objects are labelled off the interface thread, on a
    // copy of its pixels: the same objects as the labelling's own.
    const std::vector<ObjectSummary> objects = SummarizeObjects(LabelObjects(Doc().PixelsFromTop()));
    // Looks at a sample of the rows only. The expected number is found by colour, because a row's
    // position says nothing about the place in the summary.
    for (int row = 0; row < rows; row += 997)
      QCOMPARE(Panel()->Model().ObjectsAt(row), SummaryOf(objects, Panel()->Model().EntryAt(row).color).objects);
    // Built directly on this thread, as the reference for the text written in the background.
    // Nothing is selected, so it has one line for each row.
    const QString expected = Panel()->ReportLines();
    QCOMPARE(expected.count(QLatin1Char('\n')), rows);

    // Cancel: the clipboard keeps what it had.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Panel()->CopyToClipboard();
    // Checked straight after the call, before the event loop has run again.
    QVERIFY(Panel()->Busy());
    QVERIFY(Panel()->WritingDialog() && Panel()->WritingDialog()->isVisible());
    QPushButton* cancel = Panel()->WritingDialog()->findChild<QPushButton*>();
    QVERIFY(cancel && cancel->text() == QStringLiteral("Cancel"));
    cancel->click();
    QVERIFY(!Panel()->Busy() && !Panel()->WritingDialog());
    // Gives a cancelled copy time to deliver its text after all, if it still could; the clipboard
    // must be unchanged afterwards.
    QTest::qWait(200);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    // Left alone, the copy ends with every line on the clipboard, the
    // window answering meanwhile.
    QSignalSpy ended(Panel(), &ColorPanel::writingEnded);
    Panel()->CopyToClipboard();
    QVERIFY(Panel()->WritingDialog());
    QTest::keyClick(Panel()->WritingDialog(), Qt::Key_Escape);  // Escape cancels too
    QVERIFY(!Panel()->Busy());
    Panel()->CopyToClipboard();
    // One signal comes from the copy ended with Escape and one from the copy that finished. The
    // spy was made after the first cancel, which is therefore not counted.
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 2, 20000);
    QVERIFY(!Panel()->WritingDialog());
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
  }

  void saveAsCsvWritesTheSelectedRowsAsATable() {
#if defined(_WIN32)
    // A double quote cannot be in a Windows file name; the comma still needs the quotes.
    const QString image = WriteBmp(QStringLiteral("csv, quoted.bmp"), 40, 30, ManyColorsAt);
#else
    // The comma makes quotes around the field necessary, and the quotes inside the name must each
    // be doubled.
    const QString image = WriteBmp(QStringLiteral("csv, \"quoted\".bmp"), 40, 30, ManyColorsAt);
#endif
    Drop(image);
    ShowPanel();
    QTRY_VERIFY(!Panel()->Busy() && Panel()->Model().rowCount() > 0);
    QTableView* table = Panel()->Table();
    table->sortByColumn(ColorTableModel::kCount, Qt::DescendingOrder);
    table->selectRow(1);
    table->selectionModel()->select(table->model()->index(4, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString csv = m_dir.filePath(QStringLiteral("table.csv"));
    m_hooks->csvPath = csv;
    bool found = false;
    // Goes through the menu's own action rather than calling SaveAsCsv(), so the link between them
    // is tested; found tells a missing entry from a failed save.
    for (QAction* action : table->actions())
      if (action->text() == QStringLiteral("Save &As CSV...")) action->trigger(), found = true;
    QVERIFY(found);
    QCOMPARE(m_hooks->csvDialogs, 1);
    const std::vector<std::uint8_t> bytes = ReadFileBytes(Bytes(csv));
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QString quoted = image;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    // Builds a line up to the comma before the fraction, which is compared as a number below. The
    // class is the colour in hex with two digits for each part: red 0, green 1, blue 0 gives
    // #000100.
    const auto row = [&](int r) {
      const ColorHistogram::Entry e = Panel()->Model().EntryAt(r);
      const int red = e.color & 0xff, green = e.color >> 8 & 0xff, blue = e.color >> 16 & 0xff;
      return QStringLiteral("\"%1\",#%2%3%4,%5,%6,%7,%8,")
          .arg(quoted)
          .arg(red, 2, 16, QLatin1Char('0'))
          .arg(green, 2, 16, QLatin1Char('0'))
          .arg(blue, 2, 16, QLatin1Char('0'))
          .arg(red)
          .arg(green)
          .arg(blue)
          .arg(e.count);
    };
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Splitting after the final line end leaves an empty fourth element.
    QCOMPARE(lines.size(), 4);  // the header, two rows, nothing after the last line end
    QCOMPARE(lines[0], QStringLiteral("image,class,red,green,blue,pixels,fraction"));
    QVERIFY2(lines[1].startsWith(row(1)), qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith(row(4)), qPrintable(lines[2]));
    // The fraction is of all 40 x 30 = 1200 pixels, not of the selected rows. Taking the last
    // field from the right avoids the comma in the file name.
    QCOMPARE(lines[1].section(QLatin1Char(','), -1).toDouble(), Panel()->Model().EntryAt(1).count / 1200.0);
    QVERIFY(lines[3].isEmpty());

    // A folder that cannot be written: a box says so; nothing else changes.
    m_hooks->csvPath = m_dir.filePath(QStringLiteral("no-such-folder/table.csv"));
    Panel()->SaveAsCsv();
    QCOMPARE(m_hooks->messages.size(), 1);
    QVERIFY(m_hooks->messages[0].startsWith(QStringLiteral("The table could not be written to ")));
    // Cancelled in the dialog: nothing is written.
    m_hooks->csvPath.reset();
    Panel()->SaveAsCsv();
    // The menu action, the failed save and the cancelled one each opened the dialog once.
    QCOMPARE(m_hooks->csvDialogs, 3);
    // Still the one message from the failed save; cancelling tells nothing.
    QCOMPARE(m_hooks->messages.size(), 1);
  }

  // One pixel of 12,000,000 is about 0.000008 %, which three decimals would show as zero, so a
  // bound is shown instead. One of 100,000 is exactly 0.001 % and is shown as it is. An image
  // without pixels has no share, so the text is empty.
  void aShareTooSmallForThreeDecimalsStillShows_data() {
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("pixels");
    QTest::addColumn<QString>("text");
    QTest::newRow("one pixel of 12 MP") << qint64{1} << qint64{12'000'000} << QStringLiteral("<0.001 %");
    QTest::newRow("one pixel of 100,000") << qint64{1} << qint64{100'000} << QStringLiteral("0.001 %");
    QTest::newRow("half") << qint64{5} << qint64{10} << QStringLiteral("50.000 %");
    QTest::newRow("all") << qint64{7} << qint64{7} << QStringLiteral("100.000 %");
    QTest::newRow("no pixels") << qint64{0} << qint64{0} << QString();
  }

  void aShareTooSmallForThreeDecimalsStillShows() {
    QFETCH(qint64, count);
    QFETCH(qint64, pixels);
    QFETCH(QString, text);
    QCOMPARE(ColorTableModel::ShareText(count, pixels), text);
  }

  void anotherImageStartsTheCountAgain() {
    Drop(WriteBmp(QStringLiteral("big.bmp"), 1500, 1420, ManyColorsAt));
    // Small slices keep the big image's count going long enough for the second image to arrive in
    // the middle of it.
    Panel()->SetSliceSize(100'000);
    ShowPanel();
    QTRY_VERIFY(Panel()->Counting());
    QTest::qWait(5);  // a few slices into the big image
    // The colour depends on x alone, so five columns give five colours of 4 pixels each.
    Drop(WriteBmp(QStringLiteral("a-small.bmp"), 5, 4, [](int x, int) { return Rgb{static_cast<std::uint8_t>(x), 1, 2}; }));
    QTRY_VERIFY_WITH_TIMEOUT(!Panel()->Busy() && Panel()->Model().rowCount() > 0, 20000);
    QVERIFY(Rows() == ReportHistogram());
    // Any rows left from the interrupted count would make the table longer than this.
    QCOMPARE(Panel()->Model().rowCount(), 5);
  }

  void aPaletteImageReadAsEveryKindIsListedToo() {
    // Has to be set before the drop, which is when the file is read; without it the document
    // refuses 8-bit images.
    Doc().SetReadEveryBmpKind(true);
    const QString path = m_dir.filePath(QStringLiteral("grey.bmp"));
    QVERIFY(WriteFileBytes(Bytes(path), Bmp8(6, 5)));
    Drop(path);
    ShowPanel();
    QTRY_VERIFY(Panel()->Model().rowCount() > 0);
    QVERIFY(Rows() == ReportHistogram());
    // All 6 x 5 = 30 pixels of this image have one colour, so the first row holds them all.
    QCOMPARE(Panel()->Model().EntryAt(0).count, 30);
  }

  void panelChoiceIsRemembered() {
    ShowPanel();
    // The old application goes first, since it still refers to the hooks that the next line
    // replaces.
    m_app.reset();
    m_hooks = std::make_unique<ScriptedHooks>();
    m_app = std::make_unique<CPeltraApp>(*m_hooks);
    QVERIFY(m_app->InitInstance(std::nullopt));
    QVERIFY(QTest::qWaitForWindowExposed(Frame()));
    QVERIFY(Panel()->isVisible());
    QVERIFY(Frame()->FindCommand(ID_VIEW_COLOR_PANEL)->isChecked());
    // Closed with its own button: unchecked, and hidden next time.
    Panel()->close();
    // Closing the panel from its own side must also update the menu command, or the next trigger
    // would go the wrong way.
    QVERIFY(!Frame()->FindCommand(ID_VIEW_COLOR_PANEL)->isChecked());
    m_app.reset();
    m_app = std::make_unique<CPeltraApp>(*m_hooks);
    QVERIFY(m_app->InitInstance(std::nullopt));
    QVERIFY(Panel()->isHidden());
  }
};

}  // namespace spotwise::testing

// Makes main() for this test program; a QApplication is created there before the test object, as
// widgets need one.
QTEST_MAIN(spotwise::testing::ColorPanelTest)
#include "color_panel_test.moc"
