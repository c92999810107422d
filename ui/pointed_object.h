#pragma once

#include <cstdint>
#include <optional>

#include <QColor>
#include <QPoint>
#include <QString>

#include "analysis/objects/object_trace.h"
#include "platform/pixel_color.h"

class QPainter;
class QRegion;

namespace spotwise {

class CPeltraDoc;
class ViewZoom;

// The object under the pointer in the view's marked colour: how many
// objects that colour makes (counted once per colour and image), the one
// the pointer is on, and its outline. 8-connected, exact colours, 24-bit
// images only (a palette image has no objects here).
class PointedObject {
 public:
  // Follows the pointer to pixel (x, y from the top) for objects of color:
  // the object there becomes the pointed one, or none when the pixel lies
  // in no object of that colour. True when the pointed object changed.
  bool Point(const CPeltraDoc& document, QPoint pixel, PixelColor color);
  // The pointer left: no object is pointed at (the counts are kept).
  bool Leave();
  // Another image: nothing is kept.
  void Clear();
  bool HasObject() const { return m_traced.has_value(); }
  const std::optional<TracedObject>& Traced() const { return m_traced; }

  // "RGB=61+127+184: 55525 px in 112 objects; this one 480 px", or empty
  // when no object is pointed at.
  QString StatusText() const;

  // Outlines the pointed object on the view: the shown picture at zoom,
  // scrolled by offset.
  void PaintOutline(QPainter& painter, const QRegion& region, const ViewZoom& zoom, QPoint offset) const;
  // The outline's colour: apart from every colour of the mark.
  static QRgb OutlineColor();

 private:
  // What the counted objects belong to: the image (its selection and its
  // pixels) and the colour.
  std::uint64_t m_selection = 0;
  const std::uint8_t* m_bits = nullptr;
  std::optional<PixelColor> m_color;
  std::int64_t m_objects = 0;
  std::int64_t m_pixels = 0;

  std::optional<TracedObject> m_traced;
};

}  // namespace spotwise
