#include "ui/view_zoom.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace spotwise {

namespace {

struct Step {
  std::int64_t num, den;
};
// Each step roughly 1.5x or 1.33x the one below, with the integer zooms
// that keep pixels square blocks of equal size.
constexpr Step kLadder[] = {{1, 64}, {1, 48}, {1, 32}, {1, 24}, {1, 16}, {1, 12}, {1, 8}, {1, 6}, {1, 4},
                            {1, 3},  {1, 2},  {2, 3},  {1, 1},  {3, 2},  {2, 1},  {3, 1}, {4, 1}, {6, 1},
                            {8, 1},  {12, 1}, {16, 1}, {24, 1}, {32, 1}};

constexpr std::int64_t kMaxNum = 32;
constexpr std::int64_t kMinDenPerNum = 4096;  // at most 1/4096
constexpr std::int64_t kMaxNumerator = (std::int64_t{1} << 16) - 1;

}  // namespace

ViewZoom ViewZoom::Fraction(std::int64_t num, std::int64_t den) {
  num = std::max<std::int64_t>(num, 1);
  den = std::max<std::int64_t>(den, 1);
  const std::int64_t divisor = std::gcd(num, den);
  num /= divisor;
  den /= divisor;
  // A fraction with terms too large for the mapping's products is rounded
  // down to one with a smaller numerator: the image then still fits.
  if (num > kMaxNumerator) {
    den = (den * kMaxNumerator + num - 1) / num;  // rounded up: the zoom goes down
    num = kMaxNumerator;
  }
  if (den > kMinDenPerNum * num) return ViewZoom(1, kMinDenPerNum);
  if (num > kMaxNum * den) return ViewZoom(kMaxNum, 1);
  const std::int64_t reduced = std::gcd(num, den);
  return ViewZoom(num / reduced, den / reduced);
}

ViewZoom ViewZoom::ZoomedIn() const {
  for (const Step& step : kLadder) {
    const ViewZoom candidate(step.num, step.den);
    if (*this < candidate) return candidate;
  }
  return *this;
}

ViewZoom ViewZoom::ZoomedOut() const {
  for (auto it = std::rbegin(kLadder); it != std::rend(kLadder); ++it) {
    const ViewZoom candidate(it->num, it->den);
    if (candidate < *this) return candidate;
  }
  return *this;
}

ViewZoom ViewZoom::ToFit(std::int64_t width, std::int64_t height, std::int64_t extraWidth, std::int64_t extraHeight,
                         std::int64_t availableWidth, std::int64_t availableHeight) {
  if (width <= 0 || height <= 0) return ViewZoom();
  // Room for at least one pixel, however small the window.
  const std::int64_t roomWidth = std::max<std::int64_t>(1, availableWidth - extraWidth);
  const std::int64_t roomHeight = std::max<std::int64_t>(1, availableHeight - extraHeight);
  // The smaller of roomWidth / width and roomHeight / height.
  if (roomWidth * height <= roomHeight * width) return Fraction(roomWidth, width);
  return Fraction(roomHeight, height);
}

std::string ViewZoom::PercentText() const {
  // Exact where two decimals say it all (12.5%, 6.25%); else whole
  // percents from 10% up and one decimal below.
  const std::int64_t hundredths = 10000 * m_num;
  const int decimals = hundredths % m_den != 0 ? (m_num * 10 >= m_den ? 0 : 1)
                       : hundredths / m_den % 100 == 0 ? 0
                       : hundredths / m_den % 10 == 0  ? 1
                                                        : 2;
  char text[32];
  std::snprintf(text, sizeof text, "%.*f%%", decimals, 100.0 * static_cast<double>(m_num) / static_cast<double>(m_den));
  return text;
}

}  // namespace spotwise
