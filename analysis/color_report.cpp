#include "analysis/color_report.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace spotwise {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kFlushSize = std::size_t{1} << 20;

// The longest texts of a number: a colour "255+255+255", a count "-2147483648".
constexpr std::size_t kMaxColorText = 11;
constexpr std::size_t kMaxCountText = 11;

// Decimal digits as "%d" writes them (to_chars ignores the locale).
char* WriteNumber(char* out, std::int32_t value) { return std::to_chars(out, out + kMaxCountText, value).ptr; }

// A colour component, 0 to 255, without division.
char* WriteComponent(char* out, std::uint8_t value) {
  if (value >= 100) {
    const int hundreds = value >= 200 ? 2 : 1;
    *out++ = static_cast<char>('0' + hundreds);
    value = static_cast<std::uint8_t>(value - 100 * hundreds);
    *out++ = static_cast<char>('0' + value / 10);
  } else if (value >= 10) {
    *out++ = static_cast<char>('0' + value / 10);
  }
  *out++ = static_cast<char>('0' + value % 10);
  return out;
}

// Red, green and blue: "255+0+0".
char* WriteColor(char* out, PixelColor color) {
  out = WriteComponent(out, RedOf(color));
  *out++ = '+';
  out = WriteComponent(out, GreenOf(color));
  *out++ = '+';
  return WriteComponent(out, BlueOf(color));
}

char* WriteText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

std::size_t DigitsOf(std::uint32_t value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

// "RGB=" colour, tab, count, line end.
constexpr std::size_t kMaxSectionLine = 4 + kMaxColorText + 1 + kMaxCountText + kLineEnd.size();
char* WriteSectionLine(char* out, const ColorHistogram::Entry& entry) {
  out = WriteColor(WriteText(out, "RGB="), entry.color);
  *out++ = '\t';
  return WriteText(WriteNumber(out, entry.count), kLineEnd);
}
std::size_t SectionLineLength(const ColorHistogram::Entry& entry) {
  return 4 + DigitsOf(RedOf(entry.color)) + 1 + DigitsOf(GreenOf(entry.color)) + 1 + DigitsOf(BlueOf(entry.color)) +
         1 + (entry.count < 0 ? 11 : DigitsOf(static_cast<std::uint32_t>(entry.count))) + kLineEnd.size();
}

using Columns = std::vector<const ColorHistogram*>;

// The table's rows for the colours in [first, last): each column ascends,
// so the rows come from merging the columns: the next row is the smallest
// colour under any column's cursor, and a cell costs no search.
// Writes them into text from its start, growing it when needed but never
// shrinking it, so a buffer used again costs no new allocation; returns the
// length written.
std::size_t TableRows(const Columns& columns, std::uint64_t first, std::uint64_t last, std::string& text) {
  std::vector<ColorHistogram::const_iterator> cursors, ends;
  for (const ColorHistogram* column : columns) {
    const auto& entries = column->entries();
    auto from = std::lower_bound(entries.begin(), entries.end(), first,
                                 [](const ColorHistogram::Entry& e, std::uint64_t c) { return e.color < c; });
    auto to = std::lower_bound(from, entries.end(), last,
                               [](const ColorHistogram::Entry& e, std::uint64_t c) { return e.color < c; });
    cursors.push_back(from);
    ends.push_back(to);
  }
  const std::size_t maxRow = kMaxColorText + 1 + columns.size() * (kMaxCountText + 1) + kLineEnd.size();
  std::size_t used = 0;
  for (;;) {
    bool more = false;
    PixelColor color = 0;
    for (std::size_t column = 0; column < cursors.size(); ++column) {
      if (cursors[column] != ends[column] && (!more || cursors[column]->color < color)) {
        color = cursors[column]->color;
        more = true;
      }
    }
    if (!more) break;
    if (used + maxRow > text.size()) text.resize(std::max(2 * text.size(), used + maxRow));
    char* const start = text.data() + used;
    char* out = WriteColor(start, color);
    *out++ = '\t';
    for (std::size_t column = 0; column < cursors.size(); ++column) {
      auto& at = cursors[column];
      if (at != ends[column] && at->color == color) {
        out = WriteNumber(out, at->count);
        ++at;
      } else {
        *out++ = '0';
      }
      *out++ = '\t';
    }
    out = WriteText(out, kLineEnd);
    used += static_cast<std::size_t>(out - start);
  }
  return used;
}

// Colour bounds that cut the table into about count parts of similar size:
// evenly spaced colours of the largest column, ascending, from 0 to past the
// largest colour.
std::vector<std::uint64_t> RowRanges(const Columns& columns, std::size_t count) {
  const ColorHistogram* largest = nullptr;
  for (const ColorHistogram* column : columns)
    if (!largest || column->size() > largest->size()) largest = column;
  std::vector<std::uint64_t> bounds = {0};
  if (largest) {
    for (std::size_t k = 1; k < count; ++k) {
      const std::uint64_t bound = largest->entries()[largest->size() * k / count].color;
      if (bound > bounds.back()) bounds.push_back(bound);
    }
  }
  bounds.push_back(std::uint64_t{1} << 32);  // past every colour value
  return bounds;
}

}  // namespace

