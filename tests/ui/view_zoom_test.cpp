// Zoom, scrolling, the counted colour's mark and the keyboard, in a real
// frame on the offscreen platform: every point of the view must count and
// show the image pixel drawn under it.

#include <QAction>
#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QWheelEvent>

#include "res/resource.h"
#include "ui/string_table.h"
#include "ui/view_scroller.h"
#include "ui/view_zoom.h"
#include "window_fixture.h"

namespace spotwise::testing {

namespace {

// Every pixel of the picture a colour of its own, so a colour names its pixel.
Rgb UniqueColorAt(int x, int y) {
  return Rgb{static_cast<std::uint8_t>(x & 0xff), static_cast<std::uint8_t>(y & 0xff),
             static_cast<std::uint8_t>((x >> 8) | (y >> 8) << 4)};
}

PixelColor ToPixelColor(Rgb c) { return MakePixelColor(c.r, c.g, c.b); }
QRgb ToQRgb(Rgb c) { return qRgb(c.r, c.g, c.b); }

}  // namespace

class ViewZoomTest : public QObject, protected WindowFixture {
  Q_OBJECT

 private:
  void Trigger(int id) {
    QAction* action = Frame()->FindCommand(id);
    QVERIFY2(action, qPrintable(QString::number(id)));
    action->trigger();
  }
  void Scroll(QPoint offset) {
    Frame()->Scroller()->HorizontalBar()->setValue(offset.x());
    Frame()->Scroller()->VerticalBar()->setValue(offset.y());
  }

 private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    UseEmptyTestSettings();
  }

  void init() { QVERIFY(OpenWindow(QSize(640, 480))); }
  void cleanup() { CloseWindow(); }

  void zoomMapsShownPixelsToImagePixels_data() {
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("den");
    QTest::addColumn<int>("length");
    // Each shown pixel takes exactly one image pixel, and ShownLength is
    // where the next image pixel begins.
    QTest::newRow("actual size") << 1 << 1 << 7;
    QTest::newRow("2x") << 2 << 1 << 7;
    QTest::newRow("3/2") << 3 << 2 << 7;
    QTest::newRow("1/4") << 1 << 4 << 9;
    QTest::newRow("2/3") << 2 << 3 << 10;
    QTest::newRow("a fitted 899/4000") << 899 << 4000 << 4000;
  }

  void zoomMapsShownPixelsToImagePixels() {
    QFETCH(int, num);
    QFETCH(int, den);
    QFETCH(int, length);
    const ViewZoom zoom = ViewZoom::Fraction(num, den);
    const std::int64_t shown = zoom.ShownLength(length);
    QVERIFY(shown >= 1);
    for (std::int64_t c = 0; c < shown; ++c) {
      const std::int64_t pixel = zoom.ImageCoordinate(c);
      QVERIFY(pixel >= 0 && pixel < length);
      QVERIFY(zoom.ShownLength(pixel) <= c && c < zoom.ShownLength(pixel + 1));
    }
    QVERIFY(zoom.ImageCoordinate(shown) >= length);  // the next shown pixel lies beyond the image
  }

