/*
 * Keeps the rows a table view shows as snapshots, a table plus its sort order, and replaces them
 * whole. The setters build a table, or a function that makes one, and pass it to Prepare, which
 * sorts short lists on the spot and long ones in a job; both ways end in Show. Show and RevealRows
 * hand long lists to the view in blocks, so m_shownRows, not the snapshot's size, bounds what the
 * view sees. Object counts arrive separately and may wait in m_pendingObjects for their table.
 * Jobs work on captured values and touch members only in the function they return.
 */
#include "ui/color_table_model.h"

#include <algorithm>
#include <atomic>

#include <QColor>

#include "platform/pixel_color.h"
#include "ui/color_row_order.h"

namespace spotwise {

namespace {

// Red is the lowest byte, then green, then blue: 0xB87F3D gives 61, 127 and 184. Ascending colour
// values therefore go by blue first and by red last.
int Red(PixelColor c) { return static_cast<int>(c & 0xff); }
int Green(PixelColor c) { return static_cast<int>(c >> 8 & 0xff); }
int Blue(PixelColor c) { return static_cast<int>(c >> 16 & 0xff); }

// Needs the kind of the rows about to be sorted, which can differ from the kind shown now.
RowKey KeyOfColumn(int column, ColorTableModel::RowKind kind) {
  // Values have no channels: sorted by one, they keep their order.
  if (kind == ColorTableModel::RowKind::kValues && (column == ColorTableModel::kRed || column == ColorTableModel::kGreen ||
                                                   column == ColorTableModel::kBlue))
    return RowKey::kColor;
  switch (column) {
    case ColorTableModel::kRed: return RowKey::kRed;
    case ColorTableModel::kGreen: return RowKey::kGreen;
    case ColorTableModel::kBlue: return RowKey::kBlue;
    // A share is the count over one total for the whole table, so both columns have the same
    // order.
    case ColorTableModel::kCount:
    case ColorTableModel::kShare: return RowKey::kCount;
    case ColorTableModel::kObjects: return RowKey::kObjects;
    default: return RowKey::kColor;
  }
}

// The rows of a table (with its objects, if counted) in an order; nothing
// when cancelled.
std::optional<ColorTableModel::Rows> SortedRows(std::shared_ptr<const ColorTableModel::Table> table, RowKey key,
                                                bool ascending, const std::atomic<bool>& cancelled,
                                                std::shared_ptr<const std::vector<std::int64_t>> objects = nullptr) {
  std::optional<std::vector<std::int32_t>> order = SortedRowOrder(table->entries, key, ascending, cancelled, objects.get());
  // The flag is read again because a cancel can come after the sort has finished; the inverse
  // below is then not worth building.
  if (!order || cancelled) return std::nullopt;
  ColorTableModel::Rows rows;
  // Made before the order is moved away on the next statement. It is the inverse of the order:
  // with rows showing entries 2, 0, 1, entries 0, 1, 2 are in rows 1, 2, 0.
  rows.rowOf = std::make_shared<const std::vector<std::int32_t>>(RowsOfEntries(*order));
  rows.order = std::make_shared<const std::vector<std::int32_t>>(std::move(*order));
  rows.table = std::move(table);
  rows.objects = std::move(objects);
  return rows;
}

// Each entry's objects, from summaries ascending by colour (both ascend:
// one walk pairs them). A class has the objects of its colour; (unlisted),
// of many colours, none to tell (-1).
std::vector<std::int64_t> ObjectsOfEntries(const ColorTableModel::Table& table, const std::vector<ObjectSummary>& summaries) {
  const std::vector<ColorHistogram::Entry>& entries = table.entries;
  std::vector<std::int64_t> objects(entries.size(), 0);
  // Classes stand in the legend's order, not by colour, so the single walk further down would miss
  // some; each class looks its colour up by binary search instead.
  if (table.kind == ColorTableModel::RowKind::kClasses) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto it = std::lower_bound(summaries.begin(), summaries.end(), entries[i].color,
                                       [](const ObjectSummary& s, PixelColor c) { return s.key < c; });
      // The -1 ends up as an empty cell, while 0 is shown as a number: a class whose colour has no
      // summary has no objects.
      objects[i] = i == table.unlisted ? -1 : it != summaries.end() && it->key == entries[i].color ? it->objects : 0;
    }
    return objects;
  }
  // s only moves forward, so the walk is linear in both lists. With entries 5, 9, 12 and summaries
  // 9, 12, entry 5 keeps its 0 and the other two take their summaries' counts.
  std::size_t s = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    while (s < summaries.size() && summaries[s].key < entries[i].color) ++s;
    if (s < summaries.size() && summaries[s].key == entries[i].color) objects[i] = summaries[s].objects;
  }
  return objects;
}

