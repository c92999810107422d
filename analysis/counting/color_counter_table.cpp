#include "analysis/counting/color_counter_table.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "analysis/counting/pixel_runs.h"

namespace spotwise {

ColorCounterTable::ColorCounterTable()
    : m_counts(static_cast<std::uint32_t*>(std::calloc(kColors, sizeof(std::uint32_t)))) {
  if (!m_counts) throw std::bad_alloc();
}

ColorCounterTable::~ColorCounterTable() { std::free(m_counts); }

namespace {

// A hint that the line at address will be written soon.
inline void PrefetchForWriting(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address, 1);
#else
  (void)address;
#endif
}

}  // namespace

void ColorCounterTable::AddShared(PixelColor color, std::uint32_t n) {
  std::atomic_ref<std::uint32_t>(m_counts[color]).fetch_add(n, std::memory_order_relaxed);
  // Read before written: a flag that is already set stays in every
  // thread's cache instead of moving between them on every pixel.
  std::atomic_ref<std::uint8_t> touched(m_touched[color >> kBlockShift]);
  if (!touched.load(std::memory_order_relaxed)) touched.store(1, std::memory_order_relaxed);
}

void ColorCounterTable::AddRows(const PixelRows24& rows, std::int32_t first, std::int32_t last) {
  ForEachRun(rows, first, last, [this](PixelColor color, std::uint32_t n) {
    m_counts[color] += n;
    m_touched[color >> kBlockShift] = 1;
  });
}

void ColorCounterTable::AddRowsShared(const PixelRows24& rows, std::int32_t first, std::int32_t last) {
  // No colour has bits above its 24: the mark of an empty place.
  constexpr PixelColor kEmpty = ~PixelColor{0};
  // Colours and counts apart, so the four colours of a set are compared in
  // one go. A pending count, like the table's, is at most the image's
  // pixels, which are fewer than 2^31 (kMaxDibPixels).
  struct Pending {
    PixelColor colors[kPendingSets][kPendingWays];
    std::uint32_t counts[kPendingSets][kPendingWays];
  };
  auto pending = std::make_unique<Pending>();
  std::fill(&pending->colors[0][0], &pending->colors[0][0] + kPendingSets * kPendingWays, kEmpty);
  // Where most colours miss the cache (a photo, noise), it only adds a
  // lookup to the atomic add that each miss costs anyway. The adds are
  // watched in windows: once more than one in eight of a window's adds put
  // another colour out (a colour taking a free place is no sign: every
  // colour does that once), the rest of the call adds directly. Few colours,
  // where the cache pays, put none out.
  constexpr std::uint32_t kWindowAdds = 4096;
  std::uint32_t adds = 0, evictions = 0;
  bool direct = false;
  // The adds that reach the table wait a few adds in a queue, while their
  // counters are fetched for writing: an atomic add waits for its counter's
  // cache line and lets no other memory access pass it meanwhile, so where
  // most adds miss the processor's caches (a photo, noise), fetched one
  // after the other their waits add up. Fetched ahead they overlap.
  constexpr std::size_t kAhead = 16;
  PixelColor queuedColors[kAhead];
  std::uint32_t queuedCounts[kAhead];
  std::size_t queued = 0, oldest = 0;
  auto add = [&](PixelColor color, std::uint32_t n) {
    PrefetchForWriting(m_counts + color);
    if (queued == kAhead) {
      AddShared(queuedColors[oldest], queuedCounts[oldest]);
    } else {
      ++queued;
    }
    queuedColors[oldest] = color;
    queuedCounts[oldest] = n;
    oldest = (oldest + 1) % kAhead;
  };
  ForEachRun(rows, first, last, [&](PixelColor color, std::uint32_t n) {
    if (direct) {
      add(color, n);
      return;
    }
    if (++adds == kWindowAdds) {
      direct = evictions > kWindowAdds / 8;
      adds = evictions = 0;
    }
    const std::size_t set = PendingSetOf(color);
    PixelColor* colors = pending->colors[set];
    std::uint32_t* counts = pending->counts[set];
    // Which way holds the colour, and which are free, found without a
    // branch per way: where a set holds two or three colours, the way a
    // pixel finds would be a guess the processor mostly gets wrong.
    unsigned found = 0, free = 0;
    for (std::size_t way = 0; way < kPendingWays; ++way) {
      found |= unsigned{colors[way] == color} << way;
      free |= unsigned{colors[way] == kEmpty} << way;
    }
    if (found) {
      counts[std::countr_zero(found)] += n;
      return;
    }
    std::size_t way;
    if (free) {
      way = static_cast<std::size_t>(std::countr_zero(free));
    } else {
      ++evictions;
      // A full set: the colour takes the place of one chosen by its own low
      // bits, so that five or six colours sharing a set mostly stay.
      way = color % kPendingWays;
      add(colors[way], counts[way]);
    }
    colors[way] = color;
    counts[way] = n;
  });
  for (std::size_t set = 0; set < kPendingSets; ++set) {
    for (std::size_t way = 0; way < kPendingWays; ++way) {
      if (pending->colors[set][way] != kEmpty) AddShared(pending->colors[set][way], pending->counts[set][way]);
    }
  }
  for (std::size_t i = 0; i < queued; ++i) AddShared(queuedColors[i], queuedCounts[i]);
}

std::size_t ColorCounterTable::CountColors(std::size_t firstBlock, std::size_t endBlock) const {
  std::size_t colors = 0;
  for (std::size_t block = firstBlock; block < endBlock; ++block) {
    if (!m_touched[block]) continue;
    const std::uint32_t* counts = m_counts + (block << kBlockShift);
    for (std::size_t i = 0; i < kBlockSize; ++i) colors += counts[i] != 0;
  }
  return colors;
}

ColorHistogram::Entry* ColorCounterTable::ReadOutAndClear(std::size_t firstBlock, std::size_t endBlock,
                                                          ColorHistogram::Entry* out) {
  // Read out and cleared in one pass, while each block is in the cache.
  for (std::size_t block = firstBlock; block < endBlock; ++block) {
    if (!m_touched[block]) continue;
    m_touched[block] = 0;
    std::uint32_t* counts = m_counts + (block << kBlockShift);
    for (std::size_t i = 0; i < kBlockSize; ++i) {
      if (counts[i] == 0) continue;
      *out++ = {static_cast<PixelColor>((block << kBlockShift) + i),
                static_cast<std::int32_t>(std::min<std::uint32_t>(counts[i], INT32_MAX))};
      counts[i] = 0;
    }
  }
  return out;
}

void ColorCounterTable::ReadOutAndClear(std::size_t firstBlock, std::size_t endBlock,
                                        std::vector<ColorHistogram::Entry>& out) {
  const std::size_t start = out.size();
  out.resize(start + CountColors(firstBlock, endBlock));
  ReadOutAndClear(firstBlock, endBlock, out.data() + start);
}

void ColorCounterTable::Clear() {
  for (std::size_t block = 0; block < kBlocks; ++block) {
    if (!m_touched[block]) continue;
    m_touched[block] = 0;
    std::memset(m_counts + (block << kBlockShift), 0, sizeof(std::uint32_t) << kBlockShift);
  }
}

}  // namespace spotwise