ColorReport::ColorReport(Sink sink, int threads)
    : sink_(std::move(sink)), threads_(std::max(threads, 1)), pending_(kFlushSize * 2, '\0') {
  Line("Spotwise Report");
  Line("Per file:");
}

char* ColorReport::Room(std::size_t size) {
  if (used_ + size > pending_.size()) pending_.resize(used_ + size);  // a very long path or row
  return pending_.data() + used_;
}

void ColorReport::Line(std::string_view text) {
  Wrote(WriteText(WriteText(Room(text.size() + kLineEnd.size()), text), kLineEnd));
}

void ColorReport::FlushIfLarge() {
  if (used_ >= kFlushSize) Flush();
}

void ColorReport::Flush() {
  if (used_ > 0) sink_(std::string_view(pending_.data(), used_));
  used_ = 0;
}

std::string ColorReport::SectionLines(const ColorHistogram& histogram) {
  std::size_t length = 0;
  for (const ColorHistogram::Entry& entry : histogram) length += SectionLineLength(entry);
  std::string text(length, '\0');
  char* out = text.data();
  for (const ColorHistogram::Entry& entry : histogram) out = WriteSectionLine(out, entry);
  return text;
}

void ColorReport::AddImage(const std::string& path, ColorHistogram histogram) {
  Line(path);
  for (const ColorHistogram::Entry& entry : histogram) {
    Wrote(WriteSectionLine(Room(kMaxSectionLine), entry));
    FlushIfLarge();
  }
  if (!histogram.empty()) columns_[path] = std::move(histogram);
}

void ColorReport::AddImage(const std::string& path, ColorHistogram histogram, std::string_view sectionLines) {
  Line(path);
  Flush();
  sink_(sectionLines);
  if (!histogram.empty()) columns_[path] = std::move(histogram);
}

void ColorReport::Finish() {
  Line("");
  Line("Table All Files:");
  std::size_t header = 15 + kLineEnd.size();
  for (const auto& [path, histogram] : columns_) header += path.size() + 1;
  char* out = WriteText(Room(header), "Color/Filename\t");
  for (const auto& [path, histogram] : columns_) {
    out = WriteText(out, path);
    *out++ = '\t';
  }
  Wrote(WriteText(out, kLineEnd));
  Flush();

  // The rows: every colour of any image, ascending, made in ranges of
  // colours of a few megabytes of text each, so the table never has to be
  // held whole; a large table is made by several threads, a batch of ranges
  // at a time (a small one would spend more on starting threads).
  Columns columns;
  std::size_t cells = 0;
  for (const auto& [path, histogram] : columns_) {
    columns.push_back(&histogram);
    cells += histogram.size();
  }
  const std::size_t estimate = cells * 4 + cells / std::max<std::size_t>(columns.size(), 1) * (12 + columns.size());
  constexpr std::size_t kRangeText = std::size_t{2} << 20;
  const std::size_t threads = std::min(static_cast<std::size_t>(threads_), estimate / (4 * kRangeText) + 1);
  const std::vector<std::uint64_t> bounds = RowRanges(columns, std::max(threads, estimate / kRangeText + 1));
  const std::size_t parts = bounds.size() - 1;
  std::vector<std::string> texts(threads);
  std::vector<std::size_t> lengths(threads);
  for (std::size_t batch = 0; batch < parts; batch += threads) {
    const std::size_t end = std::min(parts, batch + threads);
    auto make = [&](std::size_t i) { lengths[i - batch] = TableRows(columns, bounds[i], bounds[i + 1], texts[i - batch]); };
    std::vector<std::thread> helpers;
    for (std::size_t i = batch + 1; i < end; ++i) {
      try {
        helpers.emplace_back(make, i);
      } catch (const std::system_error&) {
        make(i);  // no thread to be had
      }
    }
    make(batch);
    for (std::thread& helper : helpers) helper.join();
    for (std::size_t i = batch; i < end; ++i) sink_(std::string_view(texts[i - batch].data(), lengths[i - batch]));
  }
}

}  // namespace spotwise
