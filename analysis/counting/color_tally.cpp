#include "analysis/counting/color_tally.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>

// SSE2 is part of every x86-64 processor; MSVC says so by _M_X64 alone.
#if defined(__SSE2__) || defined(_M_X64)
#define SPOTWISE_HAVE_SSE2 1
#include <emmintrin.h>
#endif

#include "analysis/counting/color_counter_table.h"
#include "analysis/counting/pixel_runs.h"
#include "platform/run_cancel.h"
#include "platform/run_in_parallel.h"

namespace spotwise {
namespace {

std::int32_t CountInRow(const std::uint8_t* p, std::int32_t width, PixelColor target) {
  const std::uint8_t blue = BlueOf(target), green = GreenOf(target), red = RedOf(target);
  std::int32_t count = 0;
  std::int32_t x = 0;
#if defined(SPOTWISE_HAVE_SSE2)
  // 16 pixels are 48 bytes, three vectors. Byte k of the run holds channel
  // k % 3, so each vector is compared with the target's bytes laid out in
  // the same phase; a pixel matches when all three of its byte bits are set.
  alignas(16) std::uint8_t pattern[48];
  for (int k = 0; k < 48; k += 3) {
    pattern[k] = blue;
    pattern[k + 1] = green;
    pattern[k + 2] = red;
  }
  const __m128i p0 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
  const __m128i p1 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 16));
  const __m128i p2 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 32));
  constexpr std::uint64_t kFirstBytes = 0x249249249249ULL;  // bits 0, 3, ..., 45
  for (; x + 16 <= width; x += 16, p += 48) {
    const auto m0 = static_cast<std::uint64_t>(static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), p0))));
    const auto m1 = static_cast<std::uint64_t>(static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), p1))));
    const auto m2 = static_cast<std::uint64_t>(static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), p2))));
    const std::uint64_t m = m0 | m1 << 16 | m2 << 32;
    count += std::popcount(m & (m >> 1) & (m >> 2) & kFirstBytes);
  }
#endif
  for (; x < width; ++x, p += 3) count += (p[0] == blue) & (p[1] == green) & (p[2] == red);
  return count;
}

// --- A small hash table: for small images of few colours ---

// Open addressing with linear probing, at most a quarter full, so a colour
// is found in a probe or two; a run of one colour costs one lookup.
constexpr std::size_t kFewColorSlots = 4 * kFewColorsMax;
static_assert(std::has_single_bit(kFewColorSlots));

std::size_t FewColorSlotOf(PixelColor color) {
  constexpr int kShift = 32 - std::countr_zero(kFewColorSlots);
  return static_cast<std::uint32_t>(color * 0x9E3779B1u) >> kShift;
}

// --- Sorting: for small images ---

// Least significant digit first, three passes of 8 bits over 24-bit keys,
// with the three digit counts taken in one pass beforehand; a pass whose
// digit is the same in every key is skipped. 256 buckets keep the counts in
// the first-level cache and the scatter within a few hundred streams.
// keys and spare hold n elements each; the sorted keys end up in keys (the
// two buffers may have been swapped). Neither needs zeroing beforehand.
void RadixSort24(std::unique_ptr<std::uint32_t[]>& keys, std::unique_ptr<std::uint32_t[]>& spare, std::size_t n) {
  std::uint32_t counts[3][256] = {};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t k = keys[i];
    ++counts[0][k & 0xff];
    ++counts[1][(k >> 8) & 0xff];
    ++counts[2][(k >> 16) & 0xff];
  }
  for (int digit = 0; digit < 3; ++digit) {
    std::uint32_t* offsets = counts[digit];
    const int shift = 8 * digit;
    if (offsets[(keys[0] >> shift) & 0xff] == n) continue;  // nothing to reorder
    std::uint32_t sum = 0;
    for (int bucket = 0; bucket < 256; ++bucket) {
      const std::uint32_t count = offsets[bucket];
      offsets[bucket] = sum;
      sum += count;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t k = keys[i];
      spare[offsets[(k >> shift) & 0xff]++] = k;
    }
    keys.swap(spare);
  }
}

// --- The table: for large images ---

// A plain pointer, freed by ReleaseTallyTable: a thread-local object with a
// destructor registers it on first use, which allocates, and glibc ends the
// program when that allocation fails.
thread_local ColorCounterTable* t_table = nullptr;

