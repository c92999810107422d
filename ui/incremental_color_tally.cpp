/*
 * Counts the pixels of each 24-bit colour in slices: the caller repeats Step until it returns true
 * and may read Progress in between. A small image is counted whole in one call; a larger one fills
 * a table of counters row by row, which the last slice turns into entries.
 */
#include "ui/incremental_color_tally.h"

#include <algorithm>
#include <climits>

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
  return static_cast<double>(m_nextRow) / static_cast<double>(m_rows.height);
}

bool IncrementalColorTally::Step(std::int64_t pixelBudget) {
  if (m_done) return true;
  const std::int64_t pixels = std::int64_t{m_rows.width} * m_rows.height;
  if (pixels < kTallyTableMinPixels) {
    m_entries = TallyColorsInRows(m_rows);
    m_done = true;
    return true;
  }
  if (!m_counters) m_counters = std::make_unique<std::uint32_t[]>(kColors);  // zeroed

  // At least one row per call, so a budget below the width still advances: at width 2000, a budget
  // of 5000 gives 2 rows and 500 gives 1.
  const std::int64_t rows = std::clamp<std::int64_t>(pixelBudget / m_rows.width, 1, m_rows.height - m_nextRow);
  for (std::int64_t r = 0; r < rows; ++r, ++m_nextRow) {
    const std::uint8_t* p = m_rows.bits + m_nextRow * m_rows.stride;
    for (std::int32_t x = 0; x < m_rows.width; ++x, p += 3) ++m_counters[MakePixelColor(p[2], p[1], p[0])];
  }
  if (m_nextRow < m_rows.height) return false;

  // Ascending counters are ascending colour values: the report's order.
  for (std::size_t color = 0; color < kColors; ++color) {
    const std::uint32_t count = m_counters[color];
    if (count)
      m_entries.push_back({static_cast<PixelColor>(color), static_cast<std::int32_t>(std::min<std::uint32_t>(count, INT32_MAX))});
  }
  // The table takes 64 MiB, so it goes once the entries exist.
  m_counters.reset();
  m_done = true;
  return true;
}

}  // namespace spotwise
