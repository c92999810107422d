#include "analysis/color_report.h"

#include <charconv>
#include <vector>

namespace spotwise {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kFlushSize = std::size_t{1} << 20;

// Decimal digits as "%d" writes them, appended without a temporary string.
void AppendNumber(std::string& out, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void AppendColor(std::string& out, PixelColor color) {
  AppendNumber(out, RedOf(color));
  out += '+';
  AppendNumber(out, GreenOf(color));
  out += '+';
  AppendNumber(out, BlueOf(color));
}

}  // namespace

ColorReport::ColorReport(Sink sink) : sink_(std::move(sink)) {
  Line("Spotwise Report");
  Line("Per file:");
}

void ColorReport::Line(std::string_view text) {
  pending_ += text;
  pending_ += kLineEnd;
}

void ColorReport::FlushIfLarge() {
  if (pending_.size() < kFlushSize) return;
  sink_(pending_);
  pending_.clear();
}

void ColorReport::AddImage(const std::string& path, ColorHistogram histogram) {
  Line(path);
  for (const ColorHistogram::Entry& entry : histogram) {
    pending_ += "RGB=";
    AppendColor(pending_, entry.color);
    pending_ += '\t';
    AppendNumber(pending_, entry.count);
    pending_ += kLineEnd;
    FlushIfLarge();
  }
  if (!histogram.empty()) columns_[path] = std::move(histogram);
}

void ColorReport::Finish() {
  Line("");
  Line("Table All Files:");
  pending_ += "Color/Filename\t";
  for (const auto& [path, histogram] : columns_) {
    pending_ += path;
    pending_ += '\t';
  }
  pending_ += kLineEnd;

  // The rows: every colour of any image, ascending. Each column ascends
  // too, so the rows come from merging the columns: the next row is the
  // smallest colour under any column's cursor, and a cell costs no search.
  std::vector<ColorHistogram::const_iterator> cursors;
  std::vector<ColorHistogram::const_iterator> ends;
  for (const auto& [path, histogram] : columns_) {
    cursors.push_back(histogram.begin());
    ends.push_back(histogram.end());
  }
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
    AppendColor(pending_, color);
    pending_ += '\t';
    for (std::size_t column = 0; column < cursors.size(); ++column) {
      auto& at = cursors[column];
      if (at != ends[column] && at->color == color) {
        AppendNumber(pending_, at->count);
        ++at;
      } else {
        pending_ += '0';
      }
      pending_ += '\t';
    }
    pending_ += kLineEnd;
    FlushIfLarge();
  }

  sink_(pending_);
  pending_.clear();
}

}  // namespace spotwise