ColorCounterTable& ThreadTable() {
  if (!t_table) t_table = new ColorCounterTable();
  return *t_table;
}

// Adds rows [first, last) to the table. A run being stopped (run_cancel.h)
// leaves between bands of about a million pixels, a millisecond or two
// apart. Shared says other threads update the same table.
void TallyRows(const PixelRows24& rows, std::int32_t first, std::int32_t last, ColorCounterTable& table, bool shared) {
  const std::int32_t band = std::max<std::int32_t>(1, (std::int32_t{1} << 20) / rows.width);
  for (std::int32_t r = first; r < last; r += band) {
    ThrowIfRunCancelled();
    const std::int32_t end = std::min(last, r + band);
    if (shared) {
      table.AddRowsShared(rows, r, end);
    } else {
      table.AddRows(rows, r, end);
    }
  }
}

// Reads the table out in ascending colour order and clears it, on threads
// threads, each taking an equal share of the blocks.
std::vector<ColorHistogram::Entry> ReadOutAndClear(ColorCounterTable& table, std::size_t threads) {
  constexpr std::size_t kBlocks = ColorCounterTable::kBlocks;
  auto firstBlock = [threads](std::size_t t) { return kBlocks * t / threads; };
  try {
    // Counted first, so the result is allocated once at its exact size: it
    // is kept for the report's table, 8 bytes a colour, and growing it would
    // copy it several times.
    std::vector<std::size_t> start(threads + 1, 0);
    RunInParallel(threads, [&](std::size_t t) { start[t + 1] = table.CountColors(firstBlock(t), firstBlock(t + 1)); });
    for (std::size_t t = 0; t < threads; ++t) start[t + 1] += start[t];
    std::vector<ColorHistogram::Entry> entries(start[threads]);
    RunInParallel(threads, [&](std::size_t t) {
      table.ReadOutAndClear(firstBlock(t), firstBlock(t + 1), entries.data() + start[t]);
    });
    return entries;
  } catch (...) {
    // The table must be clean for the next tally on this thread, whatever
    // happens to this one.
    table.Clear();
    throw;
  }
}

}  // namespace

std::int32_t CountColorInRows(const PixelRows24& rows, PixelColor target) {
  if (!HasPixels(rows)) return 0;
  std::int32_t count = 0;
  for (std::int32_t r = 0; r < rows.height; ++r) count += CountInRow(RowAt(rows, r), rows.width, target);
  return count;
}

std::optional<std::vector<ColorHistogram::Entry>> TallyFewColors(const PixelRows24& rows) {
  std::vector<ColorHistogram::Entry> entries;
  if (!HasPixels(rows)) return entries;
  constexpr PixelColor kEmpty = ~PixelColor{0};  // no colour has bits above its 24
  struct Slot {
    PixelColor color;
    std::uint32_t count;  // at most the pixels of a small image
  };
  std::unique_ptr<Slot[]> slots(new Slot[kFewColorSlots]);
  std::fill_n(slots.get(), kFewColorSlots, Slot{kEmpty, 0});
  std::size_t colors = 0;
  bool tooMany = false;
  auto add = [&](PixelColor color, std::uint32_t n) {
    if (tooMany) return;
    std::size_t slot = FewColorSlotOf(color);
    while (slots[slot].color != color) {
      if (slots[slot].color == kEmpty) {
        if (++colors > kFewColorsMax) {
          tooMany = true;
          return;
        }
        slots[slot].color = color;
        break;
      }
      slot = (slot + 1) % kFewColorSlots;
    }
    slots[slot].count += n;
  };
  // Row by row, so that an image of many colours is given up early.
  for (std::int32_t r = 0; r < rows.height && !tooMany; ++r) ForEachRun(rows, r, r + 1, add);
  if (tooMany) return std::nullopt;
  entries.reserve(colors);  // exactly: kept for the report's table
  for (std::size_t i = 0; i < kFewColorSlots; ++i) {
    if (slots[i].color != kEmpty) entries.push_back({slots[i].color, static_cast<std::int32_t>(slots[i].count)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const ColorHistogram::Entry& a, const ColorHistogram::Entry& b) { return a.color < b.color; });
  return entries;
}

std::vector<ColorHistogram::Entry> TallyColorsBySorting(const PixelRows24& rows) {
  std::vector<ColorHistogram::Entry> entries;
  if (!HasPixels(rows)) return entries;
  const std::size_t n = static_cast<std::size_t>(rows.width) * static_cast<std::size_t>(rows.height);
  // Not zeroed: every key is written below, and the sort writes all of spare.
  std::unique_ptr<std::uint32_t[]> keys(new std::uint32_t[n]);
  std::unique_ptr<std::uint32_t[]> spare(new std::uint32_t[n]);
  std::uint32_t* key = keys.get();
  for (std::int32_t r = 0; r < rows.height; ++r) {
    const std::uint8_t* p = RowAt(rows, r);
    for (std::int32_t x = 0; x < rows.width; ++x, p += 3) *key++ = ColorAt(p);
  }
  RadixSort24(keys, spare, n);
  std::size_t colors = 1;
  for (std::size_t i = 1; i < n; ++i) colors += keys[i] != keys[i - 1];
  entries.reserve(colors);  // exactly: kept for the report's table
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && keys[j] == keys[i]) ++j;
    entries.push_back({keys[i], static_cast<std::int32_t>(j - i)});
    i = j;
  }
  return entries;
}

