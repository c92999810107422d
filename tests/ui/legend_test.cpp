// A legend in the window: loading and clearing it, the Colours panel by
// class, the mark of the pixels of no class, File > Export Table against
// spotwise-cli table, and a 16-bit label image listed and marked by value.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <set>
#include <utility>

#include "analysis/document/peltra_doc.h"
#include "res/resource.h"
#include "scripted_hooks.h"
#include "ui/background_report.h"
#include "ui/color_panel.h"
#include "ui/color_table_model.h"
#include "ui/legend_actions.h"
#include "ui/main_frame.h"
#include "ui/peltra_app.h"
#include "ui/peltra_view.h"
#include "ui/report_progress_dialog.h"
#include "ui_test_support.h"
#include "window_fixture.h"

namespace spotwise::testing {

namespace {

constexpr Rgb kBubble{255, 0, 0};
constexpr Rgb kMatrix{0, 0, 255};
constexpr Rgb kFringe{200, 0, 50};  // an anti-aliased brush's edge: in no class
// The first line is a header and makes no class. The class pore has a colour that the mask lacks,
// so it tests a class of 0 pixels.
constexpr const char* kLegend = "name,red,green,blue\nbubble,255,0,0\nmatrix,0,0,255\npore,0,255,0\n";

// 8 x 5: matrix, a red bubble of 6 pixels and a fringe of 3 at its edge.
Rgb MaskAt(int x, int y) {
  // Two rows of three make the bubble's 6 pixels and one row of three the fringe's 3; of the 40
  // pixels 31 are left for the matrix. The counts and shares expected below rest on these numbers.
  if (y >= 1 && y <= 2 && x >= 2 && x <= 4) return kBubble;
  if (y == 3 && x >= 2 && x <= 4) return kFringe;
  return kMatrix;
}

bool Same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// A 16-bit grey label image: 0 (background), 300 on 4 pixels of row 1,
// 65535 at (0, 2).
bool WriteLabels(const QString& path) {
  // Of the 15 pixels 10 stay 0. The value 300 does not fit in 8 bits, so a reader that cut the
  // samples down to bytes could not list it.
  QImage labels(5, 3, QImage::Format_Grayscale16);
  labels.fill(0);
  const auto set = [&labels](int x, int y, std::uint16_t value) {
    // scanLine gives bytes; the cast makes x step over whole 16-bit samples.
    reinterpret_cast<std::uint16_t*>(labels.scanLine(y))[x] = value;
  };
  for (int x = 1; x <= 4; ++x) set(x, 1, 300);
  set(0, 2, 65535);
  // No format is named, so Qt takes it from the path's suffix.
  return labels.save(path);
}

}  // namespace

// Drives the real main window with scripted answers in place of its dialogs. Each test gets new
// hooks and a new application from init, while the temporary folder is shared by all tests, so a
// file name used twice is written over.
class LegendTest : public QObject, protected WindowFixture {
  Q_OBJECT

 private:
  ColorPanel* Panel() { return Frame()->Colors(); }
  // Goes through the command's action as a menu click does, so a checkable command is switched
  // over by each call, not set.
  void Trigger(int id) { Frame()->FindCommand(id)->trigger(); }
  QString PathOf(const QString& name) { return m_dir.filePath(name); }

