#pragma once

// Rows as runs: the stretches of equal pixels that labelling works on, and
// which runs of two neighbouring rows touch.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/objects/object_keys.h"
#include "platform/pixel_color.h"

namespace spotwise {

// How pixels touch: by their sides only (4), or by their corners too (8).
enum class Connectivity { kFour = 4, kEight = 8 };

// A maximal stretch x0..x1 (inclusive) of one row whose pixels have one key;
// slot is the labeller's, whatever it tracks for the run.
struct ObjectRun {
  std::int32_t x0 = 0;
  std::int32_t x1 = 0;
  std::uint32_t key = 0;
  std::uint32_t slot = 0;
};

// Cuts rows of 24-bit pixels into runs of one key. Without keys a run is a
// stretch of one exact colour; with them, neighbouring stretches of colours
// with the same key make one run, and pixels of no key (ObjectKeys::kNone)
// none.
class RowRunScanner {
 public:
  explicit RowRunScanner(const ObjectKeys* keys) : m_keys(keys) {}
  // Replaces out's contents with the runs of width pixels at row (blue,
  // green, red bytes), left to right.
  void Scan(const std::uint8_t* row, std::int32_t width, std::vector<ObjectRun>& out);

 private:
  KeyCache m_keys;
};

// The last pixel of the stretch of pixels equal to pixel x, in a row of
// width pixels (or, given a smaller width, up to pixel width - 1 at most).
std::int32_t EqualPixelsEnd(const std::uint8_t* row, std::int32_t x, std::int32_t width);
// The first pixel of that stretch.
std::int32_t EqualPixelsStart(const std::uint8_t* row, std::int32_t x);

// Calls touch(i, j) for every run above[i] and run below[j] of the same key
// that touch, below lying in the row after above's. Both lists are left to
// right, as Scan gives them.
template <typename Touch>
void ForEachTouchingPair(const std::vector<ObjectRun>& above, const std::vector<ObjectRun>& below,
                         Connectivity connectivity, Touch&& touch) {
  // With corners, runs touch when they come within one column of each other.
  const std::int64_t reach = connectivity == Connectivity::kEight ? 1 : 0;
  std::size_t first = 0;
  for (std::size_t j = 0; j < below.size(); ++j) {
    const ObjectRun& b = below[j];
    // The runs above that end left of b end left of every later run too.
    while (first < above.size() && above[first].x1 + reach < b.x0) ++first;
    for (std::size_t i = first; i < above.size() && above[i].x0 <= b.x1 + reach; ++i) {
      if (above[i].key == b.key) touch(i, j);
    }
  }
}

}  // namespace spotwise
