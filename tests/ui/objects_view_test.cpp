// Objects in the window, on the offscreen platform: the status bar after a
// double-click, the outline of the object under the pointer while its
// colour is marked, and the Colours panel's Objects column.

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "analysis/objects/object_labeling.h"
#include "analysis/objects/object_summary.h"
#include "res/resource.h"
#include "ui/color_panel.h"
#include "ui/color_table_model.h"
#include "ui/pointed_object.h"
#include "ui/string_table.h"
#include "window_fixture.h"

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

class ObjectsViewTest : public QObject, protected WindowFixture {
  Q_OBJECT

 private:
  ColorPanel* Panel() { return Frame()->Colors(); }
  const PointedObject& Pointed() { return View()->Pointed(); }
  // The object pointed at and its counts are found off the interface
  // thread; they are in once no search is under way.
  void WaitForObjects() { QTRY_VERIFY_WITH_TIMEOUT(!Pointed().Finding(), 20000); }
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

  void init() { QVERIFY(OpenWindow(QSize(640, 480))); }
  void cleanup() { CloseWindow(); }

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
    QString whileBoxOpen;
    m_hooks->onMessage = [&](const QString&) { whileBoxOpen = Frame()->MessageText(); };
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, PointOf(pixel));
    // The box says the count alone, as it always did, and does not wait for
    // the objects: meanwhile the status bar says they are being counted.
    QCOMPARE(m_hooks->messages, QStringList({box}));
    const QString rgb = status.section(QLatin1Char(':'), 0, 0);
    QCOMPARE(whileBoxOpen, rgb + QStringLiteral(": %1 px; counting objects\u2026").arg(box.section(QLatin1Char(':'), 1)));
    QTRY_COMPARE(Frame()->MessageText(), status);
    QVERIFY(!Pointed().Finding());
  }

  void theObjectsArriveWhileTheBoxIsOpen() {
    // As a real box does, the scripted one runs the event loop until it is
    // closed: the status text is told while it is open.
    Drop(WriteBmp(QStringLiteral("objects.bmp"), 12, 8, PictureAt));
    QString whenClosed;
    m_hooks->onMessage = [&](const QString&) {
      QTRY_VERIFY(!Pointed().Finding());
      whenClosed = Frame()->MessageText();
    };
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(8, 4));
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Count Result:16")}));
    QCOMPARE(whenClosed, QStringLiteral("RGB=255+0+0: 16 px in 3 objects; this one 5 px"));
  }

  void aNewDoubleClickBeforeTheObjectsArriveDropsTheOldResult_data() {
    QTest::addColumn<QPoint>("second");
    QTest::addColumn<QString>("status");
    QTest::newRow("another colour") << QPoint(0, 0) << QStringLiteral("RGB=255+255+255: 80 px in 1 object; this one 80 px");
    QTest::newRow("another object of the colour") << QPoint(8, 4) << QStringLiteral("RGB=255+0+0: 16 px in 3 objects; this one 5 px");
  }

  void aNewDoubleClickBeforeTheObjectsArriveDropsTheOldResult() {
    QFETCH(QPoint, second);
    QFETCH(QString, status);
    Drop(WriteBmp(QStringLiteral("objects.bmp"), 12, 8, PictureAt));
    Frame()->FindCommand(ID_VIEW_HIGHLIGHT_COUNTED)->trigger();
    // Every status text told from a result, in order.
    QStringList told;
    connect(&Pointed(), &PointedObject::changed, this, [&] { told.append(Frame()->MessageText()); });
    // No event is handled between the two: the first search cannot have
    // been told yet.
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(2, 2));
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, second);
    QCOMPARE(m_hooks->messages.size(), 2);
    WaitForObjects();
    QCOMPARE(Frame()->MessageText(), status);
    // The square (10 px) was never told, nor outlined.
    for (const QString& text : told) QVERIFY2(!text.contains(QStringLiteral("this one 10 px")), qPrintable(text));
    QVERIFY(Pointed().HasObject());
    QVERIFY(Pointed().Traced()->Contains(second.x(), second.y()));
  }

  void leavingTheImageWhileItsObjectsAreCountedIsSafe_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("the next image (Alt+Right)") << QStringLiteral("next");
    QTest::newRow("another image selected before the view looks (File > Open)") << QStringLiteral("open");
    QTest::newRow("the window closed") << QStringLiteral("close");
  }

  void leavingTheImageWhileItsObjectsAreCountedIsSafe() {
    QFETCH(QString, how);
    // Large enough that counting its objects takes a while; its pixels go
    // with it while they are read.
    Drop(WriteBmp(QStringLiteral("a-large.bmp"), 2000, 1500, BlocksAt));
    const QString small = WriteBmp(QStringLiteral("b-small.bmp"), 12, 8, PictureAt);
    Drop(small);
    QCOMPARE(QString::fromStdString(Doc().m_currentPath), m_dir.filePath(QStringLiteral("a-large.bmp")));
    Frame()->FindCommand(ID_VIEW_HIGHLIGHT_COUNTED)->trigger();
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(3, 3));
    QVERIFY(Pointed().Finding());
    if (how == QStringLiteral("close")) {
      CloseWindow();  // waits for the search to stop
      return;
    }
    if (how == QStringLiteral("next"))
      Frame()->FindCommand(ID_NEXT_IMAGE)->trigger();
    else
      Doc().SelectImage(Bytes(small));
    WaitForObjects();
    QCoreApplication::processEvents();
    QCOMPARE(QString::fromStdString(Doc().m_currentPath), small);
    // Nothing of the image left is told or outlined, and the status bar
    // no longer says its objects are being counted.
    QVERIFY(!Pointed().HasObject());
    QCOMPARE(Frame()->MessageText(), QString::fromUtf8(kIdleMessage));
    // The window goes on: a double-click on what is shown now counts as ever.
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(8, 4));
    WaitForObjects();
    QCOMPARE(Frame()->MessageText(), QStringLiteral("RGB=255+0+0: 16 px in 3 objects; this one 5 px"));
  }

  void aDoubleClickBesideTheImageAddsNothing() {
    Drop(WriteBmp(QStringLiteral("objects.bmp"), 12, 8, PictureAt));
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(300, 200));
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Count Result:0")}));
    QVERIFY(!Pointed().Finding());
    QVERIFY(!Frame()->MessageText().contains(QStringLiteral("objects")));
    QVERIFY(!Pointed().HasObject());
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
    WaitForObjects();
    QVERIFY(OutlineBounds().isEmpty());

    Frame()->FindCommand(ID_VIEW_HIGHLIGHT_COUNTED)->trigger();
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, PointOf(QPoint(2, 2)));
    WaitForObjects();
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
    WaitForObjects();
    outline = OutlineBounds();
    QVERIFY(!outline.isEmpty());
    QVERIFY(ShownAround(kL).contains(outline));
    QCOMPARE(Frame()->MessageText(), QStringLiteral("RGB=255+0+0: 16 px in 3 objects; this one 5 px"));
    // Over the white no object of the marked colour lies under the pointer;
    // nor when the pointer leaves the view.
    SendMouse(View(), QEvent::MouseMove, Qt::NoButton, PointOf(QPoint(5, 6)));
    QVERIFY(OutlineBounds().isEmpty());
    SendMouse(View(), QEvent::MouseMove, Qt::NoButton, PointOf(QPoint(3, 3)));
    WaitForObjects();
    QVERIFY(!OutlineBounds().isEmpty());
    QVERIFY(ShownAround(kSquare).contains(OutlineBounds()));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(View(), &leave);
    QVERIFY(OutlineBounds().isEmpty());
    // The next image has no outline, nor a mark.
    Drop(WriteBmp(QStringLiteral("other.bmp"), 12, 8, PictureAt));
    QVERIFY(!Pointed().HasObject());
  }

  void theOutlineRunsAlongTheObjectsBorderAtActualSize() {
    Drop(WriteBmp(QStringLiteral("objects.bmp"), 12, 8, PictureAt));
    Frame()->FindCommand(ID_VIEW_HIGHLIGHT_COUNTED)->trigger();
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(7, 3));
    WaitForObjects();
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
    WaitForObjects();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(View(), &leave);
    QVERIFY(OutlineBounds().isEmpty());
    // The cursor starts at the top-left pixel (white), then steps onto the L.
    View()->MovePixelCursor(0, 0);
    QVERIFY(OutlineBounds().isEmpty());
    View()->MovePixelCursor(7, 3);
    WaitForObjects();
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