// The pixels of colours grouped into a legend's classes, in its order, then
// (unlisted) when there are pixels of no class.
std::shared_ptr<const ColorTableModel::Table> ClassRows(const std::vector<ColorHistogram::Entry>& colors, std::int64_t pixels,
                                                        std::shared_ptr<const ClassLegend> legend,
                                                        std::shared_ptr<const ClassAssignment> assignment) {
  // Both pointers must be set; SetLegend keeps them so, setting or clearing the two together.
  const ClassCounts counts = assignment->Count(colors);
  auto table = std::make_shared<ColorTableModel::Table>();
  table->kind = ColorTableModel::RowKind::kClasses;
  table->pixels = pixels;
  // One more than the classes, for the (unlisted) entry that may follow them.
  table->entries.reserve(legend->classes.size() + 1);
  // An image holds at most 2^31 - 1 pixels: every class's count fits.
  for (std::size_t i = 0; i < legend->classes.size(); ++i)
    table->entries.push_back({legend->classes[i].color, static_cast<std::int32_t>(counts.pixels[i])});
  if (counts.unlisted > 0) {
    // Taken before the push, so it is the index the new entry gets: with 3 classes, 3.
    table->unlisted = table->entries.size();
    // The colour 0 only fills the field. HasColor is false for this entry, which keeps it from
    // being shown as black.
    table->entries.push_back({0, static_cast<std::int32_t>(counts.unlisted)});
  }
  table->legend = std::move(legend);
  table->assignment = std::move(assignment);
  return table;
}

}  // namespace

std::string ColorTableModel::Table::NameOf(std::size_t entry) const {
  switch (kind) {
    case RowKind::kColors: return {};
    case RowKind::kValues: return std::to_string(entries[entry].color);
    // The test for unlisted has to come first: that index is one past the legend's last class.
    case RowKind::kClasses: return entry == unlisted ? std::string(kUnlistedClass) : legend->classes[entry].name;
  }
  return {};
}

ColorTableModel::ColorTableModel(QObject* parent) : QAbstractTableModel(parent), m_job(this) {
  // An empty table and order instead of null pointers, so Kind, data and RowOf can follow them
  // before the first rows arrive.
  m_rows.table = std::make_shared<const Table>();
  m_rows.order = m_rows.rowOf = std::make_shared<const std::vector<std::int32_t>>();
  // An interval of 0 fires once per turn of the event loop, which lets waiting input and painting
  // in between two blocks.
  m_reveal.setInterval(0);
  connect(&m_reveal, &QTimer::timeout, this, &ColorTableModel::RevealRows);
}

QString ColorTableModel::ShareText(std::int64_t count, std::int64_t pixels) {
  if (pixels <= 0) return QString();
  // For 4 of 1,000,000 pixels the percentage is 0.0004, below half of the last decimal, and the
  // text is "<0.001 %"; 6 of them give 0.0006 and round to "0.001 %".
  const double percent = 100.0 * static_cast<double>(count) / static_cast<double>(pixels);
  // Three decimals; a share too small for them still says it is there.
  if (count > 0 && percent < 0.0005) return QStringLiteral("<0.001 %");
  return QStringLiteral("%1 %").arg(percent, 0, 'f', 3);
}

void ColorTableModel::SetEntries(std::vector<ColorHistogram::Entry> entries, std::int64_t pixels) {
  if (m_legend && (entries.size() > kRowsSortedAtOnce || m_legend->classes.size() > kRowsSortedAtOnce)) {
    // Many colours or classes: grouped off the interface thread.
    auto shared = std::make_shared<std::vector<ColorHistogram::Entry>>(std::move(entries));
    // The function holds only a shared pointer, so copying it does not copy the entries. Its call
    // moves them out, which makes it good for one call.
    SetEntriesFrom([shared] { return std::move(*shared); }, pixels);
    return;
  }
  if (m_legend) {
    Prepare(ClassRows(entries, pixels, m_legend, m_assignment), nullptr);
    return;
  }
  // Without a legend there is nothing to group, and Prepare itself decides by size where to sort.
  auto table = std::make_shared<Table>();
  table->entries = std::move(entries);
  table->pixels = pixels;
  Prepare(std::move(table), nullptr);
}

