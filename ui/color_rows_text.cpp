/*
 * Turns chosen rows of the colour table into text, either report lines or a CSV table. RowsToWrite
 * first tidies the selection into ascending spans that don't overlap, and the two writers then
 * walk those spans through ForEachBlock. That helper looks at the cancel flag before each block
 * and adds the block's rows to the shared progress count after it.
 */
#include "ui/color_rows_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "analysis/report/color_report.h"

namespace spotwise {

namespace {

// Rows between two looks at the cancel flag, and per report-writer call.
constexpr int kBlockRows = 1 << 16;

// Calls write(first, last) for blocks of at most kBlockRows rows; false
// when cancelled.
template <typename Write>
bool ForEachBlock(const std::vector<RowSpan>& spans, const std::atomic<bool>& cancelled, std::atomic<std::int64_t>& done,
                  Write write) {
  for (const RowSpan& span : spans) {
    for (int first = span.first; first <= span.last; first += kBlockRows) {
      if (cancelled.load(std::memory_order_relaxed)) return false;
      // Both ends are inclusive: a span of rows 0 to 99999 is written as 0 to 65535, then 65536 to
      // 99999.
      const int last = std::min(span.last, first + kBlockRows - 1);
      write(first, last);
      done += last - first + 1;
    }
  }
  // A cancel that arrives during the last block still counts as cancelled.
  return !cancelled;
}

}  // namespace

// An empty selection stands for all rows. Spans are clipped to the table, and those wholly outside
// it are dropped.
std::vector<RowSpan> RowsToWrite(std::vector<RowSpan> spans, int rowCount) {
  if (rowCount <= 0) return {};
  if (spans.empty()) return {{0, rowCount - 1}};
  std::sort(spans.begin(), spans.end(), [](const RowSpan& a, const RowSpan& b) { return a.first < b.first; });
  std::vector<RowSpan> merged;
  // Sorted by first row, a span can only touch the last merged one. Adjacent spans join too, so 0
  // to 4 and 5 to 9 become 0 to 9, while 4 to 5 inside 2 to 9 changes nothing; no row is written
  // twice.
  for (RowSpan span : spans) {
    span.first = std::max(span.first, 0);
    span.last = std::min(span.last, rowCount - 1);
    if (span.first > span.last) continue;
    if (!merged.empty() && span.first <= merged.back().last + 1)
      merged.back().last = std::max(merged.back().last, span.last);
    else
      merged.push_back(span);
  }
  return merged;
}

std::int64_t RowsIn(const std::vector<RowSpan>& spans) {
  std::int64_t rows = 0;
  for (const RowSpan& span : spans) rows += std::int64_t{span.last} - span.first + 1;
  return rows;
}

// Appends to text. When it returns false, text holds the blocks finished before the cancel, so it
// is only complete on true.
bool ReportLinesOfRows(const ColorTableModel::Rows& rows, const std::vector<RowSpan>& spans, std::string& text,
                       const std::atomic<bool>& cancelled, std::atomic<std::int64_t>& done) {
  if (rows.table->kind != ColorTableModel::RowKind::kColors) {
    // Classes and values have no RGB= key: their names stand in its place.
    return ForEachBlock(spans, cancelled, done, [&](int first, int last) {
      for (int row = first; row <= last; ++row) {
        text += rows.table->NameOf(rows.EntryIndex(row));
        text += '\t';
        text += std::to_string(rows.At(row).count);
        text += "\r\n";
      }
    });
  }
  return ForEachBlock(spans, cancelled, done, [&](int first, int last) {
    // The writer takes the block's rows in the order shown.
    std::vector<ColorHistogram::Entry> block;
    block.reserve(static_cast<std::size_t>(last - first + 1));
    for (int row = first; row <= last; ++row) block.push_back(rows.At(row));
    ColorHistogram lines;
    lines.AssignSorted(std::move(block));
    text += ColorReport::SectionLines(lines);
  });
}

// Quotes a value only if it holds a comma, quote or line break, and doubles inner quotes: a"b
// becomes "a""b".
std::string CsvField(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

bool CsvOfRows(const ColorTableModel::Rows& rows, const std::vector<RowSpan>& spans, const std::string& image,
               std::string& text, const std::atomic<bool>& cancelled, std::atomic<std::int64_t>& done) {
  text += "image,class,red,green,blue,pixels,fraction\r\n";
  const std::string imageField = CsvField(image) + ',';
  const std::int64_t pixels = rows.table->pixels;
  return ForEachBlock(spans, cancelled, done, [&](int first, int last) {
    // Only parts of bounded length go in here: a colour row takes at most 32 characters before the
    // fraction. Names and the image field are appended to text directly.
    char line[128];
    const ColorTableModel::Table& table = *rows.table;
    for (int row = first; row <= last; ++row) {
      const ColorHistogram::Entry& e = rows.At(row);
      const std::size_t entry = rows.EntryIndex(row);
      // Red is the lowest byte, so colour 0x0000ff is written as #ff0000,255,0,0.
      const unsigned red = e.color & 0xff, green = e.color >> 8 & 0xff, blue = e.color >> 16 & 0xff;
      int length = 0;
      if (table.kind == ColorTableModel::RowKind::kColors) {
        length = std::snprintf(line, sizeof line, "#%02x%02x%02x,%u,%u,%u,%d,", red, green, blue, red, green, blue, e.count);
      } else {
        // A class by its name (with its colour, but (unlisted) has none), a
        // value with no colour at all.
        text += imageField;
        text += CsvField(table.NameOf(entry));
        text += ',';
        // The three leading commas leave red, green and blue empty, which keeps the count in the
        // pixels column.
        length = table.HasColor(entry) ? std::snprintf(line, sizeof line, "%u,%u,%u,%d,", red, green, blue, e.count)
                                       : std::snprintf(line, sizeof line, ",,,%d,", e.count);
      }
      // With no pixels there is nothing to divide by, and the row ends in an empty fraction.
      // Otherwise 1 of 4 pixels gives 0.25. to_chars writes no terminating zero, so the length is
      // taken from end.
      if (pixels > 0) {
        // The shortest digits that read back as the same double.
        const auto [end, error] = std::to_chars(line + length, line + sizeof line - 2,
                                                static_cast<double>(e.count) / static_cast<double>(pixels));
        if (error == std::errc()) length = static_cast<int>(end - line);
      }
      // The line buffer of a colour row begins at the class column, so the image goes in ahead of
      // it; other kinds have appended theirs above.
      if (table.kind == ColorTableModel::RowKind::kColors) text += imageField;
      text.append(line, static_cast<std::size_t>(length));
      text += "\r\n";
    }
  });
}

}  // namespace spotwise
