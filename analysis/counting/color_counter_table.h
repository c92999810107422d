#pragma once

// One counter for each of the 2^24 colours, the table that large images are
// tallied in. The report's tally keeps one per thread; the window's
// incremental tally has its own. All counters are zero between tallies.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/counting/color_histogram.h"
#include "analysis/counting/pixel_rows.h"
#include "platform/pixel_color.h"

namespace spotwise {

class ColorCounterTable {
 public:
  static constexpr std::size_t kColors = std::size_t{1} << 24;
  // The table is read out in blocks of counters; a flag per block says
  // whether a tally touched it, so reading out skips the untouched parts (a
  // segmented image touches a handful of blocks, not 64 MB).
  static constexpr int kBlockShift = 10;
  static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockShift;
  static constexpr std::size_t kBlocks = kColors >> kBlockShift;

  // Throws std::bad_alloc when the 64 MB of counters cannot be had. They come
  // from calloc: fresh zero pages, faulted in only where colours land.
  ColorCounterTable();
  ~ColorCounterTable();
  ColorCounterTable(const ColorCounterTable&) = delete;
  ColorCounterTable& operator=(const ColorCounterTable&) = delete;

  // Adds rows [first, last). A run of equal pixels costs one update: flat
  // regions, the usual case in segmented images, cost next to nothing.
  // AddRowsShared may run on several threads at once, each on its own rows.
  // Each call gathers its counts in a small cache of its own first
  // (kPendingSets sets of kPendingWays colours) and adds a colour to the
  // shared table only when the colour loses its place in the cache, or at
  // the end: an image of few colours costs the threads next to no atomic
  // add, where all threads had waited on the same few counters.
  void AddRows(const PixelRows24& rows, std::int32_t first, std::int32_t last);
  void AddRowsShared(const PixelRows24& rows, std::int32_t first, std::int32_t last);

  static constexpr int kPendingSetShift = 10;
  static constexpr std::size_t kPendingSets = std::size_t{1} << kPendingSetShift;
  static constexpr std::size_t kPendingWays = 4;
  // The cache set of a colour (a multiplicative hash, so that colours that
  // differ in one channel only spread over the sets); public for the tests
  // that make colours collide in it.
  static std::size_t PendingSetOf(PixelColor color) {
    return static_cast<std::uint32_t>(color * 0x9E3779B1u) >> (32 - kPendingSetShift);
  }

  // How many colours of blocks [firstBlock, endBlock) have a count.
  std::size_t CountColors(std::size_t firstBlock, std::size_t endBlock) const;
  // Writes the colours of blocks [firstBlock, endBlock) with their counts to
  // out, ascending by colour value (the report's order), and zeroes those
  // blocks; returns the end of what was written. Counts above INT32_MAX
  // are written as INT32_MAX.
  ColorHistogram::Entry* ReadOutAndClear(std::size_t firstBlock, std::size_t endBlock, ColorHistogram::Entry* out);
  // The same, appended to a vector.
  void ReadOutAndClear(std::size_t firstBlock, std::size_t endBlock, std::vector<ColorHistogram::Entry>& out);

  // Zeroes every touched block: the table is clean for the next tally.
  void Clear();

 private:
  // One update of the shared table, safe on several threads at once.
  void AddShared(PixelColor color, std::uint32_t n);

  std::uint32_t* m_counts = nullptr;
  std::uint8_t m_touched[kBlocks] = {};
};

}  // namespace spotwise
