#include "analysis/objects/object_labeling.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "analysis/objects/band_labeler.h"
#include "platform/run_cancel.h"
#include "platform/run_in_parallel.h"

namespace spotwise {
namespace {

// Pixels between two looks at the stop request: a millisecond or so.
constexpr std::int64_t kPixelsPerStep = std::int64_t{1} << 20;
// A band on a thread of its own pays from about this many pixels.
constexpr std::int64_t kPixelsPerThread = std::int64_t{1} << 18;

void ThrowIfStopped(const std::atomic<bool>* cancel) {
  ThrowIfRunCancelled();
  if (cancel && cancel->load(std::memory_order_relaxed)) throw RunCancelled();
}

// Union-find over the parts of all bands, joined where their runs touch
// across a seam.
class PartJoiner {
 public:
  explicit PartJoiner(std::size_t parts) : m_parent(parts) { std::iota(m_parent.begin(), m_parent.end(), 0u); }
  std::uint32_t Find(std::uint32_t part) {
    std::uint32_t root = part;
    while (m_parent[root] != root) root = m_parent[root];
    while (m_parent[part] != root) part = std::exchange(m_parent[part], root);
    return root;
  }
  void Join(std::uint32_t a, std::uint32_t b) {
    a = Find(a);
    b = Find(b);
    // The lower index stays the root, so a root is always the part of its
    // object that comes first in the band order.
    if (a != b) m_parent[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<std::uint32_t> m_parent;
};

// Edge flags and raster order, for objects that all begin in one band.
void Complete(std::vector<ImageObject>& objects, const PixelRows24& rows) {
  for (ImageObject& object : objects) object.MarkEdge(rows.width, rows.height);
  std::sort(objects.begin(), objects.end(), FirstPixelBefore);
}

}  // namespace

IncrementalObjectLabeling::IncrementalObjectLabeling(const PixelRows24& rows, Connectivity connectivity,
                                                     const ObjectKeys* keys)
    : m_rows(rows),
      m_band(std::make_unique<BandLabeler>(rows, 0, HasPixels(rows) ? rows.height : 0, connectivity, keys, false, false)) {}

IncrementalObjectLabeling::~IncrementalObjectLabeling() = default;

bool IncrementalObjectLabeling::Step(std::int64_t pixelBudget) {
  if (!m_band) return true;
  if (!m_band->Step(pixelBudget)) return false;
  m_objects = std::move(m_band->Result().finished);
  m_band.reset();
  Complete(m_objects, m_rows);
  return true;
}

double IncrementalObjectLabeling::Progress() const { return m_band ? m_band->Progress() : 1.0; }

int UsefulLabelingThreads(std::int64_t pixels, int threads) {
  return static_cast<int>(std::clamp<std::int64_t>(pixels / kPixelsPerThread, 1, std::max(threads, 1)));
}

std::vector<ImageObject> LabelObjects(const PixelRows24& rows, const ObjectLabelingOptions& options) {
  if (!HasPixels(rows)) return {};
  const std::size_t bandCount = static_cast<std::size_t>(std::clamp(options.threads, 1, rows.height));
  auto firstRow = [&rows, bandCount](std::size_t band) { return FirstRowOfBand(rows.height, band, bandCount); };

  std::vector<BandObjects> bands(bandCount);
  RunInParallel(bandCount, [&](std::size_t b) {
    BandLabeler labeler(rows, firstRow(b), firstRow(b + 1), options.connectivity, options.keys, b > 0,
                        b + 1 < bandCount);
    do {
      ThrowIfStopped(options.cancel);
    } while (!labeler.Step(kPixelsPerStep));
    bands[b] = std::move(labeler.Result());
  });

  // The parts that cross seams, numbered band after band.
  std::vector<std::uint32_t> partOffset(bandCount + 1, 0);
  for (std::size_t b = 0; b < bandCount; ++b)
    partOffset[b + 1] = partOffset[b] + static_cast<std::uint32_t>(bands[b].parts.size());
  PartJoiner joiner(partOffset[bandCount]);
  for (std::size_t b = 0; b + 1 < bandCount; ++b) {
    const std::vector<ObjectRun>& above = bands[b].bottomRuns;
    const std::vector<ObjectRun>& below = bands[b + 1].topRuns;
    ForEachTouchingPair(above, below, options.connectivity, [&](std::size_t i, std::size_t j) {
      joiner.Join(partOffset[b] + above[i].slot, partOffset[b + 1] + below[j].slot);
    });
  }
  // Each joined object goes to the band of its root, its first part, where
  // its first pixel lies.
  for (std::size_t b = 0; b < bandCount; ++b) {
    for (std::uint32_t p = 0; p < bands[b].parts.size(); ++p) {
      const std::uint32_t root = joiner.Find(partOffset[b] + p);
      if (root == partOffset[b] + p) continue;
      const std::size_t rootBand =
          static_cast<std::size_t>(std::upper_bound(partOffset.begin(), partOffset.end(), root) - partOffset.begin()) - 1;
      bands[rootBand].parts[root - partOffset[rootBand]].Merge(bands[b].parts[p]);
    }
  }
  for (std::size_t b = 0; b < bandCount; ++b) {
    BandObjects& band = bands[b];
    for (std::uint32_t p = 0; p < band.parts.size(); ++p) {
      if (joiner.Find(partOffset[b] + p) == partOffset[b] + p) band.finished.push_back(band.parts[p]);
    }
    band.parts = {};
  }

  // Each band's objects begin in that band: sorted band by band, they are
  // in raster order end to end.
  RunInParallel(bandCount, [&](std::size_t b) {
    Complete(bands[b].finished, rows);
  });
  if (bandCount == 1) return std::move(bands[0].finished);
  std::size_t total = 0;
  for (const BandObjects& band : bands) total += band.finished.size();
  std::vector<ImageObject> objects;
  objects.reserve(total);
  for (BandObjects& band : bands) {
    objects.insert(objects.end(), band.finished.begin(), band.finished.end());
    band.finished = {};
  }
  return objects;
}

}  // namespace spotwise
