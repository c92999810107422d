#include "ui/color_table_model.h"

#include <algorithm>
#include <numeric>

#include <QColor>

#include "platform/pixel_color.h"

namespace spotwise {

namespace {

int Red(PixelColor c) { return static_cast<int>(c & 0xff); }
int Green(PixelColor c) { return static_cast<int>(c >> 8 & 0xff); }
int Blue(PixelColor c) { return static_cast<int>(c >> 16 & 0xff); }

}  // namespace

QString ColorTableModel::ShareText(std::int64_t count, std::int64_t pixels) {
  if (pixels <= 0) return QString();
  const double percent = 100.0 * static_cast<double>(count) / static_cast<double>(pixels);
  // Three decimals; a share too small for them still says it is there.
  if (count > 0 && percent < 0.0005) return QStringLiteral("<0.001 %");
  return QStringLiteral("%1 %").arg(percent, 0, 'f', 3);
}

void ColorTableModel::SetEntries(std::vector<ColorHistogram::Entry> entries, std::int64_t pixels) {
  beginResetModel();
  m_entries = std::move(entries);
  m_objects.clear();
  m_pixels = pixels;
  m_order.resize(m_entries.size());
  std::iota(m_order.begin(), m_order.end(), 0);
  SortRows();
  endResetModel();
}

void ColorTableModel::SetObjectCounts(const std::vector<ObjectSummary>& summaries) {
  // Both ascend by colour value: one walk pairs them.
  m_objects.assign(m_entries.size(), 0);
  std::size_t s = 0;
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    while (s < summaries.size() && summaries[s].key < m_entries[i].color) ++s;
    if (s < summaries.size() && summaries[s].key == m_entries[i].color) m_objects[i] = summaries[s].objects;
  }
  if (m_sortColumn == kObjects) {
    emit layoutAboutToBeChanged();
    SortRows();
    emit layoutChanged();
  }
  if (!m_entries.empty()) emit dataChanged(index(0, kObjects), index(rowCount() - 1, kObjects));
}

std::int64_t ColorTableModel::ObjectsAt(int row) const {
  if (m_objects.empty()) return -1;
  return m_objects[static_cast<std::size_t>(m_order[static_cast<std::size_t>(row)])];
}

const ColorHistogram::Entry& ColorTableModel::EntryAt(int row) const {
  return m_entries[static_cast<std::size_t>(m_order[static_cast<std::size_t>(row)])];
}

int ColorTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_order.size());
}

int ColorTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant ColorTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ColorHistogram::Entry& entry = EntryAt(index.row());
  const PixelColor c = entry.color;
  if (role == Qt::DecorationRole && index.column() == kSwatch) return QColor(Red(c), Green(c), Blue(c));
  if (role == Qt::TextAlignmentRole && index.column() != kSwatch) return int(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kRed: return Red(c);
    case kGreen: return Green(c);
    case kBlue: return Blue(c);
    case kCount: return entry.count;
    case kShare: return ShareText(entry.count, m_pixels);
    case kObjects: {
      const std::int64_t objects = ObjectsAt(index.row());
      return objects < 0 ? QVariant() : QVariant(static_cast<qlonglong>(objects));
    }
    default: return {};
  }
}

QVariant ColorTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // The first click on Count, Share or Objects lists the most common
  // colours (or those of most objects) first.
  if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole)
    return section == kCount || section == kShare || section == kObjects ? QVariant(static_cast<int>(Qt::DescendingOrder))
                                                                         : QVariant(static_cast<int>(Qt::AscendingOrder));
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  static const char* const kTitles[kColumns] = {"Colour", "R", "G", "B", "Count", "Share", "Objects"};
  return section >= 0 && section < kColumns ? QString::fromUtf8(kTitles[section]) : QVariant();
}

void ColorTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kColumns) return;
  emit layoutAboutToBeChanged();
  m_sortColumn = column;
  m_sortOrder = order;
  SortRows();
  emit layoutChanged();
}

void ColorTableModel::SortRows() {
  // Every key ends in the colour value, so equal keys keep the report's order.
  const auto key = [this](std::int32_t i) {
    const ColorHistogram::Entry& e = m_entries[static_cast<std::size_t>(i)];
    switch (m_sortColumn) {
      case kRed: return std::int64_t{Red(e.color)};
      case kGreen: return std::int64_t{Green(e.color)};
      case kBlue: return std::int64_t{Blue(e.color)};
      case kCount:
      case kShare: return std::int64_t{e.count};
      case kObjects: return m_objects.empty() ? std::int64_t{-1} : m_objects[static_cast<std::size_t>(i)];
      default: return std::int64_t{0};
    }
  };
  const bool ascending = m_sortOrder == Qt::AscendingOrder;
  std::sort(m_order.begin(), m_order.end(), [&](std::int32_t a, std::int32_t b) {
    const std::int64_t ka = key(a), kb = key(b);
    if (ka != kb) return ascending ? ka < kb : ka > kb;
    return ascending ? a < b : a > b;  // indices ascend with the colour value
  });
}

}  // namespace spotwise