  void zoomStepsAndFit() {
    QCOMPARE(ViewZoom().ZoomedIn(), ViewZoom::Fraction(3, 2));
    QCOMPARE(ViewZoom().ZoomedOut(), ViewZoom::Fraction(2, 3));
    QCOMPARE(ViewZoom::Fraction(32, 1).ZoomedIn(), ViewZoom::Fraction(32, 1));
    QCOMPARE(ViewZoom::Fraction(1, 64).ZoomedOut(), ViewZoom::Fraction(1, 64));
    // Between two steps a fitted zoom goes to the next one either way.
    QCOMPARE(ViewZoom::Fraction(899, 4000).ZoomedIn(), ViewZoom::Fraction(1, 4));
    QCOMPARE(ViewZoom::Fraction(899, 4000).ZoomedOut(), ViewZoom::Fraction(1, 6));
    QCOMPARE(ViewZoom::Fraction(3, 2).PercentText(), std::string("150%"));
    // Exact where two decimals hold it, else whole percents from 10% up.
    const struct {
      int num, den;
      const char* text;
    } percents[] = {{1, 64, "1.6%"}, {1, 8, "12.5%"}, {1, 16, "6.25%"}, {1, 12, "8.3%"}, {2, 3, "67%"},
                    {1, 1, "100%"},  {32, 1, "3200%"}, {1, 4, "25%"},   {3, 2, "150%"}};
    for (const auto& p : percents) QCOMPARE(ViewZoom::Fraction(p.num, p.den).PercentText(), std::string(p.text));

    // The fit leaves room for the frame and the lines below, on the tighter side.
    const ViewZoom fit = ViewZoom::ToFit(4000, 3000, 1, 93, 901, 893);
    QCOMPARE(fit, ViewZoom::Fraction(900, 4000));
    QVERIFY(fit.ShownLength(4000) + 1 <= 901 && fit.ShownLength(3000) + 93 <= 893);
    QCOMPARE(ViewZoom::ToFit(4000, 3000, 1, 93, 2000, 393), ViewZoom::Fraction(300, 3000));
    QCOMPARE(ViewZoom::ToFit(0, 0, 1, 93, 640, 480), ViewZoom());
    // Huge terms are cut to ones the mapping can multiply, never zooming in.
    const ViewZoom huge = ViewZoom::Fraction(1'000'000'007, 1'000'000'009);
    QVERIFY(huge.Num() < 65536 && huge < ViewZoom());
  }

  void aPointCountsAndShowsThePixelUnderItAtEveryZoomAndScroll_data() {
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("den");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QPoint>("pixel");
    QTest::newRow("actual size") << 1 << 1 << QPoint() << QPoint(10, 20) << QPoint(10, 20);
    QTest::newRow("actual size, scrolled") << 1 << 1 << QPoint(250, 300) << QPoint(10, 20) << QPoint(260, 320);
    QTest::newRow("2x") << 2 << 1 << QPoint() << QPoint(11, 21) << QPoint(5, 10);
    QTest::newRow("2x, scrolled") << 2 << 1 << QPoint(101, 51) << QPoint(11, 21) << QPoint(56, 36);
    QTest::newRow("1/4") << 1 << 4 << QPoint() << QPoint(10, 20) << QPoint(40, 80);
    QTest::newRow("1/4, last pixel") << 1 << 4 << QPoint() << QPoint(224, 174) << QPoint(896, 696);
    QTest::newRow("3/2, scrolled") << 3 << 2 << QPoint(30, 9) << QPoint(0, 0) << QPoint(20, 6);
  }

