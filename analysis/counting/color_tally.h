#pragma once

// The inner loops of colour counting, on the pixel block of a 24-bit image
// read directly: rows of blue, green, red triples, a stride apart. They give
// exactly what one GetPixel per pixel gives, only faster (see
// tests/analysis/fast_paths_property_test.cpp for the proof by comparison
// and bench/ for the measurements).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/counting/color_histogram.h"
#include "analysis/counting/pixel_rows.h"
#include "platform/pixel_color.h"

namespace spotwise {

class ColorCounterTable;

// How many pixels have exactly the colour target.
std::int32_t CountColorInRows(const PixelRows24& rows, PixelColor target);

// Every colour of the pixels with its count, ascending by colour value, each
// count at least 1. Small images are sorted (or, of few colours, counted
// in a small hash table); large ones are tallied in a
// table with one counter for each of the 2^24 colours, which is kept for the
// next image of the same thread. threads > 1 lets up to that many threads
// share the table of one large image, each for a band of its rows, and read
// it out.
std::vector<ColorHistogram::Entry> TallyColorsInRows(const PixelRows24& rows, int threads = 1);

// Below this many pixels a sort beats clearing and scanning 2^24 counters.
inline constexpr std::int64_t kTallyTableMinPixels = std::int64_t{1} << 21;
// TallyColorsInRows starts one thread at most for this much work: a run
// of one colour is a unit (a table update), and so are 16 pixels of a long
// run (one step of ForEachRun). A segmented 12 MP image is about 0.8
// million units, a millisecond or two on one thread, and stays on it:
// starting threads for it costs more than they save.
inline constexpr std::int64_t kTallyWorkPerThread = std::int64_t{1} << 19;
// How many threads, at most asked, TallyColorsInRows lets share the table
// of a large image: the runs of a few short stretches of rows spread over
// the image tell how much work it is.
int TallyThreadsFor(const PixelRows24& rows, int asked);

// The tallies by name, for the benchmarks and tests that compare them on
// either side of the threshold. Below it, an image of at most
// kFewColorsMax colours (a segmented image, a mask) is counted in a small
// hash table instead of being sorted; TallyFewColors gives nothing as soon
// as it meets one colour more.
inline constexpr std::size_t kFewColorsMax = 1024;
std::optional<std::vector<ColorHistogram::Entry>> TallyFewColors(const PixelRows24& rows);
std::vector<ColorHistogram::Entry> TallyColorsBySorting(const PixelRows24& rows);
std::vector<ColorHistogram::Entry> TallyColorsInTable(const PixelRows24& rows, int threads = 1);

// Frees the calling thread's counter table, if it has one. A thread that
// tallied large images calls it before it ends.
void ReleaseTallyTable();
// The calling thread's counter table, if it has one, for the caller to free
// (on another thread, say): the thread makes a new one for its next tally.
std::unique_ptr<ColorCounterTable> TakeTallyTable();

}  // namespace spotwise
