#pragma once

// The class table: a tidy CSV that pandas, R and spreadsheets read as it
// is (RFC 4180: commas, double quotes around a field that holds a comma, a
// quote or a line end, a header row, CR LF after every row, UTF-8 where the
// paths are). One row per image and class, with these columns:
//
//   image,class,red,green,blue,pixels,fraction[,area_<unit>2][,...]
//
// Without a legend each exact colour is a class named #rrggbb, in the
// report's colour order. With one, the rows are the legend's classes in its
// order, every one for every image, and a row "(unlisted)" (no colour) when
// an image has pixels of no class. A 16-bit grey label image has a class
// per value, named by the value in decimal, with no colour; a legend's
// classes are colours, so it is left to the caller whether such an image
// gets a legend's rows at all. fraction is pixels over the image's
// pixels, both without the excluded classes; an excluded class keeps its
// row with an empty fraction, and so does every class of an image with no
// pixels left to count.
//
// More column groups (the objects' figures) follow the fixed ones: each
// names its columns in the header and writes its cells in every row.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/classes/class_assignment.h"
#include "analysis/classes/class_legend.h"
#include "analysis/classes/pixel_size.h"
#include "analysis/counting/color_histogram.h"
#include "analysis/counting/value_tally.h"
#include "analysis/report/csv_text.h"
#include "analysis/report/report_manifest.h"

namespace spotwise {

// The table's header up to the fraction: every table begins with it.
inline constexpr std::string_view kClassTableHeader = "image,class,red,green,blue,pixels,fraction";
// The first bytes of every table: the header, then a comma or its CR LF.
inline constexpr std::size_t kClassTableStartSize = kClassTableHeader.size() + 1;
constexpr bool IsClassTableStart(std::string_view bytes) {
  return bytes.size() == kClassTableStartSize && bytes.substr(0, kClassTableHeader.size()) == kClassTableHeader &&
         (bytes.back() == ',' || bytes.back() == '\r');
}

// A 16-bit image's class name as a value: decimal, as the table writes it
// ("0", "40000"; no sign, no leading zero), or none.
std::optional<std::uint16_t> ParseValueName(std::string_view text);

// What a table is made of: the classes, what is left out, the units.
struct ClassTableSettings {
  std::shared_ptr<const ClassLegend> legend;  // none: each colour a class
  std::optional<double> nearest;              // ClassAssignment's distance
  // Class names; without a legend #RRGGBB, or a 16-bit image's value.
  std::vector<std::string> excluded;
  std::optional<PixelSize> pixelSize;         // adds the area column

  // Why these settings make no table, in a few words, or nothing: an
  // excluded name that is no class, a distance without a legend.
  std::optional<std::string> Refusal() const;
  // What a table's manifest names of these settings, with the objects'
  // columns (objectColumns) of that connectivity (4 or 8) or none.
  TableManifestOptions ManifestOptions(bool objectColumns, int connectivity) const;
};

// One row of the table, as a column group sees it.
struct ClassRow {
  std::size_t image;              // the image's place in the table, from 0
  std::string_view path;
  std::string_view name;          // the class
  std::optional<PixelColor> color;  // none for (unlisted) and a value
  std::optional<std::uint16_t> value;  // a 16-bit image's class
  // The class's place in the legend, ClassAssignment::kUnlisted for
  // (unlisted); without a legend, the colour's place in the histogram, or
  // the value's place in the image's values.
  std::size_t classIndex;
  std::int64_t pixels;
  bool excluded;
};

class ClassColumnGroup {
 public:
  virtual ~ClassColumnGroup() = default;
  // The group's column names, each after a comma: ",area_um2".
  virtual void AppendNames(std::string& header) const = 0;
  // The row's cells, each after a comma.
  virtual void AppendCells(const ClassRow& row, std::string& text) const = 0;
};

class ClassTable {
 public:
  using Sink = CsvOutput::Sink;

  // Writes the header. The settings must have no Refusal. groups follow
  // the area column, in their order.
  ClassTable(Sink sink, ClassTableSettings settings, std::vector<std::shared_ptr<const ClassColumnGroup>> groups = {});
  ClassTable(const ClassTable&) = delete;
  ClassTable& operator=(const ClassTable&) = delete;

  // Writes the rows of one image, in the list's order; returns its pixels
  // of no legend class (0 without a legend).
  std::int64_t AddImage(const std::string& path, const ColorHistogram& histogram);
  // The same for a 16-bit grey image's values (ascending, as
  // TallySampleValues gives them). With a legend no value is a colour of
  // it: every pixel is (unlisted).
  std::int64_t AddValues(const std::string& path, std::span<const ValueCount> values);
  // Hands the text so far to the sink (the header, or whole images' rows).
  void Flush() { out_.Flush(); }
  // Hands the rest of the text to the sink. Call once, after the last image.
  void Finish();

  // A field as CSV writes it: in double quotes (and each quote doubled)
  // when it holds a comma, a quote, a CR or a LF.
  static std::string Field(std::string_view text);

 private:
  void Row(const ClassRow& row, std::string_view quotedPath, std::string_view quotedName, std::int64_t counted);
  std::int64_t LegendRows(std::size_t image, const std::string& path, std::string_view quotedPath,
                          const ClassCounts& counts);

  CsvOutput out_;
  ClassTableSettings settings_;
  std::vector<std::shared_ptr<const ClassColumnGroup>> groups_;
  std::optional<ClassAssignment> assignment_;
  std::vector<std::string> quotedNames_;      // the legend's names as fields
  std::vector<bool> excludedClasses_;         // per legend class
  bool unlistedExcluded_ = false;
  std::vector<PixelColor> excludedColors_;    // without a legend, sorted
  std::vector<std::uint16_t> excludedValues_;  // without a legend, sorted
  std::size_t images_ = 0;
};

}  // namespace spotwise
