/*
 * Step walks the band downwards, and LabelRow turns each row into runs, links them to the objects
 * of the row above and hands out the objects that end there. The slots form a union-find whose
 * entries are reused from row to row. First-row runs at a seam therefore get a second union-find,
 * the anchors, whose entries last until Finish. Finish hands out what the last row still holds and
 * turns the slots of the seam rows into part indices, so the result is complete only once Step
 * returns true.
 */
#include "analysis/objects/band_labeler.h"

#include <algorithm>
#include <utility>

namespace spotwise {
namespace {

constexpr std::uint32_t kNoSlot = 0xffffffffu;

}  // namespace

BandLabeler::BandLabeler(const PixelRows24& rows, std::int32_t first, std::int32_t last, Connectivity connectivity,
                         const ObjectKeys* keys, bool seamAbove, bool seamBelow)
    : m_rows(rows),
      m_first(first),
      m_last(HasPixels(rows) ? std::clamp(last, first, rows.height) : first),
      m_next(first),
      m_connectivity(connectivity),
      m_seamAbove(seamAbove),
      m_seamBelow(seamBelow),
      m_scanner(keys) {
  // An empty band is done from the start, so Progress never divides by zero rows.
  if (m_first >= m_last) m_done = true;
}

double BandLabeler::Progress() const {
  if (m_done) return 1.0;
  return static_cast<double>(m_next - m_first) / static_cast<double>(m_last - m_first);
}

bool BandLabeler::Step(std::int64_t pixelBudget) {
  if (m_done) return true;
  // A budget of 1048576 at a width of 4000 gives 262 rows; a budget below the width gives 0,
  // raised to 1 so that the loop still advances.
  const std::int64_t rowsNow = std::max<std::int64_t>(1, pixelBudget / m_rows.width);
  const auto end = static_cast<std::int32_t>(std::min<std::int64_t>(m_last, m_next + rowsNow));
  for (; m_next < end; ++m_next) LabelRow(m_next);
  if (m_next == m_last) Finish();
  return m_done;
}

std::uint32_t BandLabeler::Find(std::uint32_t slot) {
  std::uint32_t root = slot;
  while (m_slots[root].parent != root) root = m_slots[root].parent;
  while (m_slots[slot].parent != root) slot = std::exchange(m_slots[slot].parent, root);
  return root;
}

std::uint32_t BandLabeler::FindAnchor(std::uint32_t anchor) {
  std::uint32_t root = anchor;
  while (m_anchors[root] != root) root = m_anchors[root];
  while (m_anchors[anchor] != root) anchor = std::exchange(m_anchors[anchor], root);
  return root;
}

// Both arguments must be different roots; a survives. When both objects reach the first row their
// anchor sets are linked too: with anchors 0 and 2, entry 2 now leads to 0, and both top runs
// later find the same part.
std::uint32_t BandLabeler::Join(std::uint32_t a, std::uint32_t b) {
  Slot& kept = m_slots[a];
  Slot& gone = m_slots[b];
  kept.object.Merge(gone.object);
  if (gone.anchor != kNoAnchor) {
    if (kept.anchor == kNoAnchor) {
      kept.anchor = gone.anchor;
    } else {
      m_anchors[FindAnchor(gone.anchor)] = FindAnchor(kept.anchor);
    }
  }
  gone.parent = a;
  // Runs of the row above may still lead to b until the row is done.
  m_joined.push_back(b);
  return a;
}

std::uint32_t BandLabeler::NewSlot(const ObjectRun& run, std::int32_t y) {
  std::uint32_t slot;
  if (!m_free.empty()) {
    slot = m_free.back();
    m_free.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(m_slots.size());
    m_slots.emplace_back();
  }
  // Taken after emplace_back, which may move the slots. A reused slot still holds its last
  // object's links, so each field is set anew.
  Slot& s = m_slots[slot];
  s.parent = slot;
  s.anchor = kNoAnchor;
  s.stamp = 0;
  s.object.StartWithRun(run.key, y, run.x0, run.x1);
  return slot;
}

void BandLabeler::LabelRow(std::int32_t y) {
  m_scanner.Scan(RowAt(m_rows, y), m_rows.width, m_row);
  for (ObjectRun& run : m_row) run.slot = kNoSlot;

  // Join each run to the objects of the runs above it that it touches.
  if (y != m_first) {
    // The first run above gives its object to the run below, and further ones are joined to it, as
    // where the arms of a U meet. The run's own pixels are added in the loop after this, once,
    // however many runs it touches.
    ForEachTouchingPair(m_above, m_row, m_connectivity, [this](std::size_t i, std::size_t j) {
      ObjectRun& run = m_row[j];
      const std::uint32_t above = Find(m_above[i].slot);
      if (run.slot == kNoSlot) {
        run.slot = above;
      } else {
        const std::uint32_t mine = Find(run.slot);
        if (mine != above) run.slot = Join(mine, above);
      }
    });
  }
  const bool anchored = y == m_first && m_seamAbove;
  for (std::size_t j = 0; j < m_row.size(); ++j) {
    ObjectRun& run = m_row[j];
    if (run.slot == kNoSlot) {
      run.slot = NewSlot(run, y);
      // All runs of the first row are new, so entry j of m_anchors is run j and starts as its own
      // root.
      if (anchored) {
        m_slots[run.slot].anchor = static_cast<std::uint32_t>(j);
        m_anchors.push_back(static_cast<std::uint32_t>(j));
      }
    } else {
      m_slots[Find(run.slot)].object.AddRun(y, run.x0, run.x1);
    }
  }
  if (anchored) {
    // A first-row run's slot names its anchor until the band's end, then
    // the part it belongs to.
    m_result.topRuns = m_row;
    for (std::size_t j = 0; j < m_row.size(); ++j) m_result.topRuns[j].slot = static_cast<std::uint32_t>(j);
    m_anchorPart.assign(m_anchors.size(), 0);
  }

  // Every run now leads straight to its root; an object that no run of this
  // row continues is complete.
  const auto stamp = static_cast<std::uint32_t>(y - m_first) + 1;
  for (ObjectRun& run : m_row) {
    run.slot = Find(run.slot);
    m_slots[run.slot].stamp = stamp;
  }
  for (const ObjectRun& run : m_above) {
    // Several runs above can share a root; the kHandedOut stamp keeps it from going out twice. The
    // freed slot is not reused before the next row, so these lookups stay valid.
    const std::uint32_t root = Find(run.slot);
    if (m_slots[root].stamp != stamp && m_slots[root].stamp != kHandedOut) HandOut(root, false);
  }
  // Nothing leads to the joined slots any more.
  m_free.insert(m_free.end(), m_joined.begin(), m_joined.end());
  m_joined.clear();
  std::swap(m_above, m_row);
}

void BandLabeler::HandOut(std::uint32_t root, bool reachesSeamBelow) {
  Slot& s = m_slots[root];
  if (s.anchor != kNoAnchor || reachesSeamBelow) {
    const auto part = static_cast<std::uint32_t>(m_result.parts.size());
    m_result.parts.push_back(s.object);
    // Stored at the anchor root, which is final because this object can no longer be joined to
    // another.
    if (s.anchor != kNoAnchor) m_anchorPart[FindAnchor(s.anchor)] = part;
    if (reachesSeamBelow) m_bottomPart[root] = part;
  } else {
    m_result.finished.push_back(s.object);
  }
  s.stamp = kHandedOut;
  m_free.push_back(root);
}

void BandLabeler::Finish() {
  // The last row's objects end with the band, or go on below its seam.
  m_bottomPart.assign(m_slots.size(), 0);
  for (const ObjectRun& run : m_above) {
    // LabelRow left roots in these runs, so no Find is needed.
    if (m_slots[run.slot].stamp != kHandedOut) HandOut(run.slot, m_seamBelow);
  }
  if (m_seamBelow) {
    m_result.bottomRuns = m_above;
    for (ObjectRun& run : m_result.bottomRuns) run.slot = m_bottomPart[run.slot];
  }
  // Has to follow the last HandOut, since only then does each anchor root have its part.
  for (ObjectRun& run : m_result.topRuns) run.slot = m_anchorPart[FindAnchor(run.slot)];
  m_done = true;
  // Only the result is kept.
  m_slots = {};
  m_free = {};
  m_joined = {};
  m_anchors = {};
  m_anchorPart = {};
  m_bottomPart = {};
  m_above = {};
  m_row = {};
}

}  // namespace spotwise
