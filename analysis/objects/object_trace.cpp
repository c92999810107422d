#include "analysis/objects/object_trace.h"

#include <algorithm>
#include <bit>

namespace spotwise {
namespace {

// The keys of single pixels.
class KeyReader {
 public:
  KeyReader(const PixelRows24& rows, const ObjectKeys* keys) : m_rows(rows), m_keys(keys) {}
  std::uint32_t At(std::int32_t x, std::int32_t y) { return m_keys.KeyOf(ColorAt(RowAt(m_rows, y) + std::int64_t{x} * 3)); }

 private:
  const PixelRows24& m_rows;
  KeyCache m_keys;
};

// One bit per pixel: which pixels are already in a found run.
class PixelMarks {
 public:
  explicit PixelMarks(const PixelRows24& rows)
      : m_width(rows.width), m_bits((std::size_t(rows.width) * std::size_t(rows.height) + 63) / 64, 0) {}
  bool Marked(std::int32_t x, std::int32_t y) const {
    const std::size_t i = Index(x, y);
    return m_bits[i / 64] >> (i % 64) & 1;
  }
  // The first pixel from x on (up to last) in row y that is not marked, or
  // last + 1: whole words of marks at a time.
  std::int32_t NextUnmarked(std::int32_t x, std::int32_t y, std::int32_t last) const {
    std::size_t i = Index(x, y);
    const std::size_t end = Index(last, y) + 1;
    while (i < end) {
      const std::uint64_t open = ~m_bits[i / 64] >> (i % 64);
      if (open) return static_cast<std::int32_t>(std::min(end, i + static_cast<std::size_t>(std::countr_zero(open))) - Index(0, y));
      i += 64 - i % 64;
    }
    return last + 1;
  }
  void Mark(std::int32_t y, std::int32_t x0, std::int32_t x1) {
    std::size_t i = Index(x0, y);
    const std::size_t end = Index(x1, y) + 1;
    for (; i < end && i % 64; ++i) m_bits[i / 64] |= std::uint64_t{1} << (i % 64);
    for (; i + 64 <= end; i += 64) m_bits[i / 64] = ~std::uint64_t{0};
    for (; i < end; ++i) m_bits[i / 64] |= std::uint64_t{1} << (i % 64);
  }

