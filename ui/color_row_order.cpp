/*
 * Sorts table rows by moving entry indices only; the entries stay where they are. KeyOf turns an
 * entry into an unsigned 32-bit key, and SortedRowOrder runs stable counting passes over that
 * key's digits. RowsOfEntries turns the resulting order round, from row-to-entry into
 * entry-to-row.
 */
#include "ui/color_row_order.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace spotwise {

namespace {

// Three passes, at shifts 0, 11 and 22, cover all 32 bits of a key.
constexpr int kDigitBits = 11;
constexpr std::uint32_t kDigits = 1u << kDigitBits;
// How many rows are moved between two looks at the cancel flag.
constexpr std::size_t kRowsBetweenChecks = std::size_t{1} << 20;

std::uint32_t KeyOf(const ColorHistogram::Entry& e, RowKey key, std::int64_t objects) {
  switch (key) {
    // Adding one makes -1 key 0 and no objects key 1, so the unsigned key keeps their order;
    // larger counts than fit share the top key.
    case RowKey::kObjects: return static_cast<std::uint32_t>(std::clamp<std::int64_t>(objects + 1, 0, UINT32_MAX));
    case RowKey::kRed: return e.color & 0xff;
    case RowKey::kGreen: return e.color >> 8 & 0xff;
    case RowKey::kBlue: return e.color >> 16 & 0xff;
    case RowKey::kCount: return static_cast<std::uint32_t>(std::max(e.count, 0));
    case RowKey::kColor: break;
  }
  return 0;
}

}  // namespace

std::optional<std::vector<std::int32_t>> SortedRowOrder(const std::vector<ColorHistogram::Entry>& entries, RowKey key,
                                                        bool ascending, const std::atomic<bool>& cancelled,
                                                        const std::vector<std::int64_t>* objects) {
  // Without exactly one count per entry, keyAt could read past the end of objects, so colour order
  // is used.
  if (key == RowKey::kObjects && (!objects || objects->size() != entries.size())) key = RowKey::kColor;
  const auto keyAt = [&](std::size_t i) { return KeyOf(entries[i], key, key == RowKey::kObjects ? (*objects)[i] : 0); };
  std::vector<std::int32_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  if (key != RowKey::kColor && !entries.empty()) {
    // Least significant digit first; each pass is stable, so rows of equal
    // keys stay in colour order. Digits that all keys share are skipped.
    std::uint32_t all = 0, any = 0;
    all = ~all;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::uint32_t k = keyAt(i);
      all &= k;
      any |= k;
    }
    std::vector<std::int32_t> moved(order.size());
    for (int shift = 0; shift < 32; shift += kDigitBits) {
      const std::uint32_t mask = (kDigits - 1) << shift;
      if ((all & mask) == (any & mask)) continue;
      if (cancelled.load(std::memory_order_relaxed)) return std::nullopt;
      std::vector<std::size_t> start(kDigits + 1, 0);
      // Counts go one slot up, so the running sum leaves in start[d] the first place for digit d:
      // digits 2, 0, 2 give start[0] = 0 and start[2] = 1.
      for (std::size_t i = 0; i < entries.size(); ++i) ++start[(keyAt(i) >> shift & (kDigits - 1)) + 1];
      std::partial_sum(start.begin(), start.end(), start.begin());
      for (std::size_t i = 0; i < order.size(); ++i) {
        if (i % kRowsBetweenChecks == 0 && cancelled.load(std::memory_order_relaxed)) return std::nullopt;
        const std::int32_t row = order[i];
        moved[start[keyAt(static_cast<std::size_t>(row)) >> shift & (kDigits - 1)]++] = row;
      }
      order.swap(moved);
    }
  }
  if (!ascending) std::reverse(order.begin(), order.end());
  return order;
}

// Needs order to hold each index from 0 to size - 1 once: {2, 0, 1} gives {1, 2, 0}.
std::vector<std::int32_t> RowsOfEntries(const std::vector<std::int32_t>& order) {
  std::vector<std::int32_t> rows(order.size());
  for (std::size_t row = 0; row < order.size(); ++row) rows[static_cast<std::size_t>(order[row])] = static_cast<std::int32_t>(row);
  return rows;
}

}  // namespace spotwise
