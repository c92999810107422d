/*
 * Writes pixel counts per class as CSV, in one of two modes fixed at construction. With a legend,
 * each image gets a row per legend class, plus one for unlisted pixels if it has some; without
 * one, a row per colour or 16-bit value. The constructor turns the excluded names into lookup form
 * and writes the header. AddImage and AddValues first total the pixels that are not excluded, then
 * pass each class to Row, which needs that total for the share column. Finish comes after the last
 * image.
 */
#include "analysis/report/class_table.h"

#include <algorithm>

#include "analysis/report/csv_text.h"

namespace spotwise {
namespace {

// The area column: pixels x size^2, in the size's unit squared.
class AreaColumn final : public ClassColumnGroup {
 public:
  // The area of one pixel is worked out once: a length of 0.5 gives 0.25, so 200 pixels make an
  // area of 50.
  explicit AreaColumn(const PixelSize& size) : unit_(size.unit), pixelArea_(size.length * size.length) {}
  void AppendNames(std::string& header) const override { header += ",area_" + unit_ + "2"; }
  void AppendCells(const ClassRow& row, std::string& text) const override {
    text += ',';
    AppendCsvReal(text, static_cast<double>(row.pixels) * pixelArea_);
  }

 private:
  std::string unit_;
  double pixelArea_;
};

}  // namespace

// Accepts just one spelling per value: "0" and "65535" pass, while "", "007" and "65536" do not.
// The limit of five digits keeps value at 99999 or less, so it cannot wrap before the range check.
std::optional<std::uint16_t> ParseValueName(std::string_view text) {
  if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Returns the message for the first setting that does not fit, or nothing. The constructor of
// ClassTable passes over names it cannot resolve without reporting them, so this has to be asked
// beforehand.
std::optional<std::string> ClassTableSettings::Refusal() const {
  if (nearest && !legend) return "--nearest needs --legend";
  for (const std::string& name : excluded) {
    if (legend) {
      if (name != kUnlistedClass && !legend->IndexOf(name))
        return "--exclude " + name + " names no class of the legend " + legend->path;
    } else if (!ParseHexColor(name) && !ParseValueName(name)) {
      return "--exclude " + name +
             " is no colour #RRGGBB nor value (without --legend the classes are colours, and a 16-bit image's values)";
    }
  }
  return std::nullopt;
}

TableManifestOptions ClassTableSettings::ManifestOptions(bool objectColumns, int connectivity) const {
  TableManifestOptions options;
  if (legend) options.legendSha256 = legend->textSha256;
  options.nearest = nearest;
  // Which classes are left out changes the rows, not the order they were named in.
  options.excluded = excluded;
  // unique removes adjacent duplicates only, so the sort must come first: b, a, b becomes a, b.
  std::sort(options.excluded.begin(), options.excluded.end());
  options.excluded.erase(std::unique(options.excluded.begin(), options.excluded.end()), options.excluded.end());
  if (pixelSize) {
    AppendCsvReal(options.pixelSize, pixelSize->length);
    options.pixelSize += pixelSize->unit;
  }
  options.objects = objectColumns;
  // Without object columns the connectivity has no effect on the rows, so the option keeps its
  // default.
  if (objectColumns) options.connectivity = connectivity;
  return options;
}

// Text holding a comma, quote or line break is wrapped in quotes and its own quotes doubled: a"b,c
// becomes "a""b,c". Other text is returned as it is.
std::string ClassTable::Field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field += '"';
}

ClassTable::ClassTable(Sink sink, ClassTableSettings settings,
                       std::vector<std::shared_ptr<const ClassColumnGroup>> groups)
    : out_(std::move(sink)), settings_(std::move(settings)) {
  // The order of groups_ decides both the header names and the cells of each row, with the area
  // ahead of the caller's groups. settings has been moved from by now, so everything below reads
  // settings_.
  if (settings_.pixelSize) groups_.push_back(std::make_shared<AreaColumn>(*settings_.pixelSize));
  groups_.insert(groups_.end(), groups.begin(), groups.end());
  if (const ClassLegend* legend = settings_.legend.get()) {
    assignment_.emplace(*legend, settings_.nearest);
    // Flags and quoted names run parallel to legend->classes, so one index serves all three in
    // LegendRows.
    excludedClasses_.assign(legend->classes.size(), false);
    for (const LegendClass& c : legend->classes) quotedNames_.push_back(Field(c.name));
    for (const std::string& name : settings_.excluded) {
      if (name == kUnlistedClass) {
        unlistedExcluded_ = true;
      } else if (const auto index = legend->IndexOf(name)) {
        excludedClasses_[*index] = true;
      }
    }
  } else {
    // Each name is tried both as a colour and as a value, since the table may be given either kind
    // of image. Both lists are sorted for the binary searches in AddImage and AddValues.
    for (const std::string& name : settings_.excluded) {
      if (const auto color = ParseHexColor(name)) excludedColors_.push_back(*color);
      if (const auto value = ParseValueName(name)) excludedValues_.push_back(*value);
    }
    std::sort(excludedColors_.begin(), excludedColors_.end());
    std::sort(excludedValues_.begin(), excludedValues_.end());
  }
  out_.text() = kClassTableHeader;
  for (const auto& group : groups_) group->AppendNames(out_.text());
  out_.text() += kCsvRowEnd;
}

// quotedPath and quotedName must already be fit for CSV, as they are appended unchanged; row
// carries the raw texts for the column groups. counted is the image's total without its excluded
// classes.
void ClassTable::Row(const ClassRow& row, std::string_view quotedPath, std::string_view quotedName,
                     std::int64_t counted) {
  std::string& text = out_.text();
  text += quotedPath;
  text += ',';
  text += quotedName;
  text += ',';
  if (row.color) {
    AppendCsvNumber(text, RedOf(*row.color));
    text += ',';
    AppendCsvNumber(text, GreenOf(*row.color));
    text += ',';
    AppendCsvNumber(text, BlueOf(*row.color));
  } else {
    // Two commas separate three empty colour cells, so later columns stay in place.
    text += ",,";
  }
  text += ',';
  AppendCsvNumber(text, row.pixels);
  text += ',';
  // An excluded class leaves its share empty but still shows its pixels. The test of counted also
  // prevents a division by zero when everything is excluded. 30 of 120 counted pixels give 0.25.
  if (!row.excluded && counted > 0) AppendCsvReal(text, static_cast<double>(row.pixels) / static_cast<double>(counted));
  for (const auto& group : groups_) group->AppendCells(row, text);
  text += kCsvRowEnd;
  out_.FlushIfLarge();
}

// Returns the number of pixels that no legend class took, which is 0 without a legend.
std::int64_t ClassTable::AddImage(const std::string& path, const ColorHistogram& histogram) {
  const std::string quotedPath = Field(path);
  const std::size_t image = images_++;
  if (!assignment_) {
    auto excluded = [this](PixelColor color) {
      return std::binary_search(excludedColors_.begin(), excludedColors_.end(), color);
    };
    // Every share depends on the full total, so the histogram is walked once before the first row
    // is written.
    std::int64_t counted = 0;
    for (const ColorHistogram::Entry& entry : histogram)
      if (!excluded(entry.color)) counted += entry.count;
    std::size_t index = 0;
    for (const ColorHistogram::Entry& entry : histogram) {
      const std::string name = HexColorName(entry.color);
      Row({image, path, name, entry.color, std::nullopt, index++, entry.count, excluded(entry.color)}, quotedPath,
          name, counted);
    }
    return 0;
  }
  return LegendRows(image, path, quotedPath, assignment_->Count(histogram));
}

std::int64_t ClassTable::AddValues(const std::string& path, std::span<const ValueCount> values) {
  const std::string quotedPath = Field(path);
  const std::size_t image = images_++;
  if (assignment_) {
    // Bare values have no colour to match against the legend, so all their pixels count as
    // unlisted, and each class still gets its row with 0 pixels.
    ClassCounts counts;
    counts.pixels.assign(assignment_->size(), 0);
    for (const ValueCount& v : values) counts.unlisted += v.count;
    return LegendRows(image, path, quotedPath, counts);
  }
  auto excluded = [this](std::uint16_t value) {
    return std::binary_search(excludedValues_.begin(), excludedValues_.end(), value);
  };
  std::int64_t counted = 0;
  for (const ValueCount& v : values)
    if (!excluded(v.value)) counted += v.count;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string name = std::to_string(values[i].value);
    Row({image, path, name, std::nullopt, values[i].value, i, values[i].count, excluded(values[i].value)},
        quotedPath, name, counted);
  }
  return 0;
}

