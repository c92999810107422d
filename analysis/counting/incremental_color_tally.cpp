#include "analysis/counting/incremental_color_tally.h"

#include <algorithm>

namespace spotwise {

namespace {

constexpr std::size_t kBlocks = ColorCounterTable::kBlocks;

}  // namespace

IncrementalColorTally::IncrementalColorTally(const PixelRows24& rows) : m_rows(rows) {
  if (!HasPixels(rows)) m_done = true;
}

double IncrementalColorTally::Progress() const {
  if (m_done) return 1.0;
  // Counting the rows is most of the work; reading the counters out the rest.
  return 0.9 * m_nextRow / m_rows.height + 0.1 * static_cast<double>(m_nextBlock) / kBlocks;
}

bool IncrementalColorTally::Step(std::int64_t pixelBudget) {
  if (m_done) return true;
  const std::int64_t pixels = std::int64_t{m_rows.width} * m_rows.height;
  if (pixels < kTallyTableMinPixels) {
    m_entries = TallyColorsInRows(m_rows);
    m_done = true;
    return true;
  }
  // The table's calloc'd pages are zeroed as they are first touched, so no
  // slice pays for clearing all 64 MB at once.
  if (!m_table) m_table = std::make_unique<ColorCounterTable>();

  if (m_nextRow < m_rows.height) {
    const auto rows = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(pixelBudget / m_rows.width, 1, m_rows.height - m_nextRow));
    m_table->AddRows(m_rows, m_nextRow, m_nextRow + rows);
    m_nextRow += rows;
    return false;
  }

  // Then the counters are read out, a few million a slice, in ascending
  // colour order: the report's order.
  const std::size_t blocks =
      static_cast<std::size_t>(std::max<std::int64_t>(pixelBudget, 1)) * 4 / ColorCounterTable::kBlockSize;
  const std::size_t end = std::min(kBlocks, m_nextBlock + std::max<std::size_t>(blocks, 1));
  m_table->ReadOutAndClear(m_nextBlock, end, m_entries);
  m_nextBlock = end;
  if (m_nextBlock < kBlocks) return false;
  m_table.reset();
  m_done = true;
  return true;
}

}  // namespace spotwise
