// Objects in the window, on the offscreen platform: the status bar after a
// double-click, the outline of the object under the pointer while its
// colour is marked, and the Colours panel's Objects column.

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
#include "ui/pointed_object.h"
#include "ui_test_support.h"

namespace spotwise::testing {

namespace {

// Red objects on white, 12 x 8: a 3 x 3 square with a pixel touching its
// corner (10 pixels, 8-connected), an L of 5 pixels, and one pixel in the
// bottom-right corner. 16 red pixels in 3 objects; the white is one object
// of 80.
const char* const kPicture[] = {
    "............",
    ".RRR........",
    ".RRR...R....",
    ".RRR...R....",
    "....R..RRR..",
    "............",
    "............",
    "...........R",
};
const QRect kSquare(1, 1, 4, 4);  // the square and its corner pixel
const QRect kL(7, 2, 3, 3);

Rgb PictureAt(int x, int y) { return kPicture[y][x] == 'R' ? Rgb{255, 0, 0} : Rgb{255, 255, 255}; }

// Many small objects of four colours, 800 x 600: counted over many slices.
Rgb BlocksAt(int x, int y) {
  const int k = (x / 7 + (y / 5) * 3) % 4;
  return Rgb{static_cast<std::uint8_t>(60 * k), 90, static_cast<std::uint8_t>(200 - 40 * k)};
}

}  // namespace

class ObjectsViewTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_dir;
  std::unique_ptr<ScriptedHooks> m_hooks;
  std::unique_ptr<CPeltraApp> m_app;

  CPeltraDoc& Doc() { return m_app->Document(); }
  CMainFrame* Frame() { return m_app->MainFrame(); }
  CPeltraView* View() { return Frame()->View(); }
  ColorPanel* Panel() { return Frame()->Colors(); }

  QString WriteBmp(const QString& name, int width, int height, Rgb (*colorAt)(int, int)) {
    const QString path = m_dir.filePath(name);
    if (!WritePictureBmp(path, width, height, colorAt)) qFatal("cannot write %s", qPrintable(path));
    return path;
  }
  void Drop(const QString& path) { QVERIFY(DropUrls(View(), {QUrl::fromLocalFile(path)})); }
  QImage Shot() { return View()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // The view point at the centre of an image pixel.
  QPoint PointOf(QPoint pixel) {
    const ViewZoom zoom = View()->Zoom();
    return QPoint(static_cast<int>((zoom.ShownLength(pixel.x()) + zoom.ShownLength(pixel.x() + 1)) / 2),
                  static_cast<int>((zoom.ShownLength(pixel.y()) + zoom.ShownLength(pixel.y() + 1)) / 2));
  }
  // The shown rectangle of image pixels, one shown pixel wider on each side.
  QRect ShownAround(QRect pixels) {
    const ViewZoom zoom = View()->Zoom();
    return QRect(QPoint(static_cast<int>(zoom.ShownLength(pixels.left())) - 1, static_cast<int>(zoom.ShownLength(pixels.top())) - 1),
                 QPoint(static_cast<int>(zoom.ShownLength(pixels.right() + 1)), static_cast<int>(zoom.ShownLength(pixels.bottom() + 1))));
  }
  // Where the outline's colour shows in the view's picture.
  QRect OutlineBounds() {
    const QImage shot = Shot();
    QRect bounds;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (shot.pixel(x, y) == PointedObject::OutlineColor()) bounds |= QRect(x, y, 1, 1);
    return bounds;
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
    Frame()->resize(640, 480);
    QVERIFY(QTest::qWaitForWindowExposed(Frame()));
  }

  void cleanup() {
    m_app.reset();
    m_hooks.reset();
    UseEmptyTestSettings();
  }

  void aDoubleClickTellsTheObjectsInTheStatusBar_data() {
    QTest::addColumn<int>("num");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("status");
    for (const int num : {1, 3}) {
      const QByteArray zoom = num == 1 ? "actual size" : "3x";
      QTest::newRow(zoom + ", the square") << num << QPoint(2, 2) << QStringLiteral("Count Result:16")
                                           << QStringLiteral("RGB=255+0+0: 16 px in 3 objects; this one 10 px");
      QTest::newRow(zoom + ", its corner pixel") << num << QPoint(4, 4) << QStringLiteral("Count Result:16")
                                                 << QStringLiteral("RGB=255+0+0: 16 px in 3 objects; this one 10 px");
      QTest::newRow(zoom + ", the L") << num << QPoint(9, 4) << QStringLiteral("Count Result:16")
                                      << QStringLiteral("RGB=255+0+0: 16 px in 3 objects; this one 5 px");
      QTest::newRow(zoom + ", the corner") << num << QPoint(11, 7) << QStringLiteral("Count Result:16")
                                           << QStringLiteral("RGB=255+0+0: 16 px in 3 objects; this one 1 px");
      QTest::newRow(zoom + ", the white") << num << QPoint(0, 0) << QStringLiteral("Count Result:80")
                                          << QStringLiteral("RGB=255+255+255: 80 px in 1 object; this one 80 px");
    }
  }

  void aDoubleClickTellsTheObjectsInTheStatusBar() {
    QFETCH(int, num);
    QFETCH(QPoint, pixel);
    QFETCH(QString, box);
    QFETCH(QString, status);
    Drop(WriteBmp(QStringLiteral("objects.bmp"), 12, 8, PictureAt));
    View()->SetZoom(ViewZoom::Fraction(num, 1), QPointF());
    QCOMPARE(View()->ImagePixelAt(PointOf(pixel)), pixel);
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, PointOf(pixel));
    // The box says the count alone, as it always did.
    QCOMPARE(m_hooks->messages, QStringList({box}));
    QCOMPARE(Frame()->MessageText(), status);
  }

