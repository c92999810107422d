#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/counting/color_histogram.h"

namespace spotwise {

// What the Colours panel's rows can be sorted by.
enum class RowKey { kColor, kRed, kGreen, kBlue, kCount, kObjects };

// The order of the rows sorted by key, as indices into entries (which are
// ascending by colour value, as a tally gives them). Equal keys keep the
// colour order: ascending, or descending when the whole order is. Takes
// time in proportion to the rows (a radix sort), so millions of colours
// sort in a few tens of milliseconds; nothing when cancelled meanwhile.
// By kObjects, objects holds each entry's objects (none: all alike; -1, not
// counted, comes first).
std::optional<std::vector<std::int32_t>> SortedRowOrder(const std::vector<ColorHistogram::Entry>& entries, RowKey key,
                                                        bool ascending, const std::atomic<bool>& cancelled,
                                                        const std::vector<std::int64_t>* objects = nullptr);

// For each entry, the row that shows it.
std::vector<std::int32_t> RowsOfEntries(const std::vector<std::int32_t>& order);

}  // namespace spotwise
