#include "ui/highlight_mark.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "ui/zoomed_picture.h"

namespace spotwise {

namespace {

int ClampToInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

// Vivid colours and black and white: more of them than a pixel has colours
// around it (itself, eight neighbours, the counted colour and, past the
// image's edge, the white paper and the black frame line), so one of them
// always differs from every one.
constexpr QRgb kMarkColors[] = {
    qRgb(255, 255, 0), qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(0, 0, 0),   qRgb(255, 255, 255), qRgb(255, 0, 0),
    qRgb(0, 255, 0),   qRgb(0, 0, 255),   qRgb(255, 128, 0), qRgb(128, 0, 255), qRgb(0, 128, 255),  qRgb(128, 255, 0),
};

// Squared distance with the eye's weights for red, green and blue, so a
// mark far by this measure also looks far.
int Distance(QRgb a, QRgb b) {
  const int r = qRed(a) - qRed(b), g = qGreen(a) - qGreen(b), bl = qBlue(a) - qBlue(b);
  return 3 * r * r + 4 * g * g + 2 * bl * bl;
}

// The first and one-past-last image coordinate that shown coordinate c
// stands for: the pixel drawn there, and, zoomed out, the pixels skipped
// before the next shown one.
std::pair<std::int64_t, std::int64_t> Block(const ViewZoom& zoom, std::int64_t c) {
  const std::int64_t first = zoom.ImageCoordinate(c);
  return {first, std::max(first + 1, zoom.ImageCoordinate(c + 1))};
}

QRgb ToQRgb(PixelColor c) { return qRgb(static_cast<int>(c & 0xff), static_cast<int>(c >> 8 & 0xff), static_cast<int>(c >> 16 & 0xff)); }

}  // namespace

HighlightMark::HighlightMark(const CDibImage& image, int width, int height, MarkedPixels marked, const ViewZoom& zoom)
    : m_image(image),
      m_width(std::max(0, std::min(width, image.Width()))),
      m_height(std::max(0, std::min(height, image.Height()))),
      m_marked(std::move(marked)),
      m_zoom(zoom) {
  // A value is marked where the image holds values; a legend's colours,
  // where it holds colours.
  const bool values = image.HoldsSampleValues();
  if (!image.Bits() || (m_marked.kind == MarkedPixels::Kind::kValue) != values ||
      (m_marked.kind == MarkedPixels::Kind::kUnlisted && !m_marked.listed))
    m_width = m_height = 0;
  m_shown = QRect(0, 0, ClampToInt(zoom.ShownLength(m_width)), ClampToInt(zoom.ShownLength(m_height)));
}

QRgb HighlightMark::MarkColorAmong(const QRgb* around, int count, QRgb counted) {
  QRgb best = kMarkColors[0];
  int bestDistance = -1;
  for (const QRgb candidate : kMarkColors) {
    int nearest = Distance(candidate, counted);
    for (int i = 0; i < count && nearest > bestDistance; ++i) nearest = std::min(nearest, Distance(candidate, around[i]));
    if (nearest > bestDistance) best = candidate, bestDistance = nearest;
  }
  return best;
}

bool HighlightMark::IsCounted(int x, int y) const {
  if (m_marked.kind == MarkedPixels::Kind::kValue) return m_image.ValueAt(x, y) == m_marked.value;
  // 24-bit pixels are read byte by byte; other kinds (a palette image read
  // as every kind) by their pixels' table colours.
  PixelColor color = 0;
  if (m_image.BitCount() == 24) {
    const std::uint8_t* p = m_image.Bits() + m_image.Layout().StoredRow(y) * m_image.Layout().stride + 3 * std::int64_t{x};
    color = MakePixelColor(p[2], p[1], p[0]);
  } else {
    color = m_image.ColorAt(x, y);
  }
  return m_marked.kind == MarkedPixels::Kind::kColor ? color == m_marked.color : !m_marked.listed->Contains(color);
}

std::vector<std::uint8_t> HighlightMark::MarkedArea(const QRect& area) const {
  const auto w = static_cast<std::size_t>(area.width());
  std::vector<std::uint8_t> marked(w * static_cast<std::size_t>(area.height()), 0);
  std::vector<std::int64_t> columnStart(w), columnEnd(w);
  for (std::size_t i = 0; i < w; ++i) std::tie(columnStart[i], columnEnd[i]) = Block(m_zoom, area.left() + static_cast<std::int64_t>(i));
  for (std::size_t i = 0; i < w; ++i) columnEnd[i] = std::min<std::int64_t>(columnEnd[i], m_width);
  // Which image columns of the area's span hold the colour in the rows of
  // the current shown row.
  const std::int64_t spanStart = columnStart.front();
  std::vector<std::uint8_t> hit(static_cast<std::size_t>(columnEnd.back() - spanStart), 0);
  std::pair<std::int64_t, std::int64_t> previous{-1, -1};
  for (int r = 0; r < area.height(); ++r) {
    std::uint8_t* line = marked.data() + static_cast<std::size_t>(r) * w;
    auto rows = Block(m_zoom, std::int64_t{area.top()} + r);
    rows.second = std::min<std::int64_t>(rows.second, m_height);
    if (rows == previous) {  // zoomed in, shown rows repeat an image row
      std::copy_n(line - w, w, line);
      continue;
    }
    previous = rows;
    std::fill(hit.begin(), hit.end(), 0);
    for (std::int64_t y = rows.first; y < rows.second; ++y)
      for (std::size_t i = 0; i < w; ++i)
        for (std::int64_t x = columnStart[i]; x < columnEnd[i]; ++x)
          if (IsCounted(static_cast<int>(x), static_cast<int>(y))) hit[static_cast<std::size_t>(x - spanStart)] = 1;
    for (std::size_t i = 0; i < w; ++i)
      for (std::int64_t x = columnStart[i]; x < columnEnd[i] && !line[i]; ++x) line[i] = hit[static_cast<std::size_t>(x - spanStart)];
  }
  return marked;
}

QImage HighlightMark::Paint(const QRect& part) const {
  const QRect inside = part & m_shown;
  QImage mark(part.size(), QImage::Format_ARGB32_Premultiplied);
  if (mark.isNull()) return mark;
  mark.fill(Qt::transparent);
  if (inside.isEmpty()) return mark;
  // One pixel more on every side: the neighbours' unmarked colours. Past
  // the image's edge lie the paper and the frame line.
  const QRect area = inside.adjusted(-1, -1, 1, 1) & m_shown;
  const QImage plain = ZoomedPart(m_image, m_zoom, area);
  if (plain.isNull()) return mark;
  const std::vector<std::uint8_t> marked = MarkedArea(area);
  const auto isMarked = [&](int x, int y) {
    return marked[static_cast<std::size_t>(y - area.top()) * static_cast<std::size_t>(area.width()) +
                  static_cast<std::size_t>(x - area.left())] != 0;
  };
  // One counted colour, or (a value, the unlisted pixels) each pixel's own;
  // then a marked neighbour shows its mark, not its colour, and is left
  // out of what the mark must differ from (on a photo of unlisted colours
  // that is every neighbour: one look per pixel instead of nine).
  const bool oneColor = m_marked.kind == MarkedPixels::Kind::kColor;
  QRgb counted = ToQRgb(m_marked.color);
  const QRgb inner = MarkColorAmong(&counted, 1, counted);  // amid the counted colour alone
  const QRgb kPaper = qRgb(255, 255, 255), kFrame = qRgb(0, 0, 0);
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(mark.scanLine(y - part.top()));
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (!isMarked(x, y)) continue;
      if (!oneColor) counted = plain.pixel(x - area.left(), y - area.top());
      QRgb around[11];
      int count = 0;
      bool outside = false;
      bool uniform = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (!area.contains(x + dx, y + dy)) {
            outside = true;  // past the image's edge lie the paper and the frame line
            continue;
          }
          if (!oneColor && (dx || dy) && isMarked(x + dx, y + dy)) continue;
          const QRgb c = plain.pixel(x + dx - area.left(), y + dy - area.top());
          uniform = uniform && c == counted;
          around[count++] = c;
        }
      if (outside) around[count++] = kPaper, around[count++] = kFrame, uniform = false;
      line[x - part.left()] = uniform && oneColor ? inner : MarkColorAmong(around, count, counted);
    }
  }
  return mark;
}

}  // namespace spotwise