 private:
  std::size_t Index(std::int32_t x, std::int32_t y) const { return std::size_t(y) * std::size_t(m_width) + std::size_t(x); }
  std::int32_t m_width;
  std::vector<std::uint64_t> m_bits;
};

using RunIterator = std::vector<TracedObject::Run>::const_iterator;

// The runs of row y, [begin, end) of the sorted runs.
std::pair<RunIterator, RunIterator> RowRuns(const std::vector<TracedObject::Run>& runs, std::int32_t y) {
  auto begin = std::lower_bound(runs.begin(), runs.end(), y, [](const TracedObject::Run& r, std::int32_t row) { return r.y < row; });
  auto end = std::upper_bound(begin, runs.end(), y, [](std::int32_t row, const TracedObject::Run& r) { return row < r.y; });
  return {begin, end};
}

// Appends, at height edgeY, the parts of run x0..x1 that the runs
// [cover, coverEnd) of the neighbouring row leave open.
void AddUncovered(const TracedObject::Run& run, RunIterator cover, RunIterator coverEnd, std::int32_t edgeY,
                  std::vector<OutlineSegment>& out) {
  std::int64_t from = run.x0;
  for (; cover != coverEnd && from <= run.x1; ++cover) {
    if (cover->x1 < from) continue;
    if (cover->x0 > run.x1) break;
    if (cover->x0 > from) out.push_back({static_cast<std::int32_t>(from), edgeY, cover->x0, edgeY});
    from = std::int64_t{cover->x1} + 1;
  }
  if (from <= run.x1) out.push_back({static_cast<std::int32_t>(from), edgeY, run.x1 + 1, edgeY});
}

}  // namespace

std::vector<OutlineSegment> OutlineOf(const TracedObject& traced, std::int32_t firstRow, std::int32_t lastRow) {
  std::vector<OutlineSegment> out;
  const auto& runs = traced.runs;
  for (auto row = RowRuns(runs, firstRow).first; row != runs.end() && row->y <= lastRow;) {
    const std::int32_t y = row->y;
    const auto [begin, end] = RowRuns(runs, y);
    const auto above = RowRuns(runs, y - 1);
    const auto below = RowRuns(runs, y + 1);
    for (auto run = begin; run != end; ++run) {
      AddUncovered(*run, above.first, above.second, y, out);
      AddUncovered(*run, below.first, below.second, y + 1, out);
      out.push_back({run->x0, y, run->x0, y + 1});
      out.push_back({run->x1 + 1, y, run->x1 + 1, y + 1});
    }
    row = end;
  }
  return out;
}

bool TracedObject::Contains(std::int32_t x, std::int32_t y) const {
  // The last run that starts at or before (x, y).
  auto after = std::upper_bound(runs.begin(), runs.end(), std::pair{y, x}, [](const std::pair<std::int32_t, std::int32_t>& p, const Run& r) {
    return p.first != r.y ? p.first < r.y : p.second < r.x0;
  });
  if (after == runs.begin()) return false;
  const Run& run = *(after - 1);
  return run.y == y && x <= run.x1;
}

std::optional<TracedObject> TraceObjectAt(const PixelRows24& rows, std::int32_t x, std::int32_t y,
                                          Connectivity connectivity, const ObjectKeys* keys) {
  if (!HasPixels(rows) || x < 0 || y < 0 || x >= rows.width || y >= rows.height) return std::nullopt;
  KeyReader reader(rows, keys);
  const std::uint32_t key = reader.At(x, y);
  if (key == ObjectKeys::kNone) return std::nullopt;

  PixelMarks marks(rows);
  TracedObject traced;
  std::vector<TracedObject::Run> pending;
  // The whole run of the key through (x, y) of row y, marked and queued:
  // stretches of one colour at a time (several, when several colours
  // share the key).
  auto takeRun = [&](std::int32_t atX, std::int32_t atY) {
    const std::uint8_t* row = RowAt(rows, atY);
    std::int32_t x0 = EqualPixelsStart(row, atX);
    while (x0 > 0 && reader.At(x0 - 1, atY) == key) x0 = EqualPixelsStart(row, x0 - 1);
    std::int32_t x1 = EqualPixelsEnd(row, atX, rows.width);
    while (x1 + 1 < rows.width && reader.At(x1 + 1, atY) == key) x1 = EqualPixelsEnd(row, x1 + 1, rows.width);
    marks.Mark(atY, x0, x1);
    pending.push_back({atY, x0, x1});
    return x1;
  };
  takeRun(x, y);
  const std::int32_t reach = connectivity == Connectivity::kEight ? 1 : 0;
  while (!pending.empty()) {
    const TracedObject::Run run = pending.back();
    pending.pop_back();
    traced.runs.push_back(run);
    for (const std::int32_t ny : {run.y - 1, run.y + 1}) {
      if (ny < 0 || ny >= rows.height) continue;
      const std::int32_t last = std::min(rows.width - 1, run.x1 + reach);
      const std::uint8_t* row = RowAt(rows, ny);
      for (std::int32_t nx = std::max(0, run.x0 - reach); nx <= last;) {
        // A run is maximal, so a marked pixel of the key lies in a run
        // already found; and so does the rest of its stretch of one colour.
        // Stretches are skipped whole, but not beyond this window.
        if (marks.Marked(nx, ny)) {
          nx = marks.NextUnmarked(nx, ny, last);
        } else if (reader.At(nx, ny) == key) {
          nx = takeRun(nx, ny) + 1;
        } else {
          nx = EqualPixelsEnd(row, nx, last + 1) + 1;
        }
      }
    }
  }
  std::sort(traced.runs.begin(), traced.runs.end(), [](const TracedObject::Run& a, const TracedObject::Run& b) {
    return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
  });
  const TracedObject::Run& first = traced.runs.front();
  traced.object.StartWithRun(key, first.y, first.x0, first.x1);
  for (std::size_t i = 1; i < traced.runs.size(); ++i) traced.object.AddRun(traced.runs[i].y, traced.runs[i].x0, traced.runs[i].x1);
  traced.object.MarkEdge(rows.width, rows.height);
  return traced;
}

}  // namespace spotwise
