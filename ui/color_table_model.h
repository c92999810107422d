#pragma once

#include <cstdint>
#include <vector>

#include <QAbstractTableModel>

#include "analysis/counting/color_histogram.h"
#include "analysis/objects/object_summary.h"

namespace spotwise {

// The rows of the colour panel: one per colour of the current image, with
// a swatch, red, green, blue, the count, the share of the image's pixels
// and the number of objects (empty until they are counted). Sorts by count
// (and share), by a channel, by objects, or, by the swatch column, in the
// report's order (ascending colour value).
class ColorTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kSwatch, kRed, kGreen, kBlue, kCount, kShare, kObjects, kColumns };

  using QAbstractTableModel::QAbstractTableModel;

  // Replaces the rows; entries are ascending by colour value, as a tally
  // gives them. pixels: how many pixels were counted.
  void SetEntries(std::vector<ColorHistogram::Entry> entries, std::int64_t pixels);
  void Clear() { SetEntries({}, 0); }
  // The objects of each colour, ascending by colour as SummarizeObjects
  // gives them; a colour without a summary has none.
  void SetObjectCounts(const std::vector<ObjectSummary>& summaries);
  // The objects of a row's colour, or -1 while they are not counted.
  std::int64_t ObjectsAt(int row) const;

  // A count's share of pixels as the Share column shows it: "12.345 %",
  // and "<0.001 %" for a share that three decimals would show as none.
  static QString ShareText(std::int64_t count, std::int64_t pixels);

  // The entry shown in a row.
  const ColorHistogram::Entry& EntryAt(int row) const;
  bool InReportOrder() const { return m_sortColumn == kSwatch && m_sortOrder == Qt::AscendingOrder; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  void SortRows();

  std::vector<ColorHistogram::Entry> m_entries;  // ascending by colour value
  std::vector<std::int32_t> m_order;             // the shown rows, as indices into m_entries
  std::vector<std::int64_t> m_objects;           // per entry; empty until counted
  std::int64_t m_pixels = 0;
  int m_sortColumn = kSwatch;
  Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

}  // namespace spotwise
