/*
 * Builds a highlight image in bands on a zero-interval timer, so other events run between the
 * slices. Each timeout calls MakeBands, which has Follow bring the stored target, area, image and
 * finished region in line with the callback's answer, then paints what is missing. Pending and
 * Paint ask the callback themselves, so they notice a changed target before the next timeout has
 * adopted it.
 */
#include "ui/sliced_mark.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QPainter>

namespace spotwise {

namespace {

// About 2 ms of marking on a photo with every pixel marked: a few bands per
// event keep the longest pause of the window well under 50 ms, and the
// extra row above and below that each band reads stays a small cost.
constexpr int kBandPixels = 24'000;
constexpr auto kBandsPerEvent = std::chrono::milliseconds(4);

bool SameMarked(const MarkedPixels& a, const MarkedPixels& b) {
  return a.kind == b.kind && a.color == b.color && a.value == b.value && a.listed == b.listed;
}

}  // namespace

SlicedMark::SlicedMark(std::function<std::optional<Target>()> target, QObject* parent)
    : QObject(parent), m_target(std::move(target)) {
  m_bands.setInterval(0);
  connect(&m_bands, &QTimer::timeout, this, &SlicedMark::MakeBands);
}

// The visible rectangle is left out of the comparison, so scrolling alone does not discard
// finished bands. Bits() is compared besides the pointer to catch the same image object holding
// another pixel buffer.
bool SlicedMark::SameMark(const Target& target) const {
  return m_current && m_current->image == target.image && m_current->width == target.width &&
         m_current->height == target.height && SameMarked(m_current->marked, target.marked) &&
         m_current->zoom == target.zoom &&
         m_current->selection == target.selection && target.image && m_current->image->Bits() == target.image->Bits();
}

bool SlicedMark::Follow(const std::optional<Target>& target) {
  if (!target) {
    m_current.reset();
    m_mark = QImage();
    m_done = QRegion();
    m_area = QRect();
    return false;
  }
  const QRect area = target->visible & HighlightMark(*target->image, target->width, target->height, target->marked, target->zoom).Shown();
  if (SameMark(*target) && area == m_area) return true;
  QImage mark(area.size(), QImage::Format_ARGB32_Premultiplied);
  mark.fill(Qt::transparent);
  QRegion done;
  // An empty area gives a null image, which a QPainter cannot draw on.
  if (SameMark(*target) && !mark.isNull() && !m_mark.isNull()) {
    // Scrolled or resized: what was made and is still in sight stays.
    done = m_done & area;
    QPainter painter(&mark);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The old image is shifted to the new origin: if the area's top moves from 100 to 150, it is
    // drawn at row -50, so shown row 150 lands on row 0.
    painter.drawImage(m_area.topLeft() - area.topLeft(), m_mark);
  }
  m_current = target;
  m_area = area;
  m_mark = std::move(mark);
  m_done = std::move(done);
  return true;
}

void SlicedMark::Start() {
  if (Pending()) m_bands.start();
}

bool SlicedMark::Pending() const {
  const std::optional<Target> target = m_target();
  if (!target) return false;
  if (!SameMark(*target)) return true;
  const QRect area = target->visible & HighlightMark(*target->image, target->width, target->height, target->marked, target->zoom).Shown();
  return !(QRegion(area) - m_done).isEmpty();
}

void SlicedMark::MakeBands() {
  if (!Follow(m_target())) {
    m_bands.stop();
    return;
  }
  const HighlightMark mark(*m_current->image, m_current->width, m_current->height, m_current->marked, m_current->zoom);
  const auto start = std::chrono::steady_clock::now();
  QRegion left = QRegion(m_area) - m_done;
  while (!left.isEmpty()) {
    const QRect next = *left.begin();
    // A rectangle 800 wide gets 24,000 / 800 = 30 rows. One wider than 24,000 would get 0 and
    // never finish, so the clamp gives it at least one row.
    const int rows = std::clamp(kBandPixels / std::max(1, next.width()), 1, next.height());
    const QRect band(next.topLeft(), QSize(next.width(), rows));
    const QImage made = mark.Paint(band);
    QPainter painter(&m_mark);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(band.topLeft() - m_area.topLeft(), made);
    // The painter lets go of m_mark before bandMade is emitted, since a receiver may call Paint at
    // once.
    painter.end();
    m_done += band;
    left -= band;
    emit bandMade(band);
    // Checked after the band, so each event makes progress even when one band exceeds the budget.
    if (std::chrono::steady_clock::now() - start >= kBandsPerEvent) break;
  }
  if (left.isEmpty()) m_bands.stop();
}

void SlicedMark::Paint(QPainter& painter, const QRect& part, QPoint offset) const {
  const QRect inside = part & m_area;
  if (inside.isEmpty()) return;
  // Made for another image, zoom or mark: nothing of it holds.
  const std::optional<Target> target = m_target();
  if (!target || !SameMark(*target)) return;
  painter.drawImage(inside.topLeft() - offset, m_mark, inside.translated(-m_area.topLeft()));
}

}  // namespace spotwise
