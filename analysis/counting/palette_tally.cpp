/*
 * Counts a palette image's pixels by index, then turns the indices that occur into colours. The
 * rows are split into bands, each with its own 256 counters, so the threads share no counter and
 * need no lock. The bands' counters are then summed, looked up in the colour table, sorted by
 * colour and merged where several indices show the same one.
 */
#include "analysis/counting/palette_tally.h"

#include <algorithm>
#include <array>
#include <bit>

#include "platform/pixel_color.h"
#include "platform/run_in_parallel.h"

namespace spotwise {
namespace {

using IndexCounts = std::array<std::uint32_t, 256>;

// Four sets of counters, so a run of one index does not wait on its own
// previous increment.
void CountRow8(const std::uint8_t* line, std::int32_t width, IndexCounts (&parts)[4]) {
  std::int32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    ++parts[0][line[x]];
    ++parts[1][line[x + 1]];
    ++parts[2][line[x + 2]];
    ++parts[3][line[x + 3]];
  }
  for (; x < width; ++x) ++parts[0][line[x]];
}

void CountRow4(const std::uint8_t* line, std::int32_t width, IndexCounts& total) {
  const std::int32_t pairs = width / 2;
  for (std::int32_t i = 0; i < pairs; ++i) {
    ++total[line[i] >> 4];
    ++total[line[i] & 15];
  }
  // With an odd width the last pixel has the high half of its byte to itself, and the low half is
  // no pixel: width 5 reads two whole bytes and the top of a third.
  if (width % 2) ++total[line[pairs] >> 4];
}

void CountRow1(const std::uint8_t* line, std::int32_t width, IndexCounts& total) {
  const std::int32_t whole = width / 8;
  std::uint32_t ones = 0;
  for (std::int32_t i = 0; i < whole; ++i) ones += static_cast<std::uint32_t>(std::popcount(line[i]));
  if (const int rest = width % 8) {
    // For a rest of 3, 0xff00 >> 3 is 0x1fe0, cut to 0xe0: the bits after the row's end are not
    // counted.
    const auto mask = static_cast<std::uint8_t>(0xff00 >> rest);  // the leftmost `rest` pixels
    ones += static_cast<std::uint32_t>(std::popcount(static_cast<std::uint8_t>(line[whole] & mask)));
  }
  total[1] += ones;
  total[0] += static_cast<std::uint32_t>(width) - ones;
}

// Adds the indices of rows [first, last) to counts.
void CountRows(const PaletteRows& rows, std::int32_t first, std::int32_t last, IndexCounts& counts) {
  IndexCounts parts[4] = {};
  for (std::int32_t r = first; r < last; ++r) {
    const std::uint8_t* line = rows.bits + r * rows.stride;
    switch (rows.bitCount) {
      case 1: CountRow1(line, rows.width, parts[0]); break;
      case 4: CountRow4(line, rows.width, parts[0]); break;
      default: CountRow8(line, rows.width, parts); break;
    }
  }
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += parts[0][i] + parts[1][i] + parts[2][i] + parts[3][i];
}

}  // namespace

std::vector<ColorHistogram::Entry> TallyPaletteRows(const PaletteRows& rows, int threads) {
  std::vector<ColorHistogram::Entry> entries;
  if (!rows.bits || rows.width <= 0 || rows.height <= 0) return entries;
  const std::int64_t pixels = std::int64_t{rows.width} * rows.height;
  // 4000 x 3000 pixels with 8 threads asked give 12000000 / 2097152, so 5 bands; a band has at
  // least one row, as there are never more bands than rows.
  const auto bands = static_cast<std::size_t>(
      std::clamp<std::int64_t>(pixels / kPalettePixelsPerThread, 1, std::min(std::max(threads, 1), rows.height)));
  // A count is at most the image's pixels, fewer than 2^31 (kMaxDibPixels).
  std::vector<IndexCounts> bandCounts(bands, IndexCounts{});
  RunInParallel(bands, [&](std::size_t band) {
    CountRows(rows, FirstRowOfBand(rows.height, band, bands), FirstRowOfBand(rows.height, band + 1, bands),
              bandCounts[band]);
  });
  IndexCounts counts{};
  for (const IndexCounts& band : bandCounts) {
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += band[i];
  }
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == 0) continue;
    // An index past the end of the table still counts, under the colour of a default RgbQuad.
    const RgbQuad q = i < rows.table.size() ? rows.table[i] : RgbQuad{};
    entries.push_back({MakePixelColor(q.rgbRed, q.rgbGreen, q.rgbBlue), static_cast<std::int32_t>(counts[i])});
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.color < b.color; });
  // Entries of the same colour are one colour.
  std::size_t kept = 0;
  // Equal colours are now neighbours, so looking at the last kept entry is enough: counts 5 and 7
  // of one colour become 12. kept never passes i, so no unread entry is overwritten.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (kept > 0 && entries[kept - 1].color == entries[i].color) {
      entries[kept - 1].count += entries[i].count;
    } else {
      entries[kept++] = entries[i];
    }
  }
  entries.resize(kept);
  return entries;
}

}  // namespace spotwise
