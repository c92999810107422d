#include "analysis/color_report.h"

#include <charconv>
#include <cstring>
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

}  // namespace

ColorReport::ColorReport(Sink sink) : sink_(std::move(sink)), pending_(kFlushSize * 2, '\0') {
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
  if (used_ < kFlushSize) return;
  sink_(std::string_view(pending_.data(), used_));
  used_ = 0;
}

void ColorReport::AddImage(const std::string& path, ColorHistogram histogram) {
  Line(path);
  // "RGB=" colour, tab, count, line end.
  constexpr std::size_t kLine = 4 + kMaxColorText + 1 + kMaxCountText + kLineEnd.size();
  for (const ColorHistogram::Entry& entry : histogram) {
    char* out = WriteText(Room(kLine), "RGB=");
    out = WriteColor(out, entry.color);
    *out++ = '\t';
    out = WriteNumber(out, entry.count);
    Wrote(WriteText(out, kLineEnd));
    FlushIfLarge();
  }
  FlushIfLarge();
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

  // The rows: every colour of any image, ascending. Each column ascends
  // too, so the rows come from merging the columns: the next row is the
  // smallest colour under any column's cursor, and a cell costs no search.
  std::vector<ColorHistogram::const_iterator> cursors;
  std::vector<ColorHistogram::const_iterator> ends;
  for (const auto& [path, histogram] : columns_) {
    cursors.push_back(histogram.begin());
    ends.push_back(histogram.end());
  }
  const std::size_t row = kMaxColorText + 1 + cursors.size() * (kMaxCountText + 1) + kLineEnd.size();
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
    out = WriteColor(Room(row), color);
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
    Wrote(WriteText(out, kLineEnd));
    FlushIfLarge();
  }

  sink_(std::string_view(pending_.data(), used_));
  used_ = 0;
}

}  // namespace spotwise
