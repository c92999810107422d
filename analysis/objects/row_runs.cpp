#include "analysis/objects/row_runs.h"

#include <bit>

// SSE2 is part of every x86-64 processor; MSVC says so by _M_X64 alone.
#if defined(__SSE2__) || defined(_M_X64)
#define SPOTWISE_HAVE_SSE2 1
#include <emmintrin.h>
#endif

#include "analysis/counting/pixel_rows.h"

namespace spotwise {

std::int32_t EqualPixelsEnd(const std::uint8_t* row, std::int32_t x, std::int32_t width) {
  // Pixel x + 1 equals pixel x when each byte equals the byte three further
  // on; the first byte k that differs from byte k + 3 ends the stretch in
  // pixel k / 3. Segmented images have long stretches, so 16 bytes are
  // compared at once.
  const std::int64_t rowBytes = std::int64_t{width} * 3;
  std::int64_t k = std::int64_t{x} * 3;
#if defined(SPOTWISE_HAVE_SSE2)
  while (k + 19 <= rowBytes) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k + 3));
    const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, next)));
    if (equal != 0xffffu) return static_cast<std::int32_t>((k + std::countr_zero(~equal & 0xffffu)) / 3);
    k += 16;
  }
#endif
  for (; k + 3 < rowBytes; ++k) {
    if (row[k] != row[k + 3]) break;
  }
  return static_cast<std::int32_t>(k / 3);
}

std::int32_t EqualPixelsStart(const std::uint8_t* row, std::int32_t x) {
  // Backwards: the last byte k below pixel x that differs from byte k + 3
  // starts the stretch at pixel k / 3 + 1.
  std::int64_t k = std::int64_t{x} * 3 - 1;
#if defined(SPOTWISE_HAVE_SSE2)
  while (k >= 15) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k - 15));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k - 12));
    const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, next)));
    if (equal != 0xffffu) return static_cast<std::int32_t>((k - 15 + std::bit_width(~equal & 0xffffu) - 1) / 3 + 1);
    k -= 16;
  }
#endif
  for (; k >= 0; --k) {
    if (row[k] != row[k + 3]) return static_cast<std::int32_t>(k / 3 + 1);
  }
  return 0;
}

void RowRunScanner::Scan(const std::uint8_t* row, std::int32_t width, std::vector<ObjectRun>& out) {
  out.clear();
  for (std::int32_t x = 0; x < width;) {
    const std::int32_t end = EqualPixelsEnd(row, x, width);
    const std::uint32_t key = m_keys.KeyOf(ColorAt(row + std::int64_t{x} * 3));
    if (key != ObjectKeys::kNone) {
      if (!out.empty() && out.back().key == key && out.back().x1 == x - 1) {
        out.back().x1 = end;  // another colour of the same class
      } else {
        out.push_back({x, end, key, 0});
      }
    }
    x = end + 1;
  }
}

}  // namespace spotwise