void ColorTableModel::SetEntriesFrom(std::function<std::vector<ColorHistogram::Entry>()> produce, std::int64_t pixels) {
  // The legend and its assignment are captured here, on the interface thread: a SetLegend during
  // the job changes the members but not the table being made.
  Prepare(nullptr, [produce = std::move(produce), pixels, legend = m_legend, assignment = m_assignment]() -> std::shared_ptr<const Table> {
    if (legend) return ClassRows(produce(), pixels, legend, assignment);
    auto made = std::make_shared<Table>();
    made->entries = produce();
    made->pixels = pixels;
    return made;
  });
}

void ColorTableModel::SetValues(const std::vector<ValueCount>& values, std::int64_t pixels) {
  // At most 65,536 rows: sorted at once.
  auto table = std::make_shared<Table>();
  // This kind makes HasColor false for the rows, so the value stored in the colour field is shown
  // as a number and gets no swatch. A legend plays no part here.
  table->kind = RowKind::kValues;
  table->pixels = pixels;
  table->entries.reserve(values.size());
  for (const ValueCount& v : values) table->entries.push_back({v.value, static_cast<std::int32_t>(v.count)});
  Prepare(std::move(table), nullptr);
}

void ColorTableModel::SetLegend(std::shared_ptr<const ClassLegend> legend) {
  // Built while legend still holds its pointer; the next statement moves it away.
  m_assignment = legend ? std::make_shared<const ClassAssignment>(*legend) : nullptr;
  m_legend = std::move(legend);
}

// A null table means that produce will make it, so its kind is told from the legend beforehand.
// Passing m_rows.table itself asks for the same rows in the current order.
void ColorTableModel::Prepare(std::shared_ptr<const Table> table, std::function<std::shared_ptr<const Table>()> produce) {
  const RowKind kind = table ? table->kind : m_legend ? RowKind::kClasses : RowKind::kColors;
  const RowKey key = KeyOfColumn(m_sortColumn, kind);
  const bool ascending = m_sortOrder == Qt::AscendingOrder;
  // The same table sorted again keeps its objects; a new one has none yet.
  std::shared_ptr<const std::vector<std::int64_t>> objects = table == m_rows.table ? m_rows.objects : nullptr;
  // Counts still waiting belong to the table that is now being replaced, and would be paired with
  // the wrong entries.
  if (table != m_rows.table) m_pendingObjects.reset();
  if (table && table->entries.size() <= kRowsSortedAtOnce) {
    // A job still under way was started for rows that these replace.
    m_job.Cancel();
    m_producing = false;
    const std::atomic<bool> never{false};
    // SortedRows gives nothing only when cancelled, and this flag stays false, so there is a value
    // to take.
    Show(*SortedRows(std::move(table), key, ascending, never, std::move(objects)));
    return;
  }
  // Noted before the capture below moves table away and leaves it null.
  const bool producing = !table;
  // The work has two halves: this function makes and sorts the rows from what it captured, and the
  // function it returns changes the model. Returning null leaves the rows shown as they are.
  m_job.Start([this, table = std::move(table), objects = std::move(objects), produce = std::move(produce), key, ascending](
                  const std::atomic<bool>& cancelled) mutable -> std::function<void()> {
    if (!table) {
      table = produce();
      produce = nullptr;  // what it holds (a tally's table) is freed here, off the interface thread
    }
    std::optional<Rows> rows = SortedRows(std::move(table), key, ascending, cancelled, std::move(objects));
    if (!rows) return nullptr;
    return [this, rows = std::move(*rows), key, ascending] {
      m_producing = false;
      // Has to come first: the steps after it pair or sort m_rows.table, which is the new table
      // only from here on.
      Show(rows);
      if (m_pendingObjects) {
        // Objects counted meanwhile: paired now, and sorted the current way.
        std::vector<ObjectSummary> summaries = std::move(*m_pendingObjects);
        m_pendingObjects.reset();
        // No check of the sort column is needed on this path, as PrepareObjects reads the current
        // one.
        PrepareObjects(std::move(summaries));
      } else if (key != KeyOfColumn(m_sortColumn, Kind()) || ascending != (m_sortOrder == Qt::AscendingOrder)) {
        // Sorted another way while the table was being made: again, the new way.
        Prepare(m_rows.table, nullptr);
      }
    };
  });
  // False for a plain sort of an existing table, which a later sort may replace by starting over.
  m_producing = producing;
}

