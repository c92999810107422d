#pragma once

// Walking rows of 24-bit pixels as runs of one colour: the tallies add a
// run with one update, so flat regions cost next to nothing.

#include <bit>
#include <cstdint>
#include <cstring>

#include "analysis/counting/pixel_rows.h"

#if defined(_MSC_VER)
#include <stdlib.h>  // _byteswap_ulong
#endif

namespace spotwise {

// The colour at p from one 4-byte load, which reads the byte after the pixel
// too: only for pixels that are not the last of their row (that byte then
// lies in the row, or in its padding, never past the block).
inline PixelColor ColorAtWide(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);  // blue, green, red, next byte
#if defined(_MSC_VER)
    return _byteswap_ulong(word) >> 8;  // red, green, blue from the low bits up
#else
    return __builtin_bswap32(word) >> 8;
#endif
  } else {
    return ColorAt(p);
  }
}

// How many of the 16 pixels after the one at p have its colour, counted up
// to the first that has not. A pixel equals the one before exactly when its
// 3 bytes equal the 3 before them, so the 48 bytes after p's first are
// compared with the 48 from it, 8 at a time; the first byte that differs
// tells the first pixel that does. Reads p[0, 51).
inline unsigned SamePixelsAfter(const std::uint8_t* p) {
  for (unsigned i = 0; i < 48; i += 8) {
    std::uint64_t after, from;
    std::memcpy(&after, p + 3 + i, 8);
    std::memcpy(&from, p + i, 8);
    if (const std::uint64_t differ = after ^ from) {
      const auto firstByte = static_cast<unsigned>(
          std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ)) / 8;
      return (i + firstByte) / 3;
    }
  }
  return 16;
}

// Calls add(colour, length) for each run of equal pixels of rows
// [first, last); a run ends at the end of its row.
template <typename AddRun>
void ForEachRun(const PixelRows24& rows, std::int32_t first, std::int32_t last, AddRun&& add) {
  // A run this long is likely a flat region: from there it is followed 16
  // pixels at a time to its end. Photos and noise seldom get this far, so
  // their pixels pay one compare more, no more.
  constexpr std::uint32_t kLongRun = 4;
  for (std::int32_t r = first; r < last; ++r) {
    const std::uint8_t* p = RowAt(rows, r);
    const std::uint8_t* lastPixel = p + 3 * (rows.width - 1);
    PixelColor run = ColorAt(p);
    std::uint32_t length = 1;
    for (p += 3; p < lastPixel; p += 3) {
      const PixelColor c = ColorAtWide(p);
      if (c != run) {
        add(run, length);
        run = c;
        length = 1;
      } else if (++length == kLongRun) {
        // To the run's end, or near the row's last pixel, which is read on
        // its own.
        while (lastPixel - p > 51) {
          const unsigned same = SamePixelsAfter(p);
          p += 3 * same;
          length += same;
          if (same < 16) break;
        }
      }
    }
    if (rows.width > 1) {
      const PixelColor c = ColorAt(lastPixel);
      if (c == run) {
        ++length;
      } else {
        add(run, length);
        run = c;
        length = 1;
      }
    }
    add(run, length);
  }
}

}  // namespace spotwise