  void aPointCountsAndShowsThePixelUnderItAtEveryZoomAndScroll() {
    QFETCH(int, num);
    QFETCH(int, den);
    QFETCH(QPoint, scroll);
    QFETCH(QPoint, point);
    QFETCH(QPoint, pixel);
    Drop(WriteBmp(QStringLiteral("unique.bmp"), 900, 700, UniqueColorAt));
    Trigger(ID_VIEW_HIGHLIGHT_COUNTED);
    View()->SetZoom(ViewZoom::Fraction(num, den), QPointF());
    Scroll(scroll);
    QCOMPARE(View()->ScrollOffset(), scroll);
    QCOMPARE(View()->ImagePixelAt(point), pixel);

    // What is drawn there is that pixel.
    QCOMPARE(Shot().pixel(point), ToQRgb(UniqueColorAt(pixel.x(), pixel.y())));
    // The status bar names it.
    SendMouse(View(), QEvent::MouseMove, Qt::NoButton, point);
    QVERIFY(Frame()->PixelPane()->isVisibleTo(Frame()));
    QVERIFY2(Frame()->PixelPane()->text().startsWith(QStringLiteral("(%1, %2)").arg(pixel.x()).arg(pixel.y())),
             qPrintable(Frame()->PixelPane()->text()));
    // A double-click counts it (each colour once) and marks its colour.
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, point);
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Count Result:1")}));
    QCOMPARE(View()->HighlightedColor(), std::optional<PixelColor>(ToPixelColor(UniqueColorAt(pixel.x(), pixel.y()))));
  }

  void scrollBarsOnlyWhenTheImageDoesNotFit() {
    Drop(WriteBmp(QStringLiteral("small.bmp"), 300, 200, UniqueColorAt));
    ViewScroller* scroller = Frame()->Scroller();
    QVERIFY(!scroller->HorizontalBar()->isVisible() && !scroller->VerticalBar()->isVisible());
    QCOMPARE(View()->size(), scroller->size());
    // Larger than the window at 4x: both bars, reaching the hint below.
    for (int i = 0; i < 4; ++i) Trigger(ID_VIEW_ZOOM_IN);  // 3/2, 2, 3, 4
    QCOMPARE(View()->Zoom(), ViewZoom::Fraction(4, 1));
    QVERIFY(scroller->HorizontalBar()->isVisible() && scroller->VerticalBar()->isVisible());
    QCOMPARE(scroller->VerticalBar()->maximum(), 800 + 1 + 29 + 63 - View()->height());
    // The keys scroll too, within the bars' range.
    Scroll(QPoint());
    QTest::keyClick(View(), Qt::Key_Down);
    QTest::keyClick(View(), Qt::Key_Right);
    QCOMPARE(View()->ScrollOffset(), QPoint(20, 20));
    QTest::keyClick(View(), Qt::Key_End);
    QCOMPARE(View()->ScrollOffset(), QPoint(scroller->HorizontalBar()->maximum(), scroller->VerticalBar()->maximum()));
    QCOMPARE(scroller->VerticalBar()->value(), scroller->VerticalBar()->maximum());
    QTest::keyClick(View(), Qt::Key_PageDown);
    QCOMPARE(View()->ScrollOffset().y(), scroller->VerticalBar()->maximum());
    QTest::keyClick(View(), Qt::Key_Home);
    QCOMPARE(View()->ScrollOffset(), QPoint());
    // Ctrl+0 is actual size again, without bars, unscrolled.
    QTest::keyClick(Frame(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(View()->Zoom(), ViewZoom());
    QVERIFY(!scroller->HorizontalBar()->isVisible() && !scroller->VerticalBar()->isVisible());
    QCOMPARE(View()->ScrollOffset(), QPoint());
  }

  void zoomKeepsThePixelUnderTheWheelAndShowsItsPercent() {
    Drop(WriteBmp(QStringLiteral("wheel.bmp"), 900, 700, UniqueColorAt));
    const QPointF at(200, 150);
    const QPoint before = View()->ImagePixelAt(at);
    QWheelEvent wheel(at, View()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(View(), &wheel);
    QCOMPARE(View()->Zoom(), ViewZoom::Fraction(3, 2));
    QCOMPARE(View()->ImagePixelAt(at), before);
    QCOMPARE(Frame()->ZoomPane()->text(), QStringLiteral("150%"));
    QVERIFY(Frame()->ZoomPane()->isVisibleTo(Frame()));

    QTest::keyClick(Frame(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(View()->Zoom(), ViewZoom());
    QVERIFY(!Frame()->ZoomPane()->isVisibleTo(Frame()));  // 100% says nothing
    QTest::keyClick(Frame(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(View()->Zoom(), ViewZoom::Fraction(3, 2));

    // Down to 50% and back, and on to 300% and back: the picture returns
    // exactly, whatever the rounding on the way.
    const QPoint start = View()->ScrollOffset();
    const QPoint pixel = View()->ImagePixelAt(at);
    const auto turn = [&](int notches) {
      QWheelEvent event(at, View()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::ControlModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(View(), &event);
    };
    for (int i = 0; i < 3; ++i) turn(-1);
    QCOMPARE(View()->Zoom(), ViewZoom::Fraction(1, 2));
    for (int i = 0; i < 3; ++i) turn(1);
    QCOMPARE(View()->Zoom(), ViewZoom::Fraction(3, 2));
    QCOMPARE(View()->ScrollOffset(), start);
    QCOMPARE(View()->ImagePixelAt(at), pixel);
    turn(2);
    turn(-2);
    QCOMPARE(View()->ScrollOffset(), start);

    // A plain wheel scrolls.
    const QPoint offset = View()->ScrollOffset();
    QWheelEvent down(at, View()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(View(), &down);
    QCOMPARE(View()->ScrollOffset(), offset + QPoint(0, 60));
  }

  void fitShowsTheWholeScanWithItsCaption() {
    Drop(WriteBmp(QStringLiteral("scan.bmp"), 2000, 1500, [](int x, int y) { return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9}; }));
    QVERIFY(Frame()->Scroller()->HorizontalBar()->isVisible());
    Trigger(ID_VIEW_FIT_TO_WINDOW);
    QVERIFY(!Frame()->Scroller()->HorizontalBar()->isVisible() && !Frame()->Scroller()->VerticalBar()->isVisible());
    QVERIFY(View()->ContentExtent().height() <= View()->height());
    QVERIFY(View()->ImageExtent().width() <= View()->width());
    QVERIFY(View()->Zoom() < ViewZoom::Fraction(1, 2));
    // The frame line is one shown pixel past the shown image.
    const int shownWidth = static_cast<int>(View()->Zoom().ShownLength(2000));
    QCOMPARE(Shot().pixel(shownWidth, 0), qRgb(0, 0, 0));
  }

  // (helpers of the mark's tests; moc takes no templates among the slots)
 private:
  // Whether shown pixel (x, y) holds a pixel of the counted colour: the
  // image pixel drawn there or, zoomed out, one of those skipped before the
  // next shown one.
  template <typename ColorAt>
  static bool HoldsCounted(const ViewZoom& zoom, int x, int y, int width, int height, Rgb counted, ColorAt colorAt) {
    const auto block = [&zoom](int c, int length) {
      const auto first = zoom.ImageCoordinate(c);
      return std::pair<std::int64_t, std::int64_t>(first, std::min<std::int64_t>(length, std::max(first + 1, zoom.ImageCoordinate(c + 1))));
    };
    const auto [x0, x1] = block(x, width);
    const auto [y0, y1] = block(y, height);
    for (std::int64_t iy = y0; iy < y1; ++iy)
      for (std::int64_t ix = x0; ix < x1; ++ix) {
        const Rgb c = colorAt(static_cast<int>(ix), static_cast<int>(iy));
        if (c.r == counted.r && c.g == counted.g && c.b == counted.b) return true;
      }
    return false;
  }

  // Marks a colour on the image shown at a zoom and checks the view pixel
  // by pixel against the same view unmarked: every shown pixel that holds a
  // counted pixel differs from the counted colour and from the unmarked
  // colours of itself and its eight neighbours; every other pixel is
  // unchanged. Returns how many were marked.
  template <typename ColorAt>
  int CheckMark(const ViewZoom& zoom, int width, int height, Rgb counted, ColorAt colorAt) {
    View()->SetZoom(zoom, QPointF());
    View()->SetHighlightedColor(std::nullopt);
    const QImage plain = Shot();
    View()->SetHighlightedColor(ToPixelColor(counted));
    const QImage shot = Shot();
    const int shownWidth = static_cast<int>(zoom.ShownLength(width));
    const int shownHeight = static_cast<int>(zoom.ShownLength(height));
    int marked = 0;
    for (int y = 0; y < std::min(shownHeight, shot.height()); ++y)
      for (int x = 0; x < std::min(shownWidth, shot.width()); ++x) {
        if (!HoldsCounted(zoom, x, y, width, height, counted, colorAt)) {
          if (shot.pixel(x, y) != plain.pixel(x, y)) {
            qWarning("unmarked pixel (%d, %d) changed", x, y);
            return -1;
          }
          continue;
        }
        ++marked;
        if (shot.pixel(x, y) == ToQRgb(counted)) {
          qWarning("marked pixel (%d, %d) keeps the counted colour", x, y);
          return -1;
        }
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (plain.valid(x + dx, y + dy) && shot.pixel(x, y) == plain.pixel(x + dx, y + dy)) {
              qWarning("marked pixel (%d, %d) looks like its unmarked neighbour (%d, %d)", x, y, x + dx, y + dy);
              return -1;
            }
      }
    return marked;
  }

 private slots:
  void theMarkCoversExactlyThePixelsOfTheCountedColour_data() {
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("den");
    QTest::newRow("actual size") << 1 << 1;
    QTest::newRow("3x") << 3 << 1;
    QTest::newRow("1/4") << 1 << 4;
  }

  void theMarkCoversExactlyThePixelsOfTheCountedColour() {
    QFETCH(int, num);
    QFETCH(int, den);
    // Three colours in stripes and blocks.
    auto colorAt = [](int x, int y) {
      return (x / 5 + y / 3) % 3 == 0 ? Rgb{200, 40, 40} : (x * y) % 7 == 1 ? Rgb{40, 200, 40} : Rgb{40, 40, 200};
    };
    Drop(WriteBmp(QStringLiteral("three.bmp"), 120, 90, colorAt));
    QVERIFY(!View()->HighlightCounted());  // off by default
    Trigger(ID_VIEW_HIGHLIGHT_COUNTED);
    View()->SetZoom(ViewZoom::Fraction(num, den), QPointF());
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(1, 1));
    const QPoint picked = View()->ImagePixelAt(QPoint(1, 1));
    const Rgb counted = colorAt(picked.x(), picked.y());
    // With the pointer off the view no object is outlined
    // (objects_view_test.cpp checks the outline): only the mark is left.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(View(), &leave);
    QCOMPARE(View()->HighlightedColor(), std::optional<PixelColor>(ToPixelColor(counted)));
    QVERIFY(CheckMark(View()->Zoom(), 120, 90, counted, colorAt) > 0);

    // The next count outside the image, and the next image, leave no mark.
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(600, 10));
    QVERIFY(!View()->HighlightedColor());
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(1, 1));
    QVERIFY(View()->HighlightedColor());
    Drop(WriteBmp(QStringLiteral("another.bmp"), 10, 10, colorAt));
    QVERIFY(!View()->HighlightedColor());
    QCOMPARE(Shot().pixel(0, 0), ToQRgb(colorAt(0, 0)));
  }

  void everyLoneCountedPixelStandsOutOnEveryBackgroundAtEveryZoom_data() {
    QTest::addColumn<int>("background");
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("den");
    for (const int grey : {0, 255, 128})
      for (const auto& [num, den] : {std::pair{1, 8}, std::pair{1, 1}, std::pair{3, 1}})
        QTest::addRow("grey %d at %d/%d", grey, num, den) << grey << num << den;
  }

  void everyLoneCountedPixelStandsOutOnEveryBackgroundAtEveryZoom() {
    QFETCH(int, background);
    QFETCH(int, num);
    QFETCH(int, den);
    // Ten lone green pixels on one grey, at odd places (zoomed out to 1/8,
    // most of them are not the pixel drawn), a few on the edges, plus a
    // speckle of other colours beside some, so neighbours differ.
    static const QPoint kLone[] = {{3, 5}, {17, 9}, {42, 43}, {77, 1}, {100, 60}, {149, 99}, {0, 0}, {63, 71}, {120, 30}, {5, 97}};
    static int grey;
    grey = background;
    auto colorAt = [](int x, int y) {
      for (const QPoint& p : kLone)
        if (p == QPoint(x, y)) return Rgb{0, 255, 0};
      if (x == 43 && y == 43) return Rgb{255, 0, 255};
      if (x == 64 && y == 71) return Rgb{0, 0, 0};
      if (x == 101 && y == 60) return Rgb{255, 255, 0};
      const auto g = static_cast<std::uint8_t>(grey);
      return Rgb{g, g, g};
    };
    Drop(WriteBmp(QStringLiteral("lone.bmp"), 150, 100, colorAt));
    Trigger(ID_VIEW_HIGHLIGHT_COUNTED);
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(3, 5));
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Count Result:10")}));
    const int marked = CheckMark(ViewZoom::Fraction(num, den), 150, 100, Rgb{0, 255, 0}, colorAt);
    QVERIFY(marked > 0);
    if (num == 1 && den == 1) QCOMPARE(marked, 10);
    if (num == 3) QCOMPARE(marked, 10 * 9);
  }

  void aPaletteImageReadAsEveryKindIsMarkedByItsColours() {
    Doc().SetReadEveryBmpKind(true);
    const QString path = m_dir.filePath(QStringLiteral("grey.bmp"));
    QVERIFY(WriteFileBytes(Bytes(path), Bmp8(6, 5)));  // one grey everywhere
    Drop(path);
    Trigger(ID_VIEW_HIGHLIGHT_COUNTED);
    View()->SetZoom(ViewZoom::Fraction(2, 1), QPointF());
    const QColor grey = Shot().pixelColor(0, 0);
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(3, 3));
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Count Result:30")}));
    const Rgb counted{static_cast<std::uint8_t>(grey.red()), static_cast<std::uint8_t>(grey.green()), static_cast<std::uint8_t>(grey.blue())};
    QCOMPARE(CheckMark(View()->Zoom(), 6, 5, counted, [counted](int, int) { return counted; }), 12 * 10);
  }

  void highlightChoiceIsRemembered() {
    Trigger(ID_VIEW_HIGHLIGHT_COUNTED);
    QVERIFY(View()->HighlightCounted());
    m_app.reset();
    m_hooks = std::make_unique<ScriptedHooks>();
    m_app = std::make_unique<CPeltraApp>(*m_hooks);
    QVERIFY(m_app->InitInstance(std::nullopt));
    QVERIFY(View()->HighlightCounted());
    QVERIFY(Frame()->FindCommand(ID_VIEW_HIGHLIGHT_COUNTED)->isChecked());
    // Off: a double-click counts without marking.
    Trigger(ID_VIEW_HIGHLIGHT_COUNTED);
    Drop(WriteBmp(QStringLiteral("plain.bmp"), 4, 4, UniqueColorAt));
    SendMouse(View(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(1, 1));
    QVERIFY(!View()->HighlightedColor());
  }

  void thePixelCursorMovesWithShiftAndTheArrowsAndEnterCountsIt_data() {
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("den");
    QTest::newRow("actual size") << 1 << 1;
    QTest::newRow("3x") << 3 << 1;
    QTest::newRow("1/8") << 1 << 8;
  }

  void thePixelCursorMovesWithShiftAndTheArrowsAndEnterCountsIt() {
    QFETCH(int, num);
    QFETCH(int, den);
    auto colorAt = [](int x, int y) { return x == 12 && y == 2 ? Rgb{9, 9, 9} : (x + y) % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; };
    Drop(WriteBmp(QStringLiteral("cursor.bmp"), 300, 250, colorAt));
    View()->SetZoom(ViewZoom::Fraction(num, den), QPointF());
    QCursor::setPos(Frame()->mapToGlobal(QPoint(-50, -50)));  // not over the view
    View()->setFocus();
    QVERIFY(!View()->PixelCursor());
    const QImage before = Shot();
    // The first key shows the cursor at the view's corner, then it moves
    // one pixel, or ten with Ctrl, and stops at the image's edges.
    QTest::keyClick(View(), Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(View()->PixelCursor(), std::optional<QPoint>(QPoint(0, 0)));
    QTest::keyClick(View(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(View(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(View(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(View(), Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(View()->PixelCursor(), std::optional<QPoint>(QPoint(11, 2)));
    QTest::keyClick(View(), Qt::Key_Up, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keyClick(View(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(View(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(View(), Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(View()->PixelCursor(), std::optional<QPoint>(QPoint(12, 2)));
    // Its pixel and colour in the status bar, as for the pointer.
    QCOMPARE(Frame()->PixelPane()->text(), QStringLiteral("(12, 2)  R:9 G:9 B:9"));
    // It shows: a dark ring and a light one around the pixel.
    const QImage shot = Shot();
    const auto [left, right] = View()->Zoom().ShownSpan(12);
    const auto [top, bottom] = View()->Zoom().ShownSpan(2);
    QCOMPARE(shot.pixel(static_cast<int>(left) - 1, static_cast<int>(top)), qRgb(0, 0, 0));
    QCOMPARE(shot.pixel(static_cast<int>(right) + 1, static_cast<int>(top)), qRgb(255, 255, 255));
    QCOMPARE(shot.pixel(static_cast<int>(left), static_cast<int>(top)), before.pixel(static_cast<int>(left), static_cast<int>(top)));
    QVERIFY(bottom > top);
    // Enter counts it, exactly as a double-click does, mark and all.
    Trigger(ID_VIEW_HIGHLIGHT_COUNTED);
    QTest::keyClick(View(), Qt::Key_Return);
    QCOMPARE(m_hooks->messages, QStringList({QStringLiteral("Count Result:1")}));
    QCOMPARE(View()->HighlightedColor(), std::optional<PixelColor>(MakePixelColor(9, 9, 9)));
    QTest::keyClick(View(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(View(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(m_hooks->messages.last(), QStringLiteral("Count Result:%1").arg(300 * 250 / 2));
    // Held on the image at its edges, and the view scrolls to keep it in sight.
    for (int i = 0; i < 40; ++i) QTest::keyClick(View(), Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    for (int i = 0; i < 40; ++i) QTest::keyClick(View(), Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(View()->PixelCursor(), std::optional<QPoint>(QPoint(299, 249)));
    const QRect seen(View()->ScrollOffset(), View()->size());
    QVERIFY(seen.contains(static_cast<int>(View()->Zoom().ShownSpan(299).first), static_cast<int>(View()->Zoom().ShownSpan(249).first)));
    // Another image: no cursor, and Enter counts nothing.
    Drop(WriteBmp(QStringLiteral("cursor2.bmp"), 5, 5, UniqueColorAt));
    QVERIFY(!View()->PixelCursor());
    const qsizetype boxes = m_hooks->messages.size();
    QTest::keyClick(View(), Qt::Key_Return);
    QCOMPARE(m_hooks->messages.size(), boxes);
  }

  void keysBrowseAndOpenTheImageList() {
    const QString a = WriteBmp(QStringLiteral("a.bmp"), 3, 3, UniqueColorAt);
    const QString b = WriteBmp(QStringLiteral("b.bmp"), 4, 4, UniqueColorAt);
    QVERIFY(DropUrls(View(), {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    QTest::keyClick(Frame(), Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(Doc().m_currentPath, Bytes(b));
    QTest::keyClick(Frame(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(Doc().m_currentPath, Bytes(a));

    // The Menu key and Shift+F10 open the list at the view's corner when the
    // pointer is elsewhere.
    QCursor::setPos(Frame()->mapToGlobal(QPoint(-50, -50)));
    QTest::keyClick(View(), Qt::Key_Menu);
    QCOMPARE(m_hooks->menus, 1);
    QCOMPARE(m_hooks->menuPosition, View()->mapToGlobal(QPoint(0, 0)));
    QTest::keyClick(View(), Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(m_hooks->menus, 2);
    QCOMPARE(m_hooks->menuTexts.size(), 3);
    // Over the view, at the pointer.
    QCursor::setPos(View()->mapToGlobal(QPoint(70, 40)));
    QTest::keyClick(View(), Qt::Key_Menu);
    QCOMPARE(m_hooks->menus, 3);
    QCOMPARE(m_hooks->menuPosition, View()->mapToGlobal(QPoint(70, 40)));
  }
};

}  // namespace spotwise::testing

QTEST_MAIN(spotwise::testing::ViewZoomTest)
#include "view_zoom_test.moc"