void ColorTableModel::Show(Rows rows) {
  // Swapped in whole: the view starts again with no selection, as after
  // any change of order that it could not follow row by row. A view takes
  // a while to lay out millions of new rows at once, so a longer list is
  // shown a block at a time, one block per event.
  const int count = rows.Count();
  // With nothing shown yet, 250,000 rows come as 100,000 now and the rest in two timer events.
  // With 180,000 shown they come at once, being fewer than 100,000 more.
  const bool reveal = count > m_shownRows + kRowsRevealedAtOnce;
  // Compared before the swap, while Kind still tells of the old rows.
  const bool otherKind = rows.table->kind != Kind();
  beginResetModel();
  Rows old = std::exchange(m_rows, std::move(rows));
  // Never fewer than the view already had, as far as there are rows: going from 300,000 to 500,000
  // starts with 300,000.
  if (reveal) m_shownRows = std::min(count, std::max(m_shownRows, kRowsRevealedAtOnce));
  else m_shownRows = count;
  endResetModel();
  // The first column's title depends on the kind: Colour, Class or Value.
  if (otherKind) emit headerDataChanged(Qt::Horizontal, kSwatch, kSwatch);
  m_job.Dispose(std::make_shared<const Rows>(std::move(old)));
  if (m_shownRows < count) {
    m_reveal.start();
    return;
  }
  // The timer may still be running for a longer list that these rows replaced.
  m_reveal.stop();
  emit rowsReady();
}

void ColorTableModel::RevealRows() {
  const int count = m_rows.Count();
  if (m_shownRows >= count) {
    m_reveal.stop();
    return;
  }
  // Qt wants the last row included, hence the -1: from 200,000 shown of 250,000, rows 200,000 to
  // 249,999 are added.
  const int last = std::min(count, m_shownRows + kRowsRevealedAtOnce) - 1;
  beginInsertRows(QModelIndex(), m_shownRows, last);
  // Changed only between the begin and end calls, since rowCount answers with it.
  m_shownRows = last + 1;
  endInsertRows();

  if (m_shownRows < count) return;
  m_reveal.stop();
  emit rowsReady();
}

void ColorTableModel::SetObjectCounts(std::vector<ObjectSummary> summaries) {
  // A table being made is not in m_rows yet; pairing now would match the counts with the rows it
  // is to replace.
  if (m_producing && Preparing()) {
    m_pendingObjects = std::move(summaries);
    return;
  }
  PrepareObjects(std::move(summaries));
}

void ColorTableModel::PrepareObjects(std::vector<ObjectSummary> summaries) {
  std::shared_ptr<const Table> table = m_rows.table;
  const RowKey key = KeyOfColumn(m_sortColumn, table->kind);
  const bool ascending = m_sortOrder == Qt::AscendingOrder;
  if (table->entries.size() <= kRowsSortedAtOnce) {
    m_job.Cancel();
    m_producing = false;
    auto objects = std::make_shared<const std::vector<std::int64_t>>(ObjectsOfEntries(*table, summaries));
    const std::atomic<bool> never{false};
    Show(*SortedRows(std::move(table), key, ascending, never, std::move(objects)));
    return;
  }
  m_job.Start([this, table = std::move(table), summaries = std::move(summaries), key, ascending](
                  const std::atomic<bool>& cancelled) -> std::function<void()> {
    auto objects = std::make_shared<const std::vector<std::int64_t>>(ObjectsOfEntries(*table, summaries));
    std::optional<Rows> rows = SortedRows(table, key, ascending, cancelled, std::move(objects));
    if (!rows) return nullptr;
    return [this, rows = std::move(*rows), key, ascending] {
      m_producing = false;
      Show(rows);
      // While m_producing is set, sort only records the column and order, so a click made during
      // this job takes effect here.
      if (key != KeyOfColumn(m_sortColumn, Kind()) || ascending != (m_sortOrder == Qt::AscendingOrder))
        Prepare(m_rows.table, nullptr);
    };
  });
  m_producing = true;  // the objects are in this job alone: a sort meanwhile waits for it
}

