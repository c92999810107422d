/*
 * Condenses a list of objects into one set of statistics per key and looks such a set up again.
 * SummarizeObjects sorts pairs of key and size so that each key forms one contiguous stretch, and
 * so emits its summaries in ascending key order. Its own edge count and SummaryOf both search by
 * halves, so they depend on that order.
 */
#include "analysis/objects/object_summary.h"

#include <algorithm>
#include <utility>

namespace spotwise {

std::vector<ObjectSummary> SummarizeObjects(const std::vector<ImageObject>& objects) {
  // Sizes sorted by key, then size: each key's run gives its median and
  // maximum at once.
  std::vector<std::pair<std::uint32_t, std::int64_t>> sizes;
  sizes.reserve(objects.size());
  for (const ImageObject& object : objects) sizes.emplace_back(object.key, object.pixels);
  std::sort(sizes.begin(), sizes.end());
  std::vector<ObjectSummary> summaries;
  for (std::size_t i = 0; i < sizes.size();) {
    std::size_t j = i;
    ObjectSummary summary;
    summary.key = sizes[i].first;
    for (; j < sizes.size() && sizes[j].first == summary.key; ++j) summary.pixels += sizes[j].second;
    const std::size_t n = j - i;
    summary.objects = static_cast<std::int64_t>(n);
    summary.meanPixels = static_cast<double>(summary.pixels) / static_cast<double>(n);
    // For sizes 2, 4, 6, 10 from i = 0, middle is 2 and the median (4 + 6) / 2 = 5; for 2, 4, 6 it
    // is 1 and the median 4.
    const std::size_t middle = i + n / 2;
    summary.medianPixels = n % 2 ? static_cast<double>(sizes[middle].second)
                                 : (static_cast<double>(sizes[middle - 1].second) + static_cast<double>(sizes[middle].second)) / 2;
    summary.maxPixels = sizes[j - 1].second;
    summaries.push_back(summary);
    i = j;
  }
  for (const ImageObject& object : objects) {
    if (!object.edge) continue;
    // Always finds its key, because every object put one into sizes above.
    auto at = std::lower_bound(summaries.begin(), summaries.end(), object.key,
                               [](const ObjectSummary& s, std::uint32_t key) { return s.key < key; });
    ++at->edgeObjects;
  }
  return summaries;
}

ObjectSummary SummaryOf(const std::vector<ObjectSummary>& summaries, std::uint32_t key) {
  auto at = std::lower_bound(summaries.begin(), summaries.end(), key,
                             [](const ObjectSummary& s, std::uint32_t k) { return s.key < k; });
  // lower_bound may stop at a larger key, hence the second test.
  if (at != summaries.end() && at->key == key) return *at;
  ObjectSummary none;
  none.key = key;
  return none;
}

}  // namespace spotwise
