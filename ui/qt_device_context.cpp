#include "ui/qt_device_context.h"
#include "ui/path_text.h"

#include <algorithm>
#include <cstdlib>

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include "platform/dib_pixels.h"
#include "platform/dib_section.h"
#include "platform/line_pixels.h"

namespace spotwise {

namespace {

static_assert(sizeof(DeviceColor) == sizeof(QRgb), "rows are converted in place in the image's scan lines");

QRgb ToQRgb(DeviceColor c) { return qRgb(static_cast<int>(c & 0xff), static_cast<int>(c >> 8 & 0xff), static_cast<int>(c >> 16 & 0xff)); }

QColor ToQColor(DeviceColor c) { return QColor::fromRgb(ToQRgb(c)); }

}  // namespace

QImage DibToQImage(const BitmapInfo& info, const std::uint8_t* bits, const QRect& part) {
  QImage image(part.size(), QImage::Format_RGB32);
  if (image.isNull()) return image;
  for (int row = 0; row < part.height(); ++row) {
    auto* line = reinterpret_cast<DeviceColor*>(image.scanLine(row));
    ReadDibRow(info, bits, part.top() + row, part.left(), part.width(), line);
    for (int i = 0; i < part.width(); ++i) line[i] = ToQRgb(line[i]);
  }
  return image;
}

QtDeviceContext::QtDeviceContext(QPainter& painter, QRegion exposed, QFont font)
    : m_painter(painter), m_exposed(std::move(exposed)), m_font(std::move(font)) {}

const Palette* QtDeviceContext::SelectPalette(const Palette* palette, bool /*forceBackground*/) {
  // A true-colour surface shows every colour as it is; the palette is only
  // remembered so the caller gets its previous one back.
  const Palette* previous = m_palette;
  m_palette = palette;
  return previous;
}

int QtDeviceContext::SetDIBitsToDevice(int x, int y, const BitmapInfo& info, const std::uint8_t* bits) {
  if (!bits) return 0;
  const DibLayoutResult described = DescribeDibLayout(info.bmiHeader);
  if (described.refusal) return 0;
  const std::int64_t width = info.bmiHeader.biWidth;
  const std::int64_t rows = described.layout.rows;

  // Clip the picture's rectangle to the exposed area in 64 bits: a picture
  // may reach far beyond what a QRect can hold.
  const QRect bounds = m_exposed.boundingRect();
  const std::int64_t left = std::max<std::int64_t>(x, bounds.left());
  const std::int64_t top = std::max<std::int64_t>(y, bounds.top());
  const std::int64_t right = std::min<std::int64_t>(x + width, std::int64_t{bounds.right()} + 1);
  const std::int64_t bottom = std::min<std::int64_t>(y + rows, std::int64_t{bounds.bottom()} + 1);
  if (left < right && top < bottom) {
    const QRect visible(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                        static_cast<int>(bottom - top));
    for (const QRect& exposedPart : m_exposed) {
      const QRect target = exposedPart & visible;
      if (target.isEmpty()) continue;
      const QImage image = DibToQImage(info, bits, target.translated(-x, -y));
      m_painter.drawImage(target.topLeft(), image);
    }
  }
  return static_cast<int>(rows);
}

void QtDeviceContext::MoveTo(int x, int y) { m_penPosition = QPoint(x, y); }

void QtDeviceContext::LineTo(int x, int y) {
  // One-pixel black line that leaves out its end point, drawn as filled unit
  // squares so it stays exact on the screen and scales with a printed page.
  const QColor black(Qt::black);
  const int x0 = m_penPosition.x(), y0 = m_penPosition.y();
  if (y0 == y && x0 != x) {
    const int from = x0 < x ? x0 : x + 1;
    m_painter.fillRect(QRect(from, y, std::abs(x - x0), 1), black);
  } else if (x0 == x && y0 != y) {
    const int from = y0 < y ? y0 : y + 1;
    m_painter.fillRect(QRect(x, from, 1, std::abs(y - y0)), black);
  } else if (x0 != x) {
    // Any other slope, pixel by pixel.
    ForEachLinePixel(x0, y0, x, y, [this, &black](int px, int py) { m_painter.fillRect(QRect(px, py, 1, 1), black); });
  }
  m_penPosition = QPoint(x, y);
}

void QtDeviceContext::SetTextColor(DeviceColor color) { m_textColor = ToQColor(color); }

void QtDeviceContext::TextOut(int x, int y, std::string_view text) {
  // The bytes stay bytes in the document; only here are they decoded, to
  // show them.
  const QString shown = QStringFromCoreText(text);
  m_painter.setFont(m_font);
  const QFontMetrics metrics = m_painter.fontMetrics();
  if (m_backgroundMode == BackgroundMode::kOpaque)
    m_painter.fillRect(QRect(x, y, metrics.horizontalAdvance(shown), metrics.height()), Qt::white);
  m_painter.setPen(m_textColor);
  m_painter.drawText(QPoint(x, y + metrics.ascent()), shown);
}

}  // namespace spotwise
