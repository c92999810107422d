#pragma once

// The objects beside the class table: a column group of each class's
// objects for the table's rows (table --objects), and the object table,
// one CSV row per object (--objects-table), in the class table's format
// (RFC 4180, a header row, CR LF after every row):
//
//   image,class,object,pixels,x_min,y_min,x_max,y_max,centroid_x,centroid_y,edge
//     [,area_<unit>2,equivalent_diameter_<unit>]
//
// Objects are numbered from 1 in each image and class, in raster order of
// their first pixels; coordinates are pixels from the top-left corner, the
// centroid's with pixel centres at +0.5; edge is true for an object that
// touches the image's border.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/classes/class_assignment.h"
#include "analysis/classes/class_legend.h"
#include "analysis/classes/pixel_size.h"
#include "analysis/objects/image_object.h"
#include "analysis/objects/object_keys.h"
#include "analysis/objects/object_summary.h"
#include "analysis/objects/row_runs.h"
#include "analysis/report/class_table.h"
#include "analysis/report/csv_text.h"

namespace spotwise {

// The object table's header, and its first bytes (the header, then a comma
// or its CR LF): what may be replaced as an earlier object table.
inline constexpr std::string_view kObjectTableHeader =
    "image,class,object,pixels,x_min,y_min,x_max,y_max,centroid_x,centroid_y,edge";
inline constexpr std::size_t kObjectTableStartSize = kObjectTableHeader.size() + 1;
constexpr bool IsObjectTableStart(std::string_view bytes) {
  return bytes.size() == kObjectTableStartSize && bytes.substr(0, kObjectTableHeader.size()) == kObjectTableHeader &&
         (bytes.back() == ',' || bytes.back() == '\r');
}

// What a table run learns of objects, and how.
struct TableObjects {
  bool columns = false;    // the objects' columns in the class table
  std::string tablePath;   // the object table's file; empty: none
  Connectivity connectivity = Connectivity::kEight;
  bool Wanted() const { return columns || !tablePath.empty(); }
};

// The key of the objects of no legend class, the (unlisted) row's.
inline constexpr std::uint32_t kUnlistedObjectKey = 0xfffffffeu;

// An image's pixels grouped as the class table groups them: with a legend,
// each colour of the image (its histogram) by its class's index, a colour
// of no class by kUnlistedObjectKey; decided once per colour.
class ImageClassKeys final : public ObjectKeys {
 public:
  ImageClassKeys(const ClassAssignment& assignment, const ColorHistogram& histogram);
  std::uint32_t KeyOf(PixelColor color) const override;

 private:
  std::vector<std::pair<PixelColor, std::uint32_t>> m_classOf;  // by colour
};

// The key of a table row's objects: its class's (legend), or its colour,
// or its value (a 16-bit image's, LabelCurrentObjects's key for it).
std::uint32_t ObjectKeyOf(const ClassRow& row, bool legend);

// The class table's columns objects, edge_objects, mean_object_pixels,
// median_object_pixels and max_object_pixels, for the image set last.
// Without objects the mean, median and largest size are empty.
class ObjectColumns final : public ClassColumnGroup {
 public:
  explicit ObjectColumns(bool legend) : m_legend(legend) {}
  void SetImage(std::vector<ObjectSummary> summaries) { m_summaries = std::move(summaries); }
  void AppendNames(std::string& header) const override;
  void AppendCells(const ClassRow& row, std::string& text) const override;

 private:
  bool m_legend;
  std::vector<ObjectSummary> m_summaries;
};

class ObjectTable {
 public:
  using Sink = CsvOutput::Sink;
  // Writes the header; with a legend, classes are named by it.
  ObjectTable(Sink sink, std::shared_ptr<const ClassLegend> legend, std::optional<PixelSize> pixelSize);
  ObjectTable(const ObjectTable&) = delete;
  ObjectTable& operator=(const ObjectTable&) = delete;

  // The rows of one image's objects (LabelObjects's order, keys as
  // ImageClassKeys gives them, or colours without a legend; values, named
  // in decimal as the class table names them, for a 16-bit grey image):
  // class after class in the class table's order.
  void AddImage(std::string_view path, const std::vector<ImageObject>& objects, bool values = false);
  void Finish();

 private:
  std::string ClassName(std::uint32_t key, bool values) const;

  CsvOutput m_out;
  std::shared_ptr<const ClassLegend> m_legend;
  std::optional<PixelSize> m_pixelSize;
};

}  // namespace spotwise
