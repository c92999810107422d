#pragma once

// Counting 16-bit grey values (a label image of one value per object) by
// value, exactly: the values a CDibImage holds (HoldsSampleValues), never
// the greys that show them.

#include <cstdint>
#include <span>
#include <vector>

namespace spotwise {

struct ValueCount {
  std::uint16_t value;
  std::int64_t count;
  friend bool operator==(const ValueCount&, const ValueCount&) = default;
};

// Every value present with its count, in ascending value order.
std::vector<ValueCount> TallySampleValues(std::span<const std::uint16_t> values);

// The same a slice at a time, so a window can keep answering between
// slices. values must stay readable until the tally is done or dropped.
class IncrementalValueTally {
 public:
  explicit IncrementalValueTally(std::span<const std::uint16_t> values);

  // Counts up to budget more values; true once every value is counted.
  bool Step(std::int64_t budget);
  bool Done() const { return m_next >= m_values.size(); }
  // The share of values counted so far, 0 to 1.
  double Progress() const;
  // Every value counted so far with its count, in ascending value order.
  std::vector<ValueCount> Counts() const;

 private:
  std::span<const std::uint16_t> m_values;
  std::size_t m_next = 0;
  std::vector<std::int64_t> m_counters;  // one per value
};

}  // namespace spotwise
