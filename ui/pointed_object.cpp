#include "ui/pointed_object.h"

#include <algorithm>
#include <climits>
#include <thread>

#include <QPainter>
#include <QRegion>

#include "analysis/document/peltra_doc.h"
#include "analysis/objects/object_labeling.h"
#include "analysis/objects/object_summary.h"
#include "ui/view_zoom.h"

namespace spotwise {

bool PointedObject::Point(const CPeltraDoc& document, QPoint pixel, PixelColor color) {
  const PixelRows24 rows = document.PixelsFromTop();
  const bool counted = m_selection == document.SelectionCount() && m_bits == rows.bits && m_color == color;
  if (counted && m_traced && m_traced->Contains(pixel.x(), pixel.y())) return false;
  const OneColorKeys keys(color);
  std::optional<TracedObject> traced = TraceObjectAt(rows, pixel.x(), pixel.y(), Connectivity::kEight, &keys);
  if (!traced) return Leave();
  if (!counted) {
    // The colour's objects, counted once for this image: on every core, as
    // the window waits for it (a double-click's count waits as long).
    ObjectLabelingOptions options;
    options.keys = &keys;
    options.threads = UsefulLabelingThreads(std::int64_t{rows.width} * rows.height,
                                            static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    const ObjectSummary summary = SummaryOf(SummarizeObjects(LabelObjects(rows, options)), color);
    m_selection = document.SelectionCount();
    m_bits = rows.bits;
    m_color = color;
    m_objects = summary.objects;
    m_pixels = summary.pixels;
  }
  m_traced = std::move(traced);
  return true;
}

bool PointedObject::Leave() {
  const bool changed = m_traced.has_value();
  m_traced.reset();
  return changed;
}

void PointedObject::Clear() {
  m_traced.reset();
  m_color.reset();
  m_bits = nullptr;
}

QString PointedObject::StatusText() const {
  if (!m_traced || !m_color) return QString();
  const PixelColor c = *m_color;
  return QStringLiteral("RGB=%1+%2+%3: %4 px in %5 %6; this one %7 px")
      .arg(RedOf(c))
      .arg(GreenOf(c))
      .arg(BlueOf(c))
      .arg(m_pixels)
      .arg(m_objects)
      .arg(m_objects == 1 ? QStringLiteral("object") : QStringLiteral("objects"))
      .arg(m_traced->object.pixels);
}

// Rose: none of the mark's vivid colours, so the outline never blends into
// the mark it crosses.
QRgb PointedObject::OutlineColor() { return qRgb(255, 0, 128); }

void PointedObject::PaintOutline(QPainter& painter, const QRegion& region, const ViewZoom& zoom, QPoint offset) const {
  if (!m_traced) return;
  // Two shown pixels wide, astride each edge between the object and the
  // rest, so it shows at any zoom; only the segments in the repainted part.
  const QRect bounds = region.boundingRect();
  const QColor color = QColor::fromRgb(OutlineColor());
  // The image rows whose edges can reach the repainted part.
  const auto firstRow = zoom.ImageCoordinate(std::max<std::int64_t>(0, std::int64_t{bounds.top()} + offset.y() - 1));
  const auto lastRow = zoom.ImageCoordinate(std::max<std::int64_t>(0, std::int64_t{bounds.bottom()} + offset.y() + 1));
  const auto clamp = [](std::int64_t row) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(row, 0, INT32_MAX)); };
  for (const OutlineSegment& s : OutlineOf(*m_traced, clamp(firstRow - 1), clamp(lastRow))) {
    const auto sx0 = zoom.ShownLength(s.x0) - offset.x(), sy0 = zoom.ShownLength(s.y0) - offset.y();
    const auto sx1 = zoom.ShownLength(s.x1) - offset.x(), sy1 = zoom.ShownLength(s.y1) - offset.y();
    const QRect rect = s.y0 == s.y1 ? QRect(QPoint(static_cast<int>(sx0), static_cast<int>(sy0) - 1),
                                            QPoint(static_cast<int>(sx1) - 1, static_cast<int>(sy0)))
                                    : QRect(QPoint(static_cast<int>(sx0) - 1, static_cast<int>(sy0)),
                                            QPoint(static_cast<int>(sx0), static_cast<int>(sy1) - 1));
    if (rect.intersects(bounds)) painter.fillRect(rect, color);
  }
}

}  // namespace spotwise
