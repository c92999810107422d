#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace spotwise {

// A view's magnification, the fraction num/den, and the one mapping between
// the zoomed picture ("shown" pixels, origin at the image's top-left corner)
// and the image's own pixels. Painting and every pointer position go through
// the same two functions, so the pixel a click counts is always the pixel
// drawn under the pointer.
class ViewZoom {
 public:
  // Bounds that keep every product below in 64 bits: shown lengths stay
  // below 2^30, num below 2^16 and den below 2^31.
  static constexpr std::int64_t kMaxShownLength = std::int64_t{1} << 30;

  ViewZoom() = default;  // actual size
  // num/den reduced, held within [1/4096, 32].
  static ViewZoom Fraction(std::int64_t num, std::int64_t den);

  std::int64_t Num() const { return m_num; }
  std::int64_t Den() const { return m_den; }
  bool IsActualSize() const { return m_num == m_den; }

  // The image pixel drawn at shown coordinate c (c >= 0): nearest
  // neighbour, the pixel whose zoomed span holds c.
  std::int64_t ImageCoordinate(std::int64_t c) const { return c * m_den / m_num; }
  // How many shown pixels an image length of n pixels takes (at least one
  // for n >= 1); it is also where image pixel n begins.
  std::int64_t ShownLength(std::int64_t n) const { return n <= 0 ? 0 : (n * m_num + m_den - 1) / m_den; }

  // The shown pixels [first, second) where image pixel n is drawn; zoomed
  // out, where n may not be drawn at all, the one shown pixel that stands
  // for it (the pixel drawn there or the one skipped after it).
  std::pair<std::int64_t, std::int64_t> ShownSpan(std::int64_t n) const {
    const std::int64_t first = ShownLength(n), next = ShownLength(n + 1);
    return first < next ? std::pair(first, next) : std::pair(first - 1, first);
  }

  // The next step up or down the ladder of zooms (1/64 ... 32); the same
  // zoom at either end.
  ViewZoom ZoomedIn() const;
  ViewZoom ZoomedOut() const;
  // The largest zoom at which an image of width x height, with extraWidth
  // and extraHeight pixels beside it, fits into available pixels.
  static ViewZoom ToFit(std::int64_t width, std::int64_t height, std::int64_t extraWidth, std::int64_t extraHeight,
                        std::int64_t availableWidth, std::int64_t availableHeight);

  // As the status bar shows it: "100%", "250%", "33%", "1.6%".
  std::string PercentText() const;

  friend bool operator==(const ViewZoom&, const ViewZoom&) = default;
  // Strictly smaller magnification.
  friend bool operator<(const ViewZoom& a, const ViewZoom& b) { return a.m_num * b.m_den < b.m_num * a.m_den; }

 private:
  ViewZoom(std::int64_t num, std::int64_t den) : m_num(num), m_den(den) {}
  std::int64_t m_num = 1;
  std::int64_t m_den = 1;
};

}  // namespace spotwise
