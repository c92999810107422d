#include "analysis/counting/value_tally.h"

namespace spotwise {

std::vector<ValueCount> TallySampleValues(std::span<const std::uint16_t> values) {
  std::vector<std::int64_t> counters(std::size_t{1} << 16, 0);
  for (const std::uint16_t v : values) ++counters[v];
  std::vector<ValueCount> present;
  for (std::size_t v = 0; v < counters.size(); ++v) {
    if (counters[v] != 0) present.push_back({static_cast<std::uint16_t>(v), counters[v]});
  }
  return present;
}

}  // namespace spotwise