  void aDoubleClickBesideTheImageAddsNothing() {
    Drop(WriteBmp(QStringLiteral("objects.bmp"), 12, 8, PictureAt));
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(300, 200));
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Count Result:0")}));
    QVERIFY(!Frame()->MessageText().contains(QStringLiteral("objects")));
    QVERIFY(!View()->Pointed().HasObject());
  }

  void theObjectUnderThePointerIsOutlinedWhileItsColourIsMarked_data() {
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("den");
    QTest::newRow("actual size") << 1 << 1;
    QTest::newRow("4x") << 4 << 1;
    QTest::newRow("1/2") << 1 << 2;
  }

  void theObjectUnderThePointerIsOutlinedWhileItsColourIsMarked() {
    QFETCH(int, num);
    QFETCH(int, den);
    Drop(WriteBmp(QStringLiteral("objects.bmp"), 12, 8, PictureAt));
    View()->SetZoom(ViewZoom::Fraction(num, den), QPointF());
    // Without the mark, a double-click outlines nothing.
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, PointOf(QPoint(2, 2)));
    QVERIFY(OutlineBounds().isEmpty());

    Frame()->FindCommand(ID_VIEW_HIGHLIGHT_COUNTED)->trigger();
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, PointOf(QPoint(2, 2)));
    QRect outline = OutlineBounds();
    QVERIFY(!outline.isEmpty());
    QVERIFY2(ShownAround(kSquare).contains(outline), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(outline.x()).arg(outline.y()).arg(outline.width()).arg(outline.height())));
    // The others of its colour keep the mark and no outline.
    if (num >= den) {
      const QRgb other = Shot().pixel(PointOf(QPoint(7, 3)));
      QVERIFY(other != qRgb(255, 0, 0) && other != PointedObject::OutlineColor());
    }

    // The outline follows the pointer to the L, and the status bar tells its size.
    SendMouse(View(), QEvent::MouseMove, Qt::NoButton, PointOf(QPoint(8, 4)));
    outline = OutlineBounds();
    QVERIFY(!outline.isEmpty());
    QVERIFY(ShownAround(kL).contains(outline));
    QCOMPARE(Frame()->MessageText(), QStringLiteral("RGB=255+0+0: 16 px in 3 objects; this one 5 px"));
    // Over the white no object of the marked colour lies under the pointer;
    // nor when the pointer leaves the view.
    SendMouse(View(), QEvent::MouseMove, Qt::NoButton, PointOf(QPoint(5, 6)));
    QVERIFY(OutlineBounds().isEmpty());
    SendMouse(View(), QEvent::MouseMove, Qt::NoButton, PointOf(QPoint(3, 3)));
    QVERIFY(ShownAround(kSquare).contains(OutlineBounds()));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(View(), &leave);
    QVERIFY(OutlineBounds().isEmpty());
    // The next image has no outline, nor a mark.
    Drop(WriteBmp(QStringLiteral("other.bmp"), 12, 8, PictureAt));
    QVERIFY(!View()->Pointed().HasObject());
  }

  void theOutlineRunsAlongTheObjectsBorderAtActualSize() {
    Drop(WriteBmp(QStringLiteral("objects.bmp"), 12, 8, PictureAt));
    Frame()->FindCommand(ID_VIEW_HIGHLIGHT_COUNTED)->trigger();
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(7, 3));
    const QImage shot = Shot();
    // Astride each edge of the L: its own border pixels and the white ones
    // beside them; its inner corner pixel (7, 4) sits on two edges.
    for (const QPoint p : {QPoint(7, 2), QPoint(7, 1), QPoint(6, 3), QPoint(8, 3), QPoint(9, 4), QPoint(10, 4), QPoint(8, 5)})
      QCOMPARE(shot.pixel(p), PointedObject::OutlineColor());
    // The square's pixels are marked, not outlined.
    for (const QPoint p : {QPoint(2, 2), QPoint(1, 1)}) QVERIFY(shot.pixel(p) != qRgb(255, 0, 0) && shot.pixel(p) != PointedObject::OutlineColor());
  }

  void thePixelCursorPointsAtObjectsToo() {
    Drop(WriteBmp(QStringLiteral("objects.bmp"), 12, 8, PictureAt));
    Frame()->FindCommand(ID_VIEW_HIGHLIGHT_COUNTED)->trigger();
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(2, 2));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(View(), &leave);
    QVERIFY(OutlineBounds().isEmpty());
    // The cursor starts at the top-left pixel (white), then steps onto the L.
    View()->MovePixelCursor(0, 0);
    QVERIFY(OutlineBounds().isEmpty());
    View()->MovePixelCursor(7, 3);
    QCOMPARE(View()->PixelCursor(), std::optional<QPoint>(QPoint(7, 3)));
    QVERIFY(!OutlineBounds().isEmpty());
    QVERIFY(ShownAround(kL).contains(OutlineBounds()));
    QCOMPARE(Frame()->MessageText(), QStringLiteral("RGB=255+0+0: 16 px in 3 objects; this one 5 px"));
  }

  void theColoursPanelCountsObjectsBetweenEvents() {
    Drop(WriteBmp(QStringLiteral("blocks.bmp"), 800, 600, BlocksAt));
    // Slices of about a row: hundreds of them, one per pass of the event
    // loop.
    Panel()->SetSliceSize(1'000);
    Frame()->FindCommand(ID_VIEW_COLOR_PANEL)->trigger();
    for (int pass = 0; pass < 100'000 && !Panel()->LabellingObjects(); ++pass) QCoreApplication::processEvents();
    QVERIFY(Panel()->LabellingObjects());
    // The window answers meanwhile: a timer of its own runs between slices.
    bool ticked = false;
    QTimer::singleShot(0, [&ticked] { ticked = true; });
    for (int pass = 0; pass < 10 && !ticked; ++pass) QCoreApplication::processEvents();
    QVERIFY(ticked);
    QVERIFY(Panel()->LabellingObjects());
    QVERIFY(Panel()->StateText().contains(QStringLiteral("counting objects")));
    QTRY_VERIFY_WITH_TIMEOUT(!Panel()->LabellingObjects(), 20000);

    // Each row's objects are the labelling's.
    const std::vector<ObjectSummary> expected = SummarizeObjects(LabelObjects(Doc().PixelsFromTop()));
    const ColorTableModel& model = Panel()->Model();
    QCOMPARE(model.rowCount(), 4);
    std::int64_t total = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
      const std::int64_t objects = SummaryOf(expected, model.EntryAt(row).color).objects;
      QVERIFY(objects > 1);
      QCOMPARE(model.ObjectsAt(row), objects);
      QCOMPARE(model.data(model.index(row, ColorTableModel::kObjects)).toLongLong(), objects);
      total += objects;
    }
    QCOMPARE(model.headerData(ColorTableModel::kObjects, Qt::Horizontal).toString(), QStringLiteral("Objects"));
    QCOMPARE(Panel()->StateText(), QStringLiteral("4 colours, %1 objects in 480000 pixels").arg(total));
    // A click on its title lists the colours of most objects first.
    QCOMPARE(model.headerData(ColorTableModel::kObjects, Qt::Horizontal, Qt::InitialSortOrderRole).toInt(),
             static_cast<int>(Qt::DescendingOrder));
    // Sorted by objects, most first.
    const_cast<ColorTableModel&>(model).sort(ColorTableModel::kObjects, Qt::DescendingOrder);
    for (int row = 1; row < model.rowCount(); ++row) QVERIFY(model.ObjectsAt(row - 1) >= model.ObjectsAt(row));
    // Another image (first in the list, so shown) starts over.
    Drop(WriteBmp(QStringLiteral("a-objects.bmp"), 12, 8, PictureAt));
    QTRY_VERIFY2_WITH_TIMEOUT(!Panel()->LabellingObjects() && !Panel()->Counting() && model.rowCount() == 2,
                              qPrintable(Panel()->StateText()), 20000);
    QCOMPARE(Panel()->StateText(), QStringLiteral("2 colours, 4 objects in 96 pixels"));
  }
};

}  // namespace spotwise::testing

QTEST_MAIN(spotwise::testing::ObjectsViewTest)
#include "objects_view_test.moc"
