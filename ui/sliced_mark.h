#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QImage>
#include <QObject>
#include <QRect>
#include <QRegion>
#include <QTimer>

#include "image/dib_image.h"
#include "ui/highlight_mark.h"
#include "ui/view_zoom.h"

class QPainter;

namespace spotwise {

// A mark worked out a band of rows at a time between events, for the part
// of the picture in sight. Marking nearly every pixel of a photo takes
// over 100 ms for one screenful, too long to do within a paint: the view
// draws what is done, and the rest shows as the bands are made. Each
// band's pixels are exactly HighlightMark's (they depend on the pixel and
// its neighbours only, never on the part asked for).
class SlicedMark : public QObject {
  Q_OBJECT

 public:
  // What to mark, and where the view looks (shown coordinates).
  struct Target {
    const CDibImage* image = nullptr;
    int width = 0;
    int height = 0;
    MarkedPixels marked;
    ViewZoom zoom;
    std::uint64_t selection = 0;  // the document's; another image starts over
    QRect visible;
  };
  // target answers for the view at each band: nothing while there is
  // nothing to mark.
  SlicedMark(std::function<std::optional<Target>()> target, QObject* parent);

  // Goes on making bands (between events) until what is in sight is done.
  void Start();
  // True until the mark of what is in sight is complete.
  bool Pending() const;
  // The finished part of the mark over part (shown coordinates), drawn at
  // part's place less offset.
  void Paint(QPainter& painter, const QRect& part, QPoint offset) const;

 signals:
  // A band is done (shown coordinates): the view repaints it.
  void bandMade(const QRect& band);

 private:
  // Adopts the target: the work done so far is kept where it still holds.
  bool Follow(const std::optional<Target>& target);
  void MakeBands();
  bool SameMark(const Target& target) const;

  std::function<std::optional<Target>()> m_target;
  std::optional<Target> m_current;  // what the work below is for
  QRect m_area;                     // in sight and on the image
  QImage m_mark;                    // over m_area, transparent where not done
  QRegion m_done;
  QTimer m_bands;
};

}  // namespace spotwise