std::vector<ColorHistogram::Entry> TallyColorsInTable(const PixelRows24& rows, int threads) {
  if (!HasPixels(rows)) return {};
  ColorCounterTable& table = ThreadTable();
  threads = std::clamp(threads, 1, rows.height);
  try {
    if (threads == 1) {
      TallyRows(rows, 0, rows.height, table, false);
    } else {
      // The threads share the one table: neighbouring pixels, which are
      // mostly alike, fall into one band and so to one thread.
      RunInParallel(static_cast<std::size_t>(threads), [&rows, &table, threads](std::size_t t) {
        const auto bands = static_cast<std::size_t>(threads);
        TallyRows(rows, FirstRowOfBand(rows.height, t, bands), FirstRowOfBand(rows.height, t + 1, bands), table, true);
      });
    }
  } catch (...) {
    // A stopped run: the table is left clean for the next tally on this
    // thread (every helper has ended by now).
    table.Clear();
    throw;
  }
  return ReadOutAndClear(table, static_cast<std::size_t>(threads));
}

int TallyThreadsFor(const PixelRows24& rows, int asked) {
  asked = std::max(asked, 1);
  if (asked == 1 || !HasPixels(rows)) return 1;
  // A stretch in the middle of each of a few rows spread over the image:
  // a few thousand pixels, so the look costs a few microseconds even where
  // every pixel is a run.
  constexpr std::int32_t kSampleRows = 16;
  constexpr std::int32_t kSampleWidth = 512;
  const std::int32_t sampleRows = std::min(rows.height, kSampleRows);
  const std::int32_t sampleWidth = std::min(rows.width, kSampleWidth);
  PixelRows24 stretch{nullptr, sampleWidth, 1, rows.stride};
  std::int64_t sampleRuns = 0;
  for (std::int32_t k = 0; k < sampleRows; ++k) {
    const auto row = static_cast<std::int32_t>((2 * std::int64_t{k} + 1) * rows.height / (2 * sampleRows));
    stretch.bits = RowAt(rows, row) + 3 * std::int64_t{(rows.width - sampleWidth) / 2};
    ForEachRun(stretch, 0, 1, [&sampleRuns](PixelColor, std::uint32_t) { ++sampleRuns; });
  }
  const std::int64_t pixels = std::int64_t{rows.width} * rows.height;
  const std::int64_t runs = sampleRuns * pixels / (std::int64_t{sampleRows} * sampleWidth);
  const std::int64_t work = pixels / 16 + runs;
  return static_cast<int>(std::clamp<std::int64_t>(work / kTallyWorkPerThread, 1, std::min(asked, rows.height)));
}

std::vector<ColorHistogram::Entry> TallyColorsInRows(const PixelRows24& rows, int threads) {
  const std::int64_t pixels = std::int64_t{rows.width} * rows.height;
  if (pixels < kTallyTableMinPixels) {
    if (auto few = TallyFewColors(rows)) return std::move(*few);
    return TallyColorsBySorting(rows);
  }
  return TallyColorsInTable(rows, TallyThreadsFor(rows, threads));
}

void ReleaseTallyTable() { TakeTallyTable(); }

std::unique_ptr<ColorCounterTable> TakeTallyTable() {
  std::unique_ptr<ColorCounterTable> table(t_table);
  t_table = nullptr;
  return table;
}

}  // namespace spotwise
