// The QPainter device context: pixel blocks land 1:1 and only inside the
// exposed region, lines leave out their end point exactly as the in-memory
// raster device draws them, and text honours the background mode.

#include <memory>

#include <QPainter>
#include <QTest>

#include "bmp_builder.h"
#include "image/dib_image.h"
#include "platform/raster_device.h"
#include "ui/qt_device_context.h"
#include "ui/peltra_view.h"

namespace spotwise::testing {

namespace {

// Builds the BMP in memory and loads it through the stream. A failure ends the program, as QVERIFY
// cannot be used in a function that returns a value.
std::unique_ptr<CDibImage> LoadImage(const BmpParts& parts) {
  MemoryStream stream(BuildBmp(parts));
  auto image = std::make_unique<CDibImage>();
  if (!image->LoadFromStream(stream)) qFatal("test picture does not load");
  return image;
}

// RGB32 pixels read back with full alpha, so they compare equal to qRgb values.
QImage Canvas(int width, int height, QRgb color) {
  QImage canvas(width, height, QImage::Format_RGB32);
  canvas.fill(color);
  return canvas;
}

}  // namespace

class DeviceContextTest : public QObject {
  Q_OBJECT

 private slots:
  void drawsOnlyInsideTheExposedRegion() {
    std::vector<std::vector<Rgb>> rows(10, std::vector<Rgb>(10, Rgb{200, 10, 20}));
    rows[0][0] = Rgb{1, 2, 3};  // marks the top-left pixel
    const auto image = LoadImage(Bmp24(rows));

    QImage canvas = Canvas(20, 20, qRgb(255, 255, 255));
    {
      QPainter painter(&canvas);
      // A strip of columns 0 to 4 over the full height, and a 2 x 2 square at (7, 7) inside the
      // picture.
      QRegion exposed = QRegion(QRect(0, 0, 5, 20)) + QRegion(QRect(7, 7, 2, 2));
      QtDeviceContext dc(painter, exposed, CPeltraView::CaptionFont());
      // The result is the full 10 although the region lets only part of the 10 x 10 picture
      // through.
      QCOMPARE(image->Draw(dc, 2, 3, false), 10);
    }
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        // Drawn at (2, 3), the picture covers x 2 to 11 and y 3 to 12. The region leaves 3 columns
        // of 10 rows and the square's 4 pixels: 34 in all, the marked corner among them.
        const bool inImage = x >= 2 && x < 12 && y >= 3 && y < 13;
        const bool inExposed = x < 5 || (x >= 7 && x < 9 && y >= 7 && y < 9);
        const QRgb want = !(inImage && inExposed) ? qRgb(255, 255, 255)
                          : x == 2 && y == 3      ? qRgb(1, 2, 3)
                                                  : qRgb(200, 10, 20);
        QCOMPARE(canvas.pixel(x, y), want);
      }
  }

  void topDownAndIndexedBlocksShowTheRightWayUp() {
    const Rgb top{10, 20, 30}, bottom{40, 50, 60};
    // A BMP file stores its rows from the bottom up or from the top down; both have to show the
    // same picture.
    for (const bool topDown : {false, true}) {
      const auto image = LoadImage(Bmp24({{top}, {bottom}}, topDown));
      QImage canvas = Canvas(1, 2, qRgb(255, 255, 255));
      {
        // The inner block ends the painter before the canvas is read.
        QPainter painter(&canvas);
        QtDeviceContext dc(painter, QRegion(canvas.rect()), CPeltraView::CaptionFont());
        image->Draw(dc, 0, 0, false);
      }
      QCOMPARE(canvas.pixel(0, 0), qRgb(10, 20, 30));
      QCOMPARE(canvas.pixel(0, 1), qRgb(40, 50, 60));
    }
  }

  void linesMatchTheRasterDevice_data() {
    QTest::addColumn<QList<QPoint>>("points");
    QTest::newRow("the image frame: down, then back left") << QList<QPoint>{{6, 0}, {6, 4}, {0, 4}};
    QTest::newRow("right, then up") << QList<QPoint>{{1, 7}, {8, 7}, {8, 1}};
    QTest::newRow("slopes") << QList<QPoint>{{0, 0}, {9, 3}, {2, 9}};
    QTest::newRow("zero length") << QList<QPoint>{{3, 3}, {3, 3}};
  }

  // Both devices get the same calls and the raster device is the reference. Untouched pixels are
  // compared too, so the canvas starts white to match its background.
  void linesMatchTheRasterDevice() {
    QFETCH(QList<QPoint>, points);
    RasterDevice raster(10, 10);
    QImage canvas = Canvas(10, 10, qRgb(255, 255, 255));
    {
      QPainter painter(&canvas);
      QtDeviceContext dc(painter, QRegion(canvas.rect()), CPeltraView::CaptionFont());
      dc.MoveTo(points[0].x(), points[0].y());
      raster.MoveTo(points[0].x(), points[0].y());
      for (qsizetype i = 1; i < points.size(); ++i) {
        dc.LineTo(points[i].x(), points[i].y());
        raster.LineTo(points[i].x(), points[i].y());
      }
    }
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        // The raster device keeps red in the low byte, while qRgb takes the channels one by one:
        // 0x0000ff becomes qRgb(255, 0, 0).
        const DeviceColor c = raster.PixelAt(x, y);
        QCOMPARE(canvas.pixel(x, y), qRgb(static_cast<int>(c & 0xff), static_cast<int>(c >> 8 & 0xff),
                                          static_cast<int>(c >> 16 & 0xff)));
      }
  }

  void textFillsItsBackgroundOnlyWhenOpaque() {
    for (const BackgroundMode mode : {BackgroundMode::kOpaque, BackgroundMode::kTransparent}) {
      // The grey of 90 lies between the two things counted: black text over it cannot give white,
      // so white comes from the background fill, and a red below 40 comes from the glyphs.
      QImage canvas = Canvas(120, 30, qRgb(90, 90, 90));
      {
        QPainter painter(&canvas);
        QtDeviceContext dc(painter, QRegion(canvas.rect()), CPeltraView::CaptionFont());
        dc.SetBkMode(mode);
        dc.SetTextColor(MakePixelColor(0, 0, 0));
        // The last two bytes are one character in UTF-8, so the text has to be decoded before it
        // is drawn.
        dc.TextOut(2, 2, "Wi\xc3\xa9");  // bytes, shown decoded
      }
      int white = 0, dark = 0;
      for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
          white += canvas.pixel(x, y) == qRgb(255, 255, 255);
          dark += qRed(canvas.pixel(x, y)) < 40;
        }
      QVERIFY(dark > 0);
      QCOMPARE(white > 0, mode == BackgroundMode::kOpaque);
    }
  }
};

}  // namespace spotwise::testing

QTEST_MAIN(spotwise::testing::DeviceContextTest)
#include "device_context_test.moc"
