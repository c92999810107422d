#include "analysis/counting/incremental_color_tally.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

#include "image/pixel_color.h"

namespace spotwise {

namespace {

constexpr std::size_t kColors = std::size_t{1} << 24;

}  // namespace

IncrementalColorTally::IncrementalColorTally(const PixelRows24& rows) : m_rows(rows) {
  if (!rows.bits || rows.width <= 0 || rows.height <= 0) m_done = true;
}

double IncrementalColorTally::Progress() const {
  if (m_done) return 1.0;
  // Counting the rows is most of the work; reading the counters out the rest.
  return 0.9 * m_nextRow / m_rows.height + 0.1 * static_cast<double>(m_nextColor) / kColors;
}

bool IncrementalColorTally::Step(std::int64_t pixelBudget) {
  if (m_done) return true;
  const std::int64_t pixels = std::int64_t{m_rows.width} * m_rows.height;
  if (pixels < kTallyTableMinPixels) {
    m_entries = TallyColorsInRows(m_rows);
    m_done = true;
    return true;
  }
  if (!m_counters) {
    // calloc: the system hands out zeroed pages as they are first touched,
    // so no slice pays for clearing all 64 MB at once.
    m_counters.reset(static_cast<std::uint32_t*>(std::calloc(kColors, sizeof(std::uint32_t))));
    if (!m_counters) throw std::bad_alloc();
  }

  if (m_nextRow < m_rows.height) {
    const std::int64_t rows = std::clamp<std::int64_t>(pixelBudget / m_rows.width, 1, m_rows.height - m_nextRow);
    for (std::int64_t r = 0; r < rows; ++r, ++m_nextRow) {
      const std::uint8_t* p = m_rows.bits + m_nextRow * m_rows.stride;
      for (std::int32_t x = 0; x < m_rows.width; ++x, p += 3) ++m_counters[MakePixelColor(p[2], p[1], p[0])];
    }
    return false;
  }

  // Then the counters are read out, a few million a slice. Ascending
  // counters are ascending colour values: the report's order.
  const std::size_t end = std::min(kColors, m_nextColor + static_cast<std::size_t>(std::max<std::int64_t>(pixelBudget, 1)) * 4);
  for (; m_nextColor < end; ++m_nextColor) {
    const std::uint32_t count = m_counters[m_nextColor];
    if (count)
      m_entries.push_back(
          {static_cast<PixelColor>(m_nextColor), static_cast<std::int32_t>(std::min<std::uint32_t>(count, INT32_MAX))});
  }
  if (m_nextColor < kColors) return false;
  m_counters.reset();
  m_done = true;
  return true;
}

}  // namespace spotwise
