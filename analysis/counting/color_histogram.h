#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pixel_color.h"

namespace spotwise {

// Pixel counts by colour, ascending by the unsigned colour value (blue, then
// green, then red). Every entry counts at least 1; a colour that does not
// occur has no entry. Stored as a sorted array of 8-byte entries, so a
// histogram of n colours costs 8n bytes.
class ColorHistogram {
 public:
  struct Entry {
    // Made without a value: a tally of millions of colours has its result
    // written by many threads at once, and zeroing it all beforehand on one
    // thread cost as much as that read-out.
    Entry() {}  // NOLINT(modernize-use-equals-default): = default would zero
    Entry(PixelColor color, std::int32_t count) : color(color), count(count) {}
    PixelColor color;
    std::int32_t count;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  using const_iterator = std::vector<Entry>::const_iterator;

  // Adds count (at least 1) pixels of a colour.
  void Add(PixelColor color, std::int32_t count = 1);
  // The count of a colour, 0 when it has no entry.
  std::int32_t CountOf(PixelColor color) const;
  // Adds every entry of another histogram.
  void Merge(const ColorHistogram& other);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const std::vector<Entry>& entries() const { return entries_; }

  // Replaces the contents with entries already sorted by colour, unique,
  // each with a count of at least 1 (the fast tallies build them so).
  void AssignSorted(std::vector<Entry> entries) { entries_ = std::move(entries); }

  friend bool operator==(const ColorHistogram&, const ColorHistogram&) = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace spotwise