// With classes of 50 and 30 pixels, the second excluded, and 20 unlisted, counted is 70: the
// shares are 50/70, empty and 20/70. The unlisted count is returned even when unlisted pixels are
// excluded.
std::int64_t ClassTable::LegendRows(std::size_t image, const std::string& path, std::string_view quotedPath,
                                    const ClassCounts& counts) {
  const ClassLegend& legend = *settings_.legend;
  std::int64_t counted = unlistedExcluded_ ? 0 : counts.unlisted;
  for (std::size_t i = 0; i < counts.pixels.size(); ++i)
    if (!excludedClasses_[i]) counted += counts.pixels[i];
  for (std::size_t i = 0; i < counts.pixels.size(); ++i) {
    const LegendClass& c = legend.classes[i];
    Row({image, path, c.name, c.color, std::nullopt, i, counts.pixels[i], excludedClasses_[i]}, quotedPath,
        quotedNames_[i],
        counted);
  }
  if (counts.unlisted > 0) {
    Row({image, path, kUnlistedClass, std::nullopt, std::nullopt, ClassAssignment::kUnlisted, counts.unlisted,
         unlistedExcluded_},
        quotedPath, kUnlistedClass, counted);
  }
  return counts.unlisted;
}

void ClassTable::Finish() { out_.Finish(); }

}  // namespace spotwise
