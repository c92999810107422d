// The mark made a band at a time: once done, the same pixels as the whole
// mark at once, at every zoom, after a scroll in the middle, and after a
// change of zoom or image that makes the work done so far void.

#include <memory>
#include <optional>

#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "analysis/classes/listed_colors.h"
#include "ui/highlight_mark.h"
#include "ui/sliced_mark.h"
#include "ui_test_support.h"

namespace spotwise {
namespace {

using testing::Rgb;

// Patches of three listed colours on a field of many unlisted ones, so the
// marks' colours vary with their neighbours.
Rgb PixelAt(int x, int y) {
  if ((x / 7 + y / 5) % 3 == 0) return Rgb{0, 0, 0};
  if ((x / 3 + y / 4) % 4 == 0) return Rgb{255, 255, 255};
  if ((x + y) % 11 == 0) return Rgb{128, 128, 128};
  return Rgb{static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 3), static_cast<std::uint8_t>(x ^ y)};
}

// The mark as the view shows it: painted over rect (shown coordinates).
QImage Painted(const SlicedMark& mark, const QRect& rect) {
  QImage shot(rect.size(), QImage::Format_ARGB32_Premultiplied);
  shot.fill(Qt::transparent);
  QPainter painter(&shot);
  mark.Paint(painter, rect, rect.topLeft());
  painter.end();
  return shot;
}

}  // namespace

class SlicedMarkTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_folder;
  CDibImage m_image;
  std::shared_ptr<const ListedColors> m_listed;
  SlicedMark::Target m_target;
  bool m_marking = true;

  std::optional<SlicedMark::Target> Target() const { return m_marking ? std::optional(m_target) : std::nullopt; }
  QImage Whole(const QRect& rect) const {
    return HighlightMark(m_image, m_target.width, m_target.height, m_target.marked, m_target.zoom).Paint(rect);
  }

 private slots:
  void initTestCase() {
    const QString path = m_folder.filePath(QStringLiteral("photo.bmp"));
    QVERIFY(testing::WritePictureBmp(path, 300, 200, PixelAt));
    QCOMPARE(m_image.LoadFromFile(testing::Bytes(path)), 1);
    ClassLegend legend;
    legend.classes = {{"black", MakePixelColor(0, 0, 0)}, {"white", MakePixelColor(255, 255, 255)},
                      {"grey", MakePixelColor(128, 128, 128)}};
    m_listed = std::make_shared<const ListedColors>(legend);
  }

  void init() {
    m_target = SlicedMark::Target{&m_image, 300, 200, MarkedPixels::Unlisted(m_listed), ViewZoom(), 1, QRect(0, 0, 120, 90)};
    m_marking = true;
  }

  void bandsMakeTheWholeMark_data() {
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("den");
    QTest::addColumn<QRect>("visible");
    QTest::newRow("1/8, the whole image and the paper around it") << 1 << 8 << QRect(-5, -5, 60, 40);
    QTest::newRow("1/3, off the top left corner") << 1 << 3 << QRect(-20, -10, 80, 50);
    QTest::newRow("actual size, inside") << 1 << 1 << QRect(40, 30, 150, 100);
    QTest::newRow("actual size, over the bottom right corner") << 1 << 1 << QRect(250, 160, 90, 70);
    QTest::newRow("3x, inside") << 3 << 1 << QRect(301, 202, 200, 150);
  }
  void bandsMakeTheWholeMark() {
    QFETCH(int, num);
    QFETCH(int, den);
    QFETCH(QRect, visible);
    m_target.zoom = ViewZoom::Fraction(num, den);
    m_target.visible = visible;
    SlicedMark mark([this] { return Target(); }, nullptr);
    QSignalSpy bands(&mark, &SlicedMark::bandMade);
    QVERIFY(mark.Pending());
    mark.Start();
    QTRY_VERIFY(!mark.Pending());
    QVERIFY(!bands.isEmpty());
    const QRect shown = visible & HighlightMark(m_image, 300, 200, m_target.marked, m_target.zoom).Shown();
    QCOMPARE(Painted(mark, shown), Whole(shown));
  }

  void scrollingKeepsWhatIsDoneAndMakesTheRest() {
    // Far more bands than one event makes.
    m_target.zoom = ViewZoom::Fraction(3, 1);
    m_target.visible = QRect(0, 0, 600, 400);
    SlicedMark mark([this] { return Target(); }, nullptr);
    QSignalSpy bands(&mark, &SlicedMark::bandMade);
    mark.Start();
    QVERIFY(bands.wait());
    QVERIFY(mark.Pending());
    m_target.visible = QRect(250, 150, 600, 400);
    mark.Start();
    QTRY_VERIFY(!mark.Pending());
    QCOMPARE(Painted(mark, m_target.visible), Whole(m_target.visible));
    // Back where it began: the same pixels.
    m_target.visible = QRect(0, 0, 600, 400);
    QVERIFY(mark.Pending());
    mark.Start();
    QTRY_VERIFY(!mark.Pending());
    QCOMPARE(Painted(mark, m_target.visible), Whole(m_target.visible));
  }

  void anotherZoomOrImageShowsNothingOfTheOldMark() {
    SlicedMark mark([this] { return Target(); }, nullptr);
    mark.Start();
    QTRY_VERIFY(!mark.Pending());
    const auto blank = [&] {
      const QImage shot = Painted(mark, m_target.visible);
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
          if (qAlpha(shot.pixel(x, y)) != 0) return false;
      return true;
    };
    QVERIFY(!blank());
    m_target.zoom = ViewZoom::Fraction(2, 1);
    QVERIFY(mark.Pending());
    QVERIFY(blank());  // until made anew at this zoom
    mark.Start();
    QTRY_VERIFY(!mark.Pending());
    QCOMPARE(Painted(mark, m_target.visible), Whole(m_target.visible));
    m_target.selection = 2;  // another image
    QVERIFY(mark.Pending());
    QVERIFY(blank());
    m_marking = false;  // nothing to mark: nothing pending
    QVERIFY(!mark.Pending());
    mark.Start();
    QVERIFY(blank());
  }
};

}  // namespace spotwise

QTEST_MAIN(spotwise::SlicedMarkTest)
#include "sliced_mark_test.moc"
