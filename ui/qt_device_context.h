#pragma once

#include <cstdint>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>

#include "platform/device_context.h"

class QPainter;

namespace spotwise {

// Converts part of a pixel block into a Qt image; part is in picture
// coordinates (row 0 at the top as displayed) and must lie inside it.
QImage DibToQImage(const BitmapInfo& info, const std::uint8_t* bits, const QRect& part);

// A device context that draws through a QPainter: the screen during a paint
// event, or a printed page. Only what falls inside the exposed region is
// converted and drawn, so a paint costs the size of the exposed area, not the
// size of the image.
class QtDeviceContext final : public DeviceContext {
 public:
  // exposed: the area that needs drawing, in the painter's coordinates.
  // font: the font for TextOut.
  QtDeviceContext(QPainter& painter, QRegion exposed, QFont font);

  bool IsPaletteDevice() const override { return false; }  // true colour everywhere
  const Palette* SelectPalette(const Palette* palette, bool forceBackground) override;
  unsigned RealizePalette() override { return 0; }
  int SetDIBitsToDevice(int x, int y, const BitmapInfo& info, const std::uint8_t* bits) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void SetBkMode(BackgroundMode mode) override { m_backgroundMode = mode; }
  void SetTextColor(DeviceColor color) override;
  void TextOut(int x, int y, std::string_view text) override;

 private:
  QPainter& m_painter;
  QRegion m_exposed;
  QFont m_font;
  QPoint m_penPosition;
  QColor m_textColor{Qt::black};
  BackgroundMode m_backgroundMode = BackgroundMode::kOpaque;
  const Palette* m_palette = nullptr;
};

}  // namespace spotwise