  // The file is closed as it goes out of scope, so the text is on disk before a test loads the
  // returned path.
  QString WriteText(const QString& name, const QByteArray& text) {
    const QString path = PathOf(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) qFatal("cannot write %s", qPrintable(path));
    return path;
  }
  QString WriteMask(const QString& name) {
    const QString path = PathOf(name);
    if (!WritePictureBmp(path, 8, 5, MaskAt)) qFatal("cannot write %s", qPrintable(path));
    return path;
  }
  // The path has to be set first: the command asks the hooks for it while it runs.
  void LoadLegend(const QString& path) {
    m_hooks->legendPath = path;
    Trigger(ID_LOAD_LEGEND);
  }
  // Stands for quitting and starting the program again. The old application is destroyed before
  // the new one is made, so the two never overlap. The hooks are kept, so messages and dialog
  // counts add up across restarts.
  void Restart() {
    m_app.reset();
    m_app = std::make_unique<CPeltraApp>(*m_hooks);
    QVERIFY(m_app->InitInstance(std::nullopt));
    Frame()->resize(900, 600);
    QVERIFY(QTest::qWaitForWindowExposed(Frame()));
  }
  void ShowPanelAndWait() {
    // The command toggles the panel, so it is triggered only when the panel is hidden.
    if (Panel()->isHidden()) Trigger(ID_VIEW_COLOR_PANEL);
    // The wait runs the event loop, which the panel needs to get its work done. Rows are asked for
    // too, since a panel that has not begun is not busy either.
    QTRY_VERIFY_WITH_TIMEOUT(!Panel()->Busy() && Panel()->Model().rowCount() > 0, 20000);
  }
  // Row by row: the first column's text, R, G, B, count.
  QStringList PanelRows() {
    QStringList rows;
    const ColorTableModel& model = Panel()->Model();
    for (int row = 0; row < model.rowCount(); ++row) {
      QStringList cells;
      // Empty cells stay in the join: a row without a colour shows four spaces between its name
      // and its count, as in "(unlisted)    3".
      for (int column : {ColorTableModel::kSwatch, ColorTableModel::kRed, ColorTableModel::kGreen, ColorTableModel::kBlue,
                         ColorTableModel::kCount})
        cells.append(model.data(model.index(row, column)).toString());
      rows.append(cells.join(QLatin1Char(' ')));
    }
    return rows;
  }
  // Reads raw bytes without translating line ends, so that \r\n can be compared on every platform.
  QByteArray FileText(const QString& path) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(Bytes(path));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  }
  // The image pixels (at actual size, at the origin) that a mark changed.
  std::set<std::pair<int, int>> Changed(const QImage& plain, const QImage& marked, int width, int height) {
    std::set<std::pair<int, int>> changed;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (plain.pixel(x, y) != marked.pixel(x, y)) changed.insert({x, y});
    return changed;
  }
  // spotwise-cli table with these arguments: its standard output.
  QByteArray CliTable(const QStringList& arguments) {
    QProcess cli;
    // Standard error is a separate channel in QProcess by default, so complaints about refused
    // images do not get into the table that is compared.
    cli.start(QStringLiteral(SPOTWISE_CLI_PATH), QStringList{QStringLiteral("table")} + arguments);
    if (!cli.waitForFinished(60000)) qFatal("spotwise-cli did not finish");
    return cli.readAllStandardOutput();
  }

