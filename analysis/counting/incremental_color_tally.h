#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/counting/color_counter_table.h"
#include "analysis/counting/color_histogram.h"
#include "analysis/counting/color_tally.h"

namespace spotwise {

// Counts the colours of an image a slice at a time, so the window can keep
// answering between slices; the result is exactly the report's tally of
// the same pixels. Small images are tallied in one step by the report's
// own tally; large ones go row by row into the report's table of one counter per
// colour (a table of its own).
class IncrementalColorTally {
 public:
  // rows must stay readable until the tally is done or dropped.
  explicit IncrementalColorTally(const PixelRows24& rows);

  // Counts whole rows worth about pixelBudget pixels; true once every pixel
  // is counted and Entries() is ready. Throws std::bad_alloc when the
  // counters cannot be had.
  bool Step(std::int64_t pixelBudget);
  bool Done() const { return m_done; }
  // True once every pixel has been read: what is left (reading the
  // counters out) no longer needs the rows, and may run anywhere.
  bool PixelsRead() const { return m_done || (m_table && m_nextRow >= m_rows.height); }
  // The share of rows counted so far, 0 to 1.
  double Progress() const;
  // Every colour with its count, ascending by colour value.
  const std::vector<ColorHistogram::Entry>& Entries() const { return m_entries; }

 private:
  PixelRows24 m_rows;
  std::int32_t m_nextRow = 0;
  std::unique_ptr<ColorCounterTable> m_table;  // for large images
  std::size_t m_nextBlock = 0;                 // the next block of counters to read out
  std::vector<ColorHistogram::Entry> m_entries;
  bool m_done = false;
};

}  // namespace spotwise
