/*
 * Counts 16-bit values in 65536 counters, one for each possible value, a slice per Step; the
 * one-call tally is a single Step whose budget is the whole span.
 */
#include "analysis/counting/value_tally.h"

#include <algorithm>

namespace spotwise {

std::vector<ValueCount> TallySampleValues(std::span<const std::uint16_t> values) {
  IncrementalValueTally tally(values);
  tally.Step(static_cast<std::int64_t>(values.size()));
  return tally.Counts();
}

IncrementalValueTally::IncrementalValueTally(std::span<const std::uint16_t> values)
    : m_values(values), m_counters(std::size_t{1} << 16, 0) {}

bool IncrementalValueTally::Step(std::int64_t budget) {
  // A budget below 1 still counts one value, so repeated calls reach the end. With 10 values, 8 of
  // them counted, a budget of 5 stops at 10.
  const std::size_t end = m_next + std::min<std::size_t>(m_values.size() - m_next, static_cast<std::size_t>(std::max<std::int64_t>(budget, 1)));
  for (; m_next < end; ++m_next) ++m_counters[m_values[m_next]];
  return Done();
}

double IncrementalValueTally::Progress() const {
  return m_values.empty() ? 1.0 : static_cast<double>(m_next) / static_cast<double>(m_values.size());
}

std::vector<ValueCount> IncrementalValueTally::Counts() const {
  std::vector<ValueCount> present;
  for (std::size_t v = 0; v < m_counters.size(); ++v) {
    if (m_counters[v] != 0) present.push_back({static_cast<std::uint16_t>(v), m_counters[v]});
  }
  return present;
}

}  // namespace spotwise
