#include "analysis/counting/color_counter_table.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(_MSC_VER)
#include <stdlib.h>  // _byteswap_ulong
#endif

namespace spotwise {
namespace {

inline std::uint32_t ByteSwap(std::uint32_t word) {
#if defined(_MSC_VER)
  return _byteswap_ulong(word);
#else
  return __builtin_bswap32(word);
#endif
}

// The colour at p from one 4-byte load, which reads the byte after the pixel
// too: only for pixels that are not the last of their row (that byte then
// lies in the row, or in its padding, never past the block).
inline PixelColor ColorAtWide(const std::uint8_t* p) {
  std::uint32_t word;
  std::memcpy(&word, p, 4);  // blue, green, red, next byte (little-endian)
  if constexpr (std::endian::native == std::endian::little) {
    return ByteSwap(word) >> 8;  // red, green, blue from the low bits up
  } else {
    return ColorAt(p);
  }
}

}  // namespace

ColorCounterTable::ColorCounterTable()
    : m_counts(static_cast<std::uint32_t*>(std::calloc(kColors, sizeof(std::uint32_t)))) {
  if (!m_counts) throw std::bad_alloc();
}

ColorCounterTable::~ColorCounterTable() { std::free(m_counts); }

template <bool Shared>
void ColorCounterTable::Add(const PixelRows24& rows, std::int32_t first, std::int32_t last) {
  auto add = [this](PixelColor color, std::uint32_t n) {
    if constexpr (Shared) {
      std::atomic_ref<std::uint32_t>(m_counts[color]).fetch_add(n, std::memory_order_relaxed);
      // Read before written: a flag that is already set stays in every
      // thread's cache instead of moving between them on every pixel.
      std::atomic_ref<std::uint8_t> touched(m_touched[color >> kBlockShift]);
      if (!touched.load(std::memory_order_relaxed)) touched.store(1, std::memory_order_relaxed);
    } else {
      m_counts[color] += n;
      m_touched[color >> kBlockShift] = 1;
    }
  };
  for (std::int32_t r = first; r < last; ++r) {
    const std::uint8_t* p = RowAt(rows, r);
    const std::uint8_t* lastPixel = p + 3 * (rows.width - 1);
    PixelColor run = ColorAt(p);
    std::uint32_t length = 1;
    auto step = [&](PixelColor c) {
      if (c == run) {
        ++length;
      } else {
        add(run, length);
        run = c;
        length = 1;
      }
    };
    for (p += 3; p < lastPixel; p += 3) step(ColorAtWide(p));
    if (rows.width > 1) step(ColorAt(lastPixel));
    add(run, length);
  }
}

void ColorCounterTable::AddRows(const PixelRows24& rows, std::int32_t first, std::int32_t last) {
  Add<false>(rows, first, last);
}

void ColorCounterTable::AddRowsShared(const PixelRows24& rows, std::int32_t first, std::int32_t last) {
  Add<true>(rows, first, last);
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
