#pragma once

#include <cstdint>
#include <optional>

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QString>

#include "analysis/objects/object_trace.h"
#include "platform/pixel_color.h"
#include "ui/background_job.h"

class QPainter;
class QRegion;

namespace spotwise {

class CPeltraDoc;
class ViewZoom;

// The object under the pointer in the view's marked colour: how many
// objects that colour makes (counted once per colour and image), the one
// the pointer is on, and its outline. 8-connected, exact colours, 24-bit
// images only (a palette image has no objects here).
//
// Tracing an object and counting a colour's objects read the whole object
// or the whole image (a tenth of a second for a photo's background), so
// both are done off the interface thread: changed() tells when the result
// is there. One search runs at a time; a pointer that moves on meanwhile
// is followed once it ends, and a result that belongs to another image or
// colour than the one now pointed at is dropped.
class PointedObject : public QObject {
  Q_OBJECT

 public:
  explicit PointedObject(const CPeltraDoc& document, QObject* parent = nullptr);
  ~PointedObject() override;

  // Follows the pointer to pixel (x, y from the top) for objects of color
  // in the document's current image: the object there becomes the pointed
  // one once it is found, or none when the pixel lies in no object of that
  // colour. True when the outline changed at once (the pointer left the
  // outlined object).
  bool Point(QPoint pixel, PixelColor color);
  // The pointer left: no object is pointed at (the counts are kept).
  bool Leave();
  // Another image: nothing is kept, and a search under way is dropped.
  void Clear();
  bool HasObject() const { return m_traced.has_value(); }
  const std::optional<TracedObject>& Traced() const { return m_traced; }
  // True while the object pointed at is searched for, or its colour's
  // objects counted.
  bool Finding() const { return m_job.Running(); }

  // "RGB=61+127+184: 55525 px in 112 objects; this one 480 px", or empty
  // when no object is pointed at or its colour's objects are not counted.
  QString StatusText() const;
  // What the status bar says of a counted colour while its objects are
  // still being counted: "RGB=61+127+184: 55525 px; counting objects…".
  static QString CountingText(PixelColor color, std::int64_t pixels);

  // Outlines the pointed object on the view: the shown picture at zoom,
  // scrolled by offset.
  void PaintOutline(QPainter& painter, const QRegion& region, const ViewZoom& zoom, QPoint offset) const;
  // The outline's colour: apart from every colour of the mark.
  static QRgb OutlineColor();

 signals:
  // A search ended (its object and counts are in), or one under way was
  // dropped: the outline and the status text may have changed.
  void changed();

 private:
  // What the counts and the outline belong to: the image (its selection
  // and its pixels) and the colour.
  struct Subject {
    std::uint64_t selection = 0;
    const std::uint8_t* bits = nullptr;
    PixelColor color = 0;
    friend bool operator==(const Subject&, const Subject&) = default;
  };
  // What a search found.
  struct Found {
    std::optional<TracedObject> traced;
    bool counted = false;     // the colour's objects were counted
    bool outOfMemory = false;
    std::int64_t objects = 0;
    std::int64_t pixels = 0;
  };
  // Starts the search for the object at pixel (and the counts, unless known).
  void Find(QPoint pixel);
  void Finished(const Subject& subject, QPoint pixel, Found found);
  // Forgets the subject and everything found of it; true when an outline
  // was shown.
  bool Forget();

  const CPeltraDoc& m_document;
  std::optional<Subject> m_subject;
  bool m_counted = false;
  bool m_outOfMemory = false;
  std::int64_t m_objects = 0;
  std::int64_t m_pixels = 0;
  std::optional<TracedObject> m_traced;
  // The pixel last pointed at while it lies in no found object: the
  // search under way (or the next one) is for it.
  std::optional<QPoint> m_wanted;
  // Last, so it goes first: its threads are stopped and joined before the
  // rest of this object.
  BackgroundJob m_job;
};

}  // namespace spotwise
