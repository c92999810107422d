/*
 * Writes labelled objects as CSV in two forms: summary cells beside a class table row, and a table
 * with one row per object. Both rest on a numeric key. ImageClassKeys gives it to pixels by
 * colour, and ObjectKeyOf derives the same key from a class table row, so that the row finds its
 * objects' summary. ObjectTable puts the header in its buffer when made, takes images through
 * AddImage, and is closed by Finish.
 */
#include "analysis/report/object_table.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/report/csv_text.h"

namespace spotwise {

// KeyOf searches m_classOf by bisection and nothing is sorted here, so the histogram must come in
// ascending colour order.
ImageClassKeys::ImageClassKeys(const ClassAssignment& assignment, const ColorHistogram& histogram) {
  m_classOf.reserve(histogram.size());
  for (const ColorHistogram::Entry& entry : histogram) {
    const std::size_t index = assignment.ClassOf(entry.color);
    m_classOf.emplace_back(entry.color,
                           index == ClassAssignment::kUnlisted ? kUnlistedObjectKey : static_cast<std::uint32_t>(index));
  }
}

std::uint32_t ImageClassKeys::KeyOf(PixelColor color) const {
  const auto at = std::lower_bound(m_classOf.begin(), m_classOf.end(), color,
                                   [](const std::pair<PixelColor, std::uint32_t>& e, PixelColor c) { return e.first < c; });
  // Every colour of the image is in its histogram; any other is unlisted.
  return at != m_classOf.end() && at->first == color ? at->second : kUnlistedObjectKey;
}

std::uint32_t ObjectKeyOf(const ClassRow& row, bool legend) {
  if (!legend) return row.value ? std::uint32_t{*row.value} : row.color.value_or(0);
  return row.classIndex == ClassAssignment::kUnlisted ? kUnlistedObjectKey : static_cast<std::uint32_t>(row.classIndex);
}

void ObjectColumns::AppendNames(std::string& header) const {
  header += ",objects,edge_objects,mean_object_pixels,median_object_pixels,max_object_pixels";
}

void ObjectColumns::AppendCells(const ClassRow& row, std::string& text) const {
  const ObjectSummary s = SummaryOf(m_summaries, ObjectKeyOf(row, m_legend));
  text += ',';
  AppendCsvNumber(text, s.objects);
  text += ',';
  AppendCsvNumber(text, s.edgeObjects);
  if (s.objects == 0) {
    // Three commas open three empty cells, so the row keeps the five columns that AppendNames
    // names.
    text += ",,,";
    return;
  }
  text += ',';
  AppendCsvReal(text, s.meanPixels);
  text += ',';
  AppendCsvReal(text, s.medianPixels);
  text += ',';
  AppendCsvNumber(text, s.maxPixels);
}

ObjectTable::ObjectTable(Sink sink, std::shared_ptr<const ClassLegend> legend, std::optional<PixelSize> pixelSize)
    : m_out(std::move(sink)), m_legend(std::move(legend)), m_pixelSize(std::move(pixelSize)) {
  m_out.text() = kObjectTableHeader;
  // A unit of mm gives ",area_mm2,equivalent_diameter_mm".
  if (m_pixelSize) m_out.text() += ",area_" + m_pixelSize->unit + "2,equivalent_diameter_" + m_pixelSize->unit;
  m_out.text() += kCsvRowEnd;
}

std::string ObjectTable::ClassName(std::uint32_t key, bool values) const {
  if (values) return std::to_string(key);
  if (!m_legend) return HexColorName(key);
  if (key == kUnlistedObjectKey || key >= m_legend->classes.size()) return std::string(kUnlistedClass);
  return ClassTable::Field(m_legend->classes[key].name);
}

void ObjectTable::AddImage(std::string_view path, const std::vector<ImageObject>& objects, bool values) {
  const std::string quotedPath = ClassTable::Field(path);
  // Class after class (the legend's order, then the unlisted; or colour
  // order), each in raster order.
  std::vector<const ImageObject*> order;
  order.reserve(objects.size());
  for (const ImageObject& object : objects) order.push_back(&object);
  // The sort must be stable: it keeps the incoming order within a key, and the object numbers
  // below follow from it. kUnlistedObjectKey is larger than the class indices, so its objects come
  // last.
  std::stable_sort(order.begin(), order.end(), [](const ImageObject* a, const ImageObject* b) { return a->key < b->key; });
  const double pixelArea = m_pixelSize ? m_pixelSize->length * m_pixelSize->length : 0;
  std::int64_t number = 0;
  std::string name;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const ImageObject& o = *order[i];
    if (i == 0 || o.key != order[i - 1]->key) {
      number = 0;
      name = ClassName(o.key, values);
    }
    std::string& text = m_out.text();
    text += quotedPath;
    text += ',';
    text += name;
    // A braced list is evaluated in order and once, so ++number counts each object once, from 1.
    for (const std::int64_t value : {++number, o.pixels, std::int64_t{o.xMin}, std::int64_t{o.yMin},
                                     std::int64_t{o.xMax}, std::int64_t{o.yMax}}) {
      text += ',';
      AppendCsvNumber(text, value);
    }
    text += ',';
    AppendCsvReal(text, o.CentroidX());
    text += ',';
    AppendCsvReal(text, o.CentroidY());
    text += o.edge ? ",true" : ",false";
    if (m_pixelSize) {
      const double area = static_cast<double>(o.pixels) * pixelArea;
      text += ',';
      AppendCsvReal(text, area);
      text += ',';
      // The diameter of a circle of the same area: 100 pixels of length 0.5 cover 100 * 0.25 = 25,
      // which gives 2 * sqrt(25 / pi), about 5.64.
      AppendCsvReal(text, 2 * std::sqrt(area / std::numbers::pi));
    }
    text += kCsvRowEnd;
    m_out.FlushIfLarge();
  }
}

void ObjectTable::Finish() { m_out.Finish(); }

}  // namespace spotwise
