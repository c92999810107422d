#include "ui/pointed_object.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include <QPainter>
#include <QRegion>

#include "analysis/document/peltra_doc.h"
#include "analysis/objects/object_labeling.h"
#include "analysis/objects/object_summary.h"
#include "platform/run_cancel.h"
#include "platform/usable_resources.h"
#include "ui/view_zoom.h"

namespace spotwise {

PointedObject::PointedObject(const CPeltraDoc& document, QObject* parent) : QObject(parent), m_document(document) {}

PointedObject::~PointedObject() = default;

bool PointedObject::Point(QPoint pixel, PixelColor color) {
  const PixelRows24 rows = m_document.PixelsFromTop();
  const Subject subject{m_document.SelectionCount(), rows.bits, color};
  bool changed = false;
  if (m_subject != subject) {
    changed = Forget();
    m_subject = subject;
  }
  if (m_traced && m_traced->Contains(pixel.x(), pixel.y())) {
    m_wanted.reset();  // back on the outlined object: a search under way only brings the counts
    return changed;
  }
  changed = Leave() || changed;
  // Only a pixel of the colour lies in one of its objects; the others need
  // no search.
  const bool ofColor = HasPixels(rows) && pixel.x() >= 0 && pixel.y() >= 0 && pixel.x() < rows.width &&
                       pixel.y() < rows.height && ColorAt(RowAt(rows, pixel.y()) + std::int64_t{pixel.x()} * 3) == color;
  if (!ofColor) return changed;
  m_wanted = pixel;
  // A search under way goes on: once it ends, the object at the pixel
  // wanted then is searched for unless it is the one found.
  if (!m_job.Running()) Find(pixel);
  return changed;
}

void PointedObject::Find(QPoint pixel) {
  const PixelRows24 rows = m_document.PixelsFromTop();
  const Subject subject = *m_subject;
  const bool count = !m_counted && !m_outOfMemory;
  // The pixels stay readable while the search runs, even if the image is
  // closed meanwhile.
  std::shared_ptr<const void> pixels = m_document.m_image.PixelBlockOwner();
  m_job.Start([this, rows, pixels, subject, pixel, count](const std::atomic<bool>& cancelled) -> std::function<void()> {
    auto found = std::make_shared<Found>();
    const OneColorKeys keys(subject.color);
    try {
      found->traced = TraceObjectAt(rows, pixel.x(), pixel.y(), Connectivity::kEight, &keys);
      if (count) {
        ObjectLabelingOptions options;
        options.keys = &keys;
        options.threads = UsefulLabelingThreads(std::int64_t{rows.width} * rows.height, UsableProcessors());
        options.cancel = &cancelled;
        const ObjectSummary summary = SummaryOf(SummarizeObjects(LabelObjects(rows, options)), subject.color);
        found->counted = true;
        found->objects = summary.objects;
        found->pixels = summary.pixels;
      }
    } catch (const RunCancelled&) {
      // Dropped, or a report of the window being stopped (which stops
      // every count): the object is told without its counts.
      if (cancelled) return nullptr;
    } catch (const std::bad_alloc&) {
      found->outOfMemory = true;
    }
    return [this, subject, pixel, found] { Finished(subject, pixel, std::move(*found)); };
  });
}

void PointedObject::Finished(const Subject& subject, QPoint pixel, Found found) {
  // The image may have been closed or replaced since the search began
  // without the view noticing yet: a result of the old one is dropped.
  if (m_subject != subject || m_document.SelectionCount() != subject.selection ||
      m_document.PixelsFromTop().bits != subject.bits) {
    Forget();
    emit changed();
    return;
  }
  if (found.counted) {
    m_counted = true;
    m_objects = found.objects;
    m_pixels = found.pixels;
  }
  m_outOfMemory = m_outOfMemory || found.outOfMemory;
  if (m_wanted) {
    if (found.traced && found.traced->Contains(m_wanted->x(), m_wanted->y())) {
      m_traced = std::move(found.traced);
      m_wanted.reset();
    } else if (*m_wanted == pixel || found.outOfMemory) {
      m_wanted.reset();  // no object to be found there
    } else {
      Find(*m_wanted);  // the pointer moved on meanwhile
    }
  }
  emit changed();
}

bool PointedObject::Forget() {
  const bool searching = m_job.Running();
  m_job.Cancel();
  m_subject.reset();
  m_counted = m_outOfMemory = false;
  m_wanted.reset();
  const bool shown = m_traced.has_value();
  m_traced.reset();
  if (searching) emit changed();
  return shown;
}

bool PointedObject::Leave() {
  const bool changed = m_traced.has_value();
  m_traced.reset();
  m_wanted.reset();
  return changed;
}

void PointedObject::Clear() { Forget(); }

namespace {

QString RgbText(PixelColor c) { return QStringLiteral("RGB=%1+%2+%3").arg(RedOf(c)).arg(GreenOf(c)).arg(BlueOf(c)); }

}  // namespace

QString PointedObject::StatusText() const {
  if (!m_subject) return QString();
  if (m_outOfMemory) return RgbText(m_subject->color) + QStringLiteral(": not enough memory to count its objects");
  if (!m_traced || !m_counted) return QString();
  return QStringLiteral("%1: %2 px in %3 %4; this one %5 px")
      .arg(RgbText(m_subject->color))
      .arg(m_pixels)
      .arg(m_objects)
      .arg(m_objects == 1 ? QStringLiteral("object") : QStringLiteral("objects"))
      .arg(m_traced->object.pixels);
}

QString PointedObject::CountingText(PixelColor color, std::int64_t pixels) {
  return QStringLiteral("%1: %2 px; counting objects\u2026").arg(RgbText(color)).arg(pixels);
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
