#pragma once

#include <cstdint>
#include <vector>

#include "analysis/objects/image_object.h"

namespace spotwise {

// The objects of one key (a colour, or a class) taken together.
struct ObjectSummary {
  std::uint32_t key = 0;
  std::int64_t objects = 0;
  std::int64_t edgeObjects = 0;  // how many touch the image's border
  std::int64_t pixels = 0;       // of all its objects
  double meanPixels = 0;
  double medianPixels = 0;       // of an even number, the mean of the middle two
  std::int64_t maxPixels = 0;
};

// One summary per key that has objects, ascending by key.
std::vector<ObjectSummary> SummarizeObjects(const std::vector<ImageObject>& objects);

// The summary of key, or one of no objects.
ObjectSummary SummaryOf(const std::vector<ObjectSummary>& summaries, std::uint32_t key);

}  // namespace spotwise
