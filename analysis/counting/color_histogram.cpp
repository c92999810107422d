#include "analysis/counting/color_histogram.h"

#include <algorithm>
#include <limits>

namespace spotwise {
namespace {

// Counts are signed 32-bit. One image never holds more pixels than that, but
// a caller may keep adding images to one histogram: the sum then stops at the
// largest count instead of wrapping round to a negative number.
std::int32_t SaturatingSum(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = std::int64_t{a} + b;
  return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

bool ColorLess(const ColorHistogram::Entry& entry, PixelColor color) { return entry.color < color; }

}  // namespace

void ColorHistogram::Add(PixelColor color, std::int32_t count) {
  if (count < 1) return;  // a colour without pixels has no entry
  auto at = std::lower_bound(entries_.begin(), entries_.end(), color, ColorLess);
  if (at != entries_.end() && at->color == color) {
    at->count = SaturatingSum(at->count, count);
  } else {
    entries_.insert(at, Entry{color, count});
  }
}

std::int32_t ColorHistogram::CountOf(PixelColor color) const {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), color, ColorLess);
  return at != entries_.end() && at->color == color ? at->count : 0;
}

void ColorHistogram::Merge(const ColorHistogram& other) {
  if (other.empty()) return;
  if (entries_.empty()) {
    entries_ = other.entries_;
    return;
  }
  // Both sides are sorted: one linear merge.
  std::vector<Entry> merged;
  merged.reserve(entries_.size() + other.entries_.size());
  auto a = entries_.begin();
  auto b = other.entries_.begin();
  while (a != entries_.end() && b != other.entries_.end()) {
    if (a->color < b->color) {
      merged.push_back(*a++);
    } else if (b->color < a->color) {
      merged.push_back(*b++);
    } else {
      merged.push_back(Entry{a->color, SaturatingSum(a->count, b->count)});
      ++a;
      ++b;
    }
  }
  merged.insert(merged.end(), a, entries_.end());
  merged.insert(merged.end(), b, other.entries_.end());
  entries_ = std::move(merged);
}

}  // namespace spotwise