// The counts are stored by entry, so the row goes through the order first. The row must be within
// the snapshot; it is not checked. The -1 also stands for (unlisted).
std::int64_t ColorTableModel::ObjectsAt(int row) const {
  if (!m_rows.objects) return -1;
  return (*m_rows.objects)[static_cast<std::size_t>((*m_rows.order)[static_cast<std::size_t>(row)])];
}

int ColorTableModel::RowOf(PixelColor color) const {
  const Table& table = *m_rows.table;
  const std::vector<ColorHistogram::Entry>& entries = table.entries;
  if (table.kind == RowKind::kClasses) {
    // A class's index in the legend is also its entry index, because ClassRows adds the classes in
    // that order.
    const std::size_t index = table.assignment->ClassOf(color);
    const std::size_t entry = index == ClassAssignment::kUnlisted ? table.unlisted : index;
    // Without an (unlisted) row, unlisted is kNoRow, the largest size_t, and ends here as -1.
    if (entry >= entries.size()) return -1;
    const int row = (*m_rows.rowOf)[entry];
    // A row not yet revealed counts as absent, because the view does not know its index.
    return row < m_shownRows ? row : -1;
  }
  // The entries stay ascending however the rows are sorted, so the search runs on them and rowOf
  // turns the entry into its row.
  const auto it = std::lower_bound(entries.begin(), entries.end(), color,
                                   [](const ColorHistogram::Entry& e, PixelColor c) { return e.color < c; });
  if (it == entries.end() || it->color != color) return -1;
  const int row = (*m_rows.rowOf)[static_cast<std::size_t>(it - entries.begin())];
  return row < m_shownRows ? row : -1;
}

// Zero under a valid parent, as Qt expects of a table, whose cells have no children.
int ColorTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_shownRows; }

int ColorTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant ColorTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ColorHistogram::Entry& entry = EntryAt(index.row());
  const std::size_t entryIndex = m_rows.EntryIndex(index.row());
  const Table& table = *m_rows.table;
  const PixelColor c = entry.color;
  const bool colored = table.HasColor(entryIndex);
  if (role == Qt::DecorationRole && index.column() == kSwatch)
    return colored ? QVariant(QColor(Red(c), Green(c), Blue(c))) : QVariant();
  // Names read from the left; numbers line up on the right (a value too).
  const bool named = index.column() == kSwatch && table.kind == RowKind::kClasses;
  if (role == Qt::TextAlignmentRole && !named) return int(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  // Empty cells, where the channels would otherwise show a stored value or the filler 0 as if it
  // were a colour.
  if (!colored && (index.column() == kRed || index.column() == kGreen || index.column() == kBlue)) return {};
  switch (index.column()) {
    case kSwatch: {
      const std::string name = table.NameOf(entryIndex);
      // A plain colour has no name and leaves the text empty, beside its swatch.
      return name.empty() ? QVariant() : QVariant(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    case kRed: return Red(c);
    case kGreen: return Green(c);
    case kBlue: return Blue(c);
    case kCount: return entry.count;
    case kShare: return ShareText(entry.count, m_rows.table->pixels);
    case kObjects: {
      const std::int64_t objects = ObjectsAt(index.row());
      // Not counted is an empty cell; counted with no objects is 0.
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
  if (section == kSwatch && Kind() != RowKind::kColors) return Kind() == RowKind::kClasses ? QStringLiteral("Class") : QStringLiteral("Value");
  return section >= 0 && section < kColumns ? QString::fromUtf8(kTitles[section]) : QVariant();
}

void ColorTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kColumns) return;
  // During preparation the same request goes on, since the rows shown may not be in this order
  // yet.
  if (column == m_sortColumn && order == m_sortOrder && !Preparing()) return;
  // Both are stored before Prepare, which reads them for its key; a job that is making a table
  // compares them with its own when it ends.
  m_sortColumn = column;
  m_sortOrder = order;
  // A table still being made is sorted the new way once it is there.
  if (!(m_producing && Preparing())) Prepare(m_rows.table, nullptr);
}

}  // namespace spotwise
