#pragma once

// Which legend class each colour joins: the class of exactly that colour,
// or, given a distance, the class nearest to it in RGB (Euclidean) within
// that distance, ties going to the earlier class. Decided once per distinct
// colour of an image (its histogram), never per pixel.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "analysis/classes/class_legend.h"
#include "analysis/counting/color_histogram.h"

namespace spotwise {

struct ClassCounts {
  std::vector<std::int64_t> pixels;  // per legend class, in the legend's order
  std::int64_t unlisted = 0;         // pixels of no class
};

class ClassAssignment {
 public:
  static constexpr std::size_t kUnlisted = static_cast<std::size_t>(-1);

  // nearest: the largest distance at which a colour joins a class it is not
  // (at least 0); none for exact colours only.
  ClassAssignment(const ClassLegend& legend, std::optional<double> nearest = std::nullopt);

  // The index of color's class in the legend, or kUnlisted.
  std::size_t ClassOf(PixelColor color) const;
  // Every pixel of the histogram counted in its class.
  ClassCounts Count(const ColorHistogram& histogram) const { return Count(histogram.entries()); }
  // The same of a histogram's entries (in any order; fastest in colour
  // order, as a histogram holds them).
  ClassCounts Count(std::span<const ColorHistogram::Entry> entries) const;
  std::size_t size() const { return classColors_.size(); }

 private:
  // The class nearest to a colour that is no class's, or kUnlisted.
  std::size_t NearestOf(PixelColor color) const;

  std::vector<std::pair<PixelColor, std::size_t>> byColor_;  // sorted by colour
  std::vector<PixelColor> classColors_;                       // legend order
  std::optional<double> nearestSquared_;
};

}  // namespace spotwise
