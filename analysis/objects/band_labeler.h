#pragma once

#include <cstdint>
#include <vector>

#include "analysis/counting/pixel_rows.h"
#include "analysis/objects/image_object.h"
#include "analysis/objects/object_keys.h"
#include "analysis/objects/row_runs.h"

namespace spotwise {

// What labelling a band of rows found: the objects that lie wholly inside
// it, and the parts of objects that reach its first or last row where
// another band continues (a seam), with those rows' runs so the parts can
// be joined to the neighbours' (a run's slot is the index of its part).
struct BandObjects {
  std::vector<ImageObject> finished;
  std::vector<ImageObject> parts;
  std::vector<ObjectRun> topRuns;     // only when a band lies above
  std::vector<ObjectRun> bottomRuns;  // only when a band lies below
};

// Labels rows [first, last) of an image, one row after the other, keeping
// only two rows of runs and the objects they touch: run-based union-find
// whose slots are recycled row by row. An object is handed out as soon as a
// row no longer continues it, so the memory held is bounded by the runs of
// two rows, whatever the band's size and however many objects it holds.
// Rows are taken a slice at a time (Step), so a window can label between
// its events.
class BandLabeler {
 public:
  // rows must stay readable until the band is done. seamAbove and
  // seamBelow say whether other bands continue the image there.
  BandLabeler(const PixelRows24& rows, std::int32_t first, std::int32_t last, Connectivity connectivity,
              const ObjectKeys* keys, bool seamAbove, bool seamBelow);

  // Labels whole rows worth about pixelBudget pixels (one row at least);
  // true once the band is done and Result() is ready.
  bool Step(std::int64_t pixelBudget);
  bool Done() const { return m_done; }
  // The share of the band's rows labelled so far, 0 to 1.
  double Progress() const;
  BandObjects& Result() { return m_result; }

 private:
  static constexpr std::uint32_t kNoAnchor = 0xffffffffu;
  struct Slot {
    std::uint32_t parent = 0;
    std::uint32_t anchor = kNoAnchor;  // a run of the band's first row in the object, when it borders a seam
    std::uint32_t stamp = 0;           // the last row (+1) with a run in the object, or kHandedOut
    ImageObject object;
  };
  static constexpr std::uint32_t kHandedOut = 0xffffffffu;

  void LabelRow(std::int32_t y);
  std::uint32_t NewSlot(const ObjectRun& run, std::int32_t y);
  std::uint32_t Find(std::uint32_t slot);
  std::uint32_t Join(std::uint32_t a, std::uint32_t b);
  std::uint32_t FindAnchor(std::uint32_t anchor);
  // Hands the object of root slot out: as a part when it borders a seam.
  void HandOut(std::uint32_t root, bool reachesSeamBelow);
  void Finish();

  PixelRows24 m_rows;
  std::int32_t m_first, m_last, m_next;
  Connectivity m_connectivity;
  bool m_seamAbove, m_seamBelow;
  RowRunScanner m_scanner;
  std::vector<ObjectRun> m_above, m_row;
  std::vector<Slot> m_slots;
  std::vector<std::uint32_t> m_free;     // slots to be used again
  std::vector<std::uint32_t> m_joined;   // slots joined to others in this row: free after it
  std::vector<std::uint32_t> m_anchors;  // union-find over the first row's runs
  std::vector<std::uint32_t> m_anchorPart;
  std::vector<std::uint32_t> m_bottomPart;  // the part of each root slot handed out at the band's end
  BandObjects m_result;
  bool m_done = false;
};

}  // namespace spotwise