 private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    UseEmptyTestSettings();
  }

  void init() {
    // The hooks come first because the application is constructed with a reference to them.
    m_hooks = std::make_unique<ScriptedHooks>();
    Restart();
  }

  void cleanup() { CloseWindow(); }

  void aLoadedLegendIsNamedInTheStatusBarAndLoadedAgainAtTheNextStart() {
    QVERIFY(Frame()->LegendPane()->isHidden());
    QVERIFY(!Frame()->FindCommand(ID_CLEAR_LEGEND)->isEnabled());
    QVERIFY(!Frame()->FindCommand(ID_VIEW_HIGHLIGHT_UNLISTED)->isEnabled());
    const QString legend = WriteText(QStringLiteral("class_dict.csv"), kLegend);
    LoadLegend(legend);
    QCOMPARE(m_hooks->legendDialogs, 1);
    QVERIFY(m_hooks->messages.isEmpty());
    QVERIFY(!Frame()->LegendPane()->isHidden());
    QCOMPARE(Frame()->LegendPane()->toolTip(), QStringLiteral("Legend: ") + legend);
    QVERIFY(Frame()->FindCommand(ID_CLEAR_LEGEND)->isEnabled());
    QVERIFY(Frame()->FindCommand(ID_VIEW_HIGHLIGHT_UNLISTED)->isEnabled());

    // The legend comes back from the settings: the new window finds it without a dialog being
    // answered.
    Restart();
    QVERIFY(Frame()->Legend()->Legend());
    QCOMPARE(Frame()->Legend()->Legend()->classes.size(), std::size_t{3});
    QCOMPARE(Frame()->LegendPane()->toolTip(), QStringLiteral("Legend: ") + legend);

    // Cleared, and so at the next start too.
    Trigger(ID_CLEAR_LEGEND);
    QVERIFY(!Frame()->Legend()->Legend());
    QVERIFY(Frame()->LegendPane()->isHidden());
    Restart();
    QVERIFY(!Frame()->Legend()->Legend());

    // A cancelled dialog loads nothing.
    m_hooks->legendPath.reset();
    Trigger(ID_LOAD_LEGEND);
    QVERIFY(!Frame()->Legend()->Legend());
  }

  void aBadLegendIsToldWithItsLineAndLoadsNothing_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("where");
    QTest::newRow("duplicate name") << QByteArray("a,1,2,3\nb,4,5,6\na,7,8,9\n") << QStringLiteral("bad.csv:3: ");
    QTest::newRow("duplicate colour") << QByteArray("a,1,2,3\nb,1,2,3\n") << QStringLiteral("bad.csv:2: ");
    QTest::newRow("value above 255") << QByteArray("name,r,g,b\na,1,256,3\n") << QStringLiteral("bad.csv:2: ");
    QTest::newRow("malformed line") << QByteArray("a,1,2\n") << QStringLiteral("bad.csv:1: ");
  }

  void aBadLegendIsToldWithItsLineAndLoadsNothing() {
    QFETCH(QByteArray, text);
    QFETCH(QString, where);
    const QString good = WriteText(QStringLiteral("good.csv"), kLegend);
    LoadLegend(good);
    const QString bad = WriteText(QStringLiteral("bad.csv"), text);
    LoadLegend(bad);
    QCOMPARE(m_hooks->messages.size(), 1);
    // The last 7 characters of the path are "bad.csv"; cutting them leaves the folder, and where
    // puts the name back with the line number behind it.
    QVERIFY2(m_hooks->messages.first().startsWith(QStringLiteral("Cannot load the legend ") + bad.left(bad.size() - 7) + where),
             qPrintable(m_hooks->messages.first()));
    // The legend loaded before stays, and is the one remembered.
    QCOMPARE(Frame()->LegendPane()->toolTip(), QStringLiteral("Legend: ") + good);
    Restart();
    QCOMPARE(Frame()->LegendPane()->toolTip(), QStringLiteral("Legend: ") + good);
  }

  void aRememberedLegendThatIsGoneIsToldOnceAndForgotten() {
    const QString legend = WriteText(QStringLiteral("gone.csv"), kLegend);
    LoadLegend(legend);
    // The file goes only after it was loaded, so its path is already remembered when the next
    // start looks for it.
    QVERIFY(QFile::remove(legend));
    Restart();
    QCOMPARE(m_hooks->messages.size(), 1);
    QVERIFY(m_hooks->messages.first().startsWith(QStringLiteral("Cannot load the legend ")));
    QVERIFY(!Frame()->Legend()->Legend());
    Restart();
    // Still the one message of the first restart: the hooks outlive the restart, so a second
    // telling would make it 2.
    QCOMPARE(m_hooks->messages.size(), 1);
  }

  void thePanelListsTheClassesInTheLegendsOrderAndTheUnlistedPixels() {
    // The picture is opened before the legend, so the panel first lists its three colours and then
    // has to regroup them.
    QVERIFY(DropUrls(View(), {QUrl::fromLocalFile(WriteMask(QStringLiteral("mask.bmp")))}));
    ShowPanelAndWait();
    QCOMPARE(PanelRows().size(), 3);  // colours until a legend is loaded
    LoadLegend(WriteText(QStringLiteral("class_dict.csv"), kLegend));
    QTRY_VERIFY_WITH_TIMEOUT(!Panel()->Busy() && Panel()->Model().Kind() == ColorTableModel::RowKind::kClasses, 20000);
    // Every class, the absent one with 0 pixels, then the fringe as unlisted.
    QCOMPARE(PanelRows(), QStringList({QStringLiteral("bubble 255 0 0 6"), QStringLiteral("matrix 0 0 255 31"),
                                       QStringLiteral("pore 0 255 0 0"), QStringLiteral("(unlisted)    3")}));
    const ColorTableModel& model = Panel()->Model();
    QCOMPARE(model.headerData(ColorTableModel::kSwatch, Qt::Horizontal).toString(), QStringLiteral("Class"));
    // 6 of 40 pixels are 15 %, and the fringe's 3 are 7.5 %.
    QCOMPARE(model.data(model.index(0, ColorTableModel::kShare)).toString(), QStringLiteral("15.000 %"));
    QCOMPARE(model.data(model.index(3, ColorTableModel::kShare)).toString(), QStringLiteral("7.500 %"));
    // The unlisted row stands for many colours at once, so it has no swatch.
    QVERIFY(!model.data(model.index(3, ColorTableModel::kSwatch), Qt::DecorationRole).isValid());
    // The bubble, the fringe and the matrix around them are one connected piece each, which makes
    // 3 objects; pore has none.
    QCOMPARE(Panel()->StateText(), QStringLiteral("3 classes, 3 objects in 40 pixels"));

    // Picking a class marks its colour; (unlisted), of many colours, none.
    Panel()->Table()->setCurrentIndex(model.index(0, ColorTableModel::kCount));
    QCOMPARE(View()->HighlightedColor(), std::optional<PixelColor>(MakePixelColor(255, 0, 0)));
    Panel()->Table()->setCurrentIndex(model.index(3, ColorTableModel::kCount));
    QVERIFY(!View()->HighlightedColor());
    // A double-click on the fringe shows the unlisted row.
    Trigger(ID_VIEW_HIGHLIGHT_COUNTED);
    // (3, 3) is a fringe pixel: its colour covers 3 pixels and belongs to no class, so the panel
    // moves to its fourth row.
    View()->CountPixel(QPoint(3, 3));
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Count Result:3")}));
    QCOMPARE(Panel()->Table()->currentIndex().row(), 3);

    // Sorted by count, largest first, and back to the legend's order.
    Panel()->SortByKey(ColorTableModel::kCount);
    QTRY_VERIFY(!Panel()->Busy());
    QCOMPARE(PanelRows().first(), QStringLiteral("matrix 0 0 255 31"));
    Panel()->SortByKey(ColorTableModel::kSwatch);
    QTRY_VERIFY(!Panel()->Busy());
    QCOMPARE(PanelRows().first(), QStringLiteral("bubble 255 0 0 6"));

    // Copied by name, saved with the class table's columns.
    Panel()->Table()->clearSelection();
    // With nothing selected, all rows are copied. The row picked above would otherwise narrow the
    // copy to itself.
    Panel()->CopyToClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("bubble\t6\r\nmatrix\t31\r\npore\t0\r\n(unlisted)\t3\r\n"));
    const QString csv = PathOf(QStringLiteral("classes.csv"));
    m_hooks->csvPath = csv;
    Panel()->SaveAsCsv();
    // The file is written while the panel is busy, so it may be read only after the wait.
    QTRY_VERIFY(!Panel()->Busy());
    const std::string image = Doc().m_currentPath;
    // The fractions are 6, 31 and 3 out of 40. The unlisted row leaves its three colour fields
    // empty, while pore keeps its colour and has 0 for both pixels and fraction.
    QCOMPARE(FileText(csv),
             QByteArray::fromStdString("image,class,red,green,blue,pixels,fraction\r\n" + image + ",bubble,255,0,0,6,0.15\r\n" +
                                       image + ",matrix,0,0,255,31,0.775\r\n" + image + ",pore,0,255,0,0,0\r\n" + image +
                                       ",(unlisted),,,,3,0.075\r\n"));

    // Cleared: colours again.
    Trigger(ID_CLEAR_LEGEND);
    QTRY_VERIFY_WITH_TIMEOUT(!Panel()->Busy() && Panel()->Model().Kind() == ColorTableModel::RowKind::kColors, 20000);
    QCOMPARE(PanelRows().size(), 3);
    QCOMPARE(model.headerData(ColorTableModel::kSwatch, Qt::Horizontal).toString(), QStringLiteral("Colour"));
  }

  void manyColoursAreGroupedOffTheInterfaceThread() {
    // 1200 x 1000 pixels, each of its own colour: far more than are
    // grouped and sorted at once.
    const QString photo = PathOf(QStringLiteral("photo.bmp"));
    // Red and green repeat in tiles of 200 x 200, and blue numbers the 6 x 5 tiles. Within a
    // column of tiles y / 200 reaches 4 at most, so steps of 6 keep the numbers apart: (201, 0) is
    // (1, 0, 6), while (1, 0) is (1, 0, 0).
    QVERIFY(WritePictureBmp(photo, 1200, 1000, [](int x, int y) {
      return Rgb{static_cast<std::uint8_t>(x % 200), static_cast<std::uint8_t>(y % 200), static_cast<std::uint8_t>((x / 200) * 6 + y / 200)};
    }));
    LoadLegend(WriteText(QStringLiteral("class_dict.csv"), "black,0,0,0\nfirst,1,0,0\n"));
    QVERIFY(DropUrls(View(), {QUrl::fromLocalFile(photo)}));
    Panel()->SetSliceSize(400'000);
    Trigger(ID_VIEW_COLOR_PANEL);
    // Counting ends first; the panel can stay busy after it while the colours are grouped, so
    // there is a second wait for the rows.
    QTRY_VERIFY_WITH_TIMEOUT(!Panel()->Counting(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!Panel()->Busy() && Panel()->Model().rowCount() > 0, 20000);
    // Only the pixels (0, 0) and (1, 0) have a listed colour, which leaves 1'200'000 - 2 unlisted.
    QCOMPARE(PanelRows(), QStringList({QStringLiteral("black 0 0 0 1"), QStringLiteral("first 1 0 0 1"),
                                       QStringLiteral("(unlisted)    1199998")}));
  }

  void highlightUnlistedMarksEveryPixelOfNoClass() {
    QVERIFY(DropUrls(View(), {QUrl::fromLocalFile(WriteMask(QStringLiteral("mask.bmp")))}));
    // Taken before any mark is drawn; the later pictures are compared with this one.
    const QImage plain = Shot();
    LoadLegend(WriteText(QStringLiteral("class_dict.csv"), kLegend));
    QVERIFY(!View()->MarksUnlisted());  // until asked for
    Trigger(ID_VIEW_HIGHLIGHT_UNLISTED);
    QVERIFY(View()->MarksUnlisted());
    // Marked a band of rows at a time, between events.
    QVERIFY(View()->UnlistedMarkPending());
    QTRY_VERIFY(!View()->UnlistedMarkPending());
    const QImage marked = Shot();
    std::set<std::pair<int, int>> fringe;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 8; ++x)
        if (Same(MaskAt(x, y), kFringe)) fringe.insert({x, y});
    // Equality works both ways: each fringe pixel has changed and no other pixel has.
    QVERIFY(Changed(plain, marked, 8, 5) == fringe);
    // Each mark differs from its own colour and from its unmarked
    // neighbours' (the bubble above, the matrix below), as the counted
    // colour's marks do.
    for (const auto& [x, y] : fringe) {
      QVERIFY(marked.pixel(x, y) != qRgb(kFringe.r, kFringe.g, kFringe.b));
      // The fringe lies at x 2 to 4 in row 3 of an 8 x 5 picture, so its neighbours stay inside
      // and need no bounds check. Neighbours in the fringe are left out, being marked themselves.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (!fringe.count({x + dx, y + dy})) QVERIFY(marked.pixel(x, y) != plain.pixel(x + dx, y + dy));
    }

    // Cleared, nothing to mark; the choice stays for the next legend, and
    // is remembered.
    Trigger(ID_CLEAR_LEGEND);
    // The view marks only while there is a legend, whereas the command's check holds the user's
    // choice. The two differ here.
    QVERIFY(!View()->MarksUnlisted());
    QVERIFY(Frame()->FindCommand(ID_VIEW_HIGHLIGHT_UNLISTED)->isChecked());
    LoadLegend(PathOf(QStringLiteral("class_dict.csv")));
    Restart();
    // Both the legend and the choice have come back, although no picture is open in the new window
    // yet.
    QVERIFY(View()->MarksUnlisted());
    Trigger(ID_VIEW_HIGHLIGHT_UNLISTED);
    QVERIFY(!View()->MarksUnlisted());
    QVERIFY(DropUrls(View(), {QUrl::fromLocalFile(PathOf(QStringLiteral("mask.bmp")))}));
    // With the command off, the mask looks as it did in the first window. Restart gives each
    // window the same size, so the two pictures can be compared.
    QVERIFY(Changed(plain, Shot(), 8, 5).empty());
  }

  // The flags are applied to the window by its commands and to spotwise-cli by its options; a new
  // case has to set both sides alike.
  void exportTableWritesTheBytesOfTheCommandLine_data() {
    QTest::addColumn<bool>("legend");
    QTest::addColumn<bool>("everyBmpKind");
    QTest::addColumn<bool>("everyImageKind");
    QTest::newRow("each colour a class") << false << false << false;
    QTest::newRow("the legend's classes") << true << false << false;
    QTest::newRow("the legend, every BMP kind") << true << true << false;
    QTest::newRow("every image kind: a class per 16-bit value") << false << false << true;
    QTest::newRow("every image kind, the legend: the values refused") << true << false << true;
  }

  void exportTableWritesTheBytesOfTheCommandLine() {
    QFETCH(bool, legend);
    QFETCH(bool, everyBmpKind);
    QFETCH(bool, everyImageKind);
    // Two masks, an 8-bit picture (refused unless every kind is read), a
    // name that needs quoting in CSV, and a 16-bit label image (read as
    // every image kind, where this build reads PNG).
    QStringList images = {WriteMask(QStringLiteral("a.bmp")), WriteMask(QStringLiteral("b, c.bmp")),
                          PathOf(QStringLiteral("grey.bmp"))};
    QVERIFY(WriteFileBytes(Bytes(images[2]), Bmp8(4, 3)));
    if (everyImageKind) {
      images.append(PathOf(QStringLiteral("labels.png")));
      QVERIFY(WriteLabels(images.last()));
    }
    QList<QUrl> urls;
    for (const QString& image : images) urls.append(QUrl::fromLocalFile(image));
    QVERIFY(DropUrls(View(), urls));
    // The path is kept to show afterwards that the export opened nothing in place of this image.
    const std::string shown = Doc().m_currentPath;
    QStringList arguments;
    // Written in each case but handed to the window and to spotwise-cli only when the case asks
    // for it.
    const QString legendFile = WriteText(QStringLiteral("class_dict.csv"), kLegend);
    if (legend) {
      LoadLegend(legendFile);
      arguments << QStringLiteral("--legend=") + legendFile;
    }
    if (everyBmpKind) {
      Trigger(ID_READ_EVERY_BMP_KIND);
      arguments << QStringLiteral("--all-bmp");
    }
    if (everyImageKind) {
      Trigger(ID_READ_EVERY_IMAGE_KIND);
      arguments << QStringLiteral("--all-images");
    }
    // Drops the messages that opening and switching may have caused, so the count below is the
    // export's alone.
    m_hooks->messages.clear();
    const QString table = PathOf(QStringLiteral("table.csv"));
    m_hooks->csvPath = table;
    Trigger(ID_FILE_EXPORT_TABLE);
    QCOMPARE(m_hooks->csvDialogs, 1);
    // Read without a wait: the command returns only when its run is over.
    const QByteArray written = FileText(table);
    QVERIFY(!written.isEmpty());
    // The images go in the order in which they were dropped, as the rows follow it. The "-" sends
    // the table to standard output, where CliTable reads it.
    QCOMPARE(written, CliTable(arguments + QStringList{QStringLiteral("-")} + images));
    // A refused image is told as the report tells it; nothing is opened,
    // and the image on screen stays.
    const bool labelsRefused = everyImageKind && (legend || !SPOTWISE_READS_PNG_TIFF);
    // The 8-bit picture is refused unless one of the two wider kinds is on. The label image is
    // refused with a legend, which has no classes for its values, or where PNG is not read. So the
    // legend alone gives 1 + 0 messages, and every image kind with it gives 0 + 1.
    QCOMPARE(m_hooks->messages.size(), (everyBmpKind || everyImageKind ? 0 : 1) + (labelsRefused ? 1 : 0));
    QVERIFY(m_hooks->opened.isEmpty());
    QCOMPARE(Doc().m_currentPath, shown);
    QCOMPARE(Frame()->MessageText(), QStringLiteral("Ready"));
  }

  void exportTableRunsInTheBackgroundAndCancelKeepsTheOldFile() {
    // The refused picture stands in the middle, so its message comes when one image has been dealt
    // with and another is still to come.
    const QStringList images = {WriteMask(QStringLiteral("a.bmp")), PathOf(QStringLiteral("grey.bmp")),
                                WriteMask(QStringLiteral("c.bmp"))};
    QVERIFY(WriteFileBytes(Bytes(images[1]), Bmp8(4, 3)));
    QList<QUrl> urls;
    for (const QString& image : images) urls.append(QUrl::fromLocalFile(image));
    QVERIFY(DropUrls(View(), urls));
    const QString table = PathOf(QStringLiteral("old.csv"));
    const std::vector<std::uint8_t> old = {'o', 'l', 'd', '\r', '\n'};
    QVERIFY(WriteFileBytes(Bytes(table), old));
    m_hooks->csvPath = table;
    // Cancelled while the run waits for the refused image's box.
    QString title;
    // Runs inside the export, while its progress dialog exists; rejecting that dialog is what
    // cancels the run.
    m_hooks->onMessage = [&title](const QString&) {
      QVERIFY(BackgroundReport::RunningDialog());
      title = BackgroundReport::RunningDialog()->windowTitle();
      BackgroundReport::RunningDialog()->reject();
    };
    Trigger(ID_FILE_EXPORT_TABLE);
    QCOMPARE(title, QStringLiteral("Export Table - Spotwise"));
    QVERIFY(!BackgroundReport::RunningDialog());
    // Not a byte of the old table may change, although the first mask had been read before the
    // cancel.
    QVERIFY(ReadFileBytes(Bytes(table)) == old);
    QCOMPARE(Frame()->MessageText(), QStringLiteral("Table cancelled"));
  }

  void aSixteenBitLabelImageIsListedAndMarkedByValue() {
    if (!SPOTWISE_READS_PNG_TIFF) QSKIP("this build reads no PNG or TIFF");
    const QString path = PathOf(QStringLiteral("labels.png"));
    QVERIFY(WriteLabels(path));
    // Switched on before the drop, since the kinds read decide whether the PNG opens at all.
    Trigger(ID_READ_EVERY_IMAGE_KIND);
    QVERIFY(DropUrls(View(), {QUrl::fromLocalFile(path)}));
    QVERIFY(Doc().m_image.HoldsSampleValues());
    ShowPanelAndWait();
    // The value stands in the first column and the colour cells are empty, hence the four spaces.
    // 10, 4 and 1 make up the 15 pixels.
    QCOMPARE(PanelRows(), QStringList({QStringLiteral("0    10"), QStringLiteral("300    4"), QStringLiteral("65535    1")}));
    const ColorTableModel& model = Panel()->Model();
    QCOMPARE(model.headerData(ColorTableModel::kSwatch, Qt::Horizontal).toString(), QStringLiteral("Value"));
    // 4 of 15 pixels, rounded to three decimals.
    QCOMPARE(model.data(model.index(1, ColorTableModel::kShare)).toString(), QStringLiteral("26.667 %"));
    QCOMPARE(Panel()->StateText(), QStringLiteral("3 values in 15 pixels"));
    // A legend names colours, not values: the values stay.
    LoadLegend(WriteText(QStringLiteral("class_dict.csv"), kLegend));
    QTRY_VERIFY_WITH_TIMEOUT(!Panel()->Busy() && Panel()->Model().rowCount() > 0, 20000);
    QCOMPARE(PanelRows().size(), 3);

    // The double-click counts the value's pixels and marks exactly those.
    const QImage plain = Shot();
    Trigger(ID_VIEW_HIGHLIGHT_COUNTED);
    View()->CountPixel(QPoint(2, 1));
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Count Result:4")}));
    // A value image is marked by its sample value, and the highlighted colour stays unset; a view
    // has one or the other here.
    QCOMPARE(View()->HighlightedValue(), std::optional<std::uint16_t>(300));
    QVERIFY(!View()->HighlightedColor());
    QCOMPARE(Panel()->Table()->currentIndex().row(), 1);
    QVERIFY(Changed(plain, Shot(), 5, 3) == (std::set<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
    // Picking a row marks its value.
    Panel()->Table()->setCurrentIndex(model.index(2, ColorTableModel::kCount));
    QCOMPARE(View()->HighlightedValue(), std::optional<std::uint16_t>(65535));
    // Still compared with the unmarked picture, so this also shows that the four marks of value
    // 300 are gone.
    QVERIFY(Changed(plain, Shot(), 5, 3) == (std::set<std::pair<int, int>>{{0, 2}}));

    // Saved with the value as the class and no colour.
    const QString csv = PathOf(QStringLiteral("values.csv"));
    m_hooks->csvPath = csv;
    // The picked row would otherwise be the only one saved; an empty selection stands for all
    // rows.
    Panel()->Table()->clearSelection();
    Panel()->SaveAsCsv();
    QTRY_VERIFY(!Panel()->Busy());
    const std::string image = Doc().m_currentPath;
    // Each line has the value in the class field and three empty colour fields. The fractions are
    // 10, 4 and 1 out of 15, in the shortest digits that read back as the same number.
    QCOMPARE(FileText(csv),
             QByteArray::fromStdString("image,class,red,green,blue,pixels,fraction\r\n" + image + ",0,,,,10,0.6666666666666666\r\n" +
                                       image + ",300,,,,4,0.26666666666666666\r\n" + image + ",65535,,,,1,0.06666666666666667\r\n"));
  }
};

}  // namespace spotwise::testing

QTEST_MAIN(spotwise::testing::LegendTest)
#include "legend_test.moc"
