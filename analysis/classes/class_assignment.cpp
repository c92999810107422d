#include "analysis/classes/class_assignment.h"

#include <algorithm>

namespace spotwise {

ClassAssignment::ClassAssignment(const ClassLegend& legend, std::optional<double> nearest) {
  for (std::size_t i = 0; i < legend.classes.size(); ++i) {
    byColor_.emplace_back(legend.classes[i].color, i);
    classColors_.push_back(legend.classes[i].color);
  }
  std::sort(byColor_.begin(), byColor_.end());
  if (nearest) nearestSquared_ = *nearest * *nearest;
}

std::size_t ClassAssignment::ClassOf(PixelColor color) const {
  const auto exact = std::lower_bound(byColor_.begin(), byColor_.end(), std::pair{color, std::size_t{0}});
  if (exact != byColor_.end() && exact->first == color) return exact->second;
  return NearestOf(color);
}

std::size_t ClassAssignment::NearestOf(PixelColor color) const {
  if (!nearestSquared_) return kUnlisted;
  std::size_t best = kUnlisted;
  int bestDistance = 0;
  for (std::size_t i = 0; i < classColors_.size(); ++i) {
    const int red = RedOf(color) - RedOf(classColors_[i]);
    const int green = GreenOf(color) - GreenOf(classColors_[i]);
    const int blue = BlueOf(color) - BlueOf(classColors_[i]);
    const int distance = red * red + green * green + blue * blue;
    // Strictly nearer only: of two classes at one distance the earlier wins.
    if (best == kUnlisted || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  // Squares of whole numbers compare exactly as doubles.
  return static_cast<double>(bestDistance) <= *nearestSquared_ ? best : kUnlisted;
}

ClassCounts ClassAssignment::Count(std::span<const ColorHistogram::Entry> entries) const {
  ClassCounts counts;
  counts.pixels.assign(classColors_.size(), 0);
  // A histogram's entries and the classes are both in colour order: the
  // class of exactly a colour is found by walking the two together, and
  // only a colour of no class is measured against every class. An entry out
  // of that order is looked up, and the walk goes on from there.
  auto exact = byColor_.begin();
  PixelColor previous = 0;
  for (const ColorHistogram::Entry& entry : entries) {
    if (entry.color < previous)
      exact = std::lower_bound(byColor_.begin(), byColor_.end(), std::pair{entry.color, std::size_t{0}});
    previous = entry.color;
    while (exact != byColor_.end() && exact->first < entry.color) ++exact;
    const std::size_t index =
        exact != byColor_.end() && exact->first == entry.color ? exact->second : NearestOf(entry.color);
    (index == kUnlisted ? counts.unlisted : counts.pixels[index]) += entry.count;
  }
  return counts;
}

}  // namespace spotwise
