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

}  // namespace spotwise
