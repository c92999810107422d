#pragma once

// Objects: the connected regions of one key (an exact colour, or a class of
// colours) in a 24-bit pixel block, with their sizes, boxes and centroids.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/counting/pixel_rows.h"
#include "analysis/objects/image_object.h"
#include "analysis/objects/object_keys.h"
#include "analysis/objects/row_runs.h"

namespace spotwise {

struct ObjectLabelingOptions {
  Connectivity connectivity = Connectivity::kEight;
  // Null: every exact colour is a key of its own.
  const ObjectKeys* keys = nullptr;
  // The rows are cut into this many horizontal bands, each labelled on a
  // thread of its own and joined to the next at their seam (at most one
  // band per row). UsefulLabelingThreads says how many pay.
  int threads = 1;
  // A stop of the caller's own, besides the run's (platform/run_cancel.h).
  const std::atomic<bool>* cancel = nullptr;
};

// Every object of rows (row 0 the top), in raster order of their first
// pixels: element i is object number i + 1. Throws RunCancelled when the run
// is stopped or *cancel is set (checked every million pixels or so on every
// thread), std::bad_alloc when memory runs out.
//
// Memory beyond the pixels and the objects: two rows of runs per band
// (16 bytes a run) and the objects those runs touch.
std::vector<ImageObject> LabelObjects(const PixelRows24& rows, const ObjectLabelingOptions& options = {});

class BandLabeler;

// The same objects taken a slice of rows at a time on one thread, so a
// window can label between its events.
class IncrementalObjectLabeling {
 public:
  // rows must stay readable until the labelling is done or dropped; keys
  // (when given) as long.
  IncrementalObjectLabeling(const PixelRows24& rows, Connectivity connectivity, const ObjectKeys* keys = nullptr);
  ~IncrementalObjectLabeling();
  IncrementalObjectLabeling(const IncrementalObjectLabeling&) = delete;
  IncrementalObjectLabeling& operator=(const IncrementalObjectLabeling&) = delete;

  // Labels whole rows worth about pixelBudget pixels; true once every row
  // is labelled and Objects() is ready. Throws std::bad_alloc.
  bool Step(std::int64_t pixelBudget);
  double Progress() const;
  // LabelObjects's result, once done.
  const std::vector<ImageObject>& Objects() const { return m_objects; }

 private:
  PixelRows24 m_rows;
  std::unique_ptr<BandLabeler> m_band;
  std::vector<ImageObject> m_objects;
};

// How many bands pay for an image of this many pixels, at most threads.
int UsefulLabelingThreads(std::int64_t pixels, int threads);

}  // namespace spotwise
