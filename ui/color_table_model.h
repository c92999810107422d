#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QTimer>

#include "analysis/classes/class_assignment.h"
#include "analysis/classes/class_legend.h"
#include "analysis/counting/color_histogram.h"
#include "analysis/counting/value_tally.h"
#include "analysis/objects/object_summary.h"
#include "ui/background_job.h"

namespace spotwise {

// The rows of the colour panel: one per colour of the current image, with
// a swatch, red, green, blue, the count, the share of the image's pixels
// and the number of objects (empty until they are counted). Sorts by count
// (and share), by a channel, by objects, or, by the swatch column, in the
// report's order (ascending colour value).
//
// With a legend the rows are its classes instead, in the legend's order
// (the first column's), each named beside its swatch, and one more row
// "(unlisted)", without a colour, for the pixels of no class. A 16-bit grey
// image has a row per value, the value in the first column and no colour.
//
// Millions of rows are prepared and sorted off the interface thread: the
// rows shown stay as they are until the new ones are ready, then the model
// is swapped in at once, so no event of the window waits for them.
class ColorTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kSwatch, kRed, kGreen, kBlue, kCount, kShare, kObjects, kColumns };
  // Up to this many rows are sorted at once, on the interface thread (it
  // takes a few milliseconds at most).
  static constexpr std::size_t kRowsSortedAtOnce = 100'000;
  // New rows beyond those the view has are handed to it this many per
  // event (each block takes the view a few milliseconds).
  static constexpr int kRowsRevealedAtOnce = 100'000;

  // What a row stands for.
  enum class RowKind { kColors, kClasses, kValues };
  // The colours and what they were counted in, shared with the jobs that
  // read them; never changed once made.
  struct Table {
    // Ascending by colour value; with classes, in the legend's order (the
    // class's colour, its pixels), then (unlisted); with values, ascending
    // by value (the value as the colour).
    std::vector<ColorHistogram::Entry> entries;
    std::int64_t pixels = 0;
    RowKind kind = RowKind::kColors;
    std::shared_ptr<const ClassLegend> legend;               // kClasses
    std::shared_ptr<const ClassAssignment> assignment;       // kClasses
    static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
    std::size_t unlisted = kNoRow;  // the entry of (unlisted), if the image has such pixels
    // The first column's text of an entry: a class's name, a value; empty
    // for a colour.
    std::string NameOf(std::size_t entry) const;
    // False for the rows of no colour: (unlisted), values.
    bool HasColor(std::size_t entry) const { return kind == RowKind::kColors || (kind == RowKind::kClasses && entry != unlisted); }
  };
  // One state of the rows: the table and the order it is shown in.
  struct Rows {
    std::shared_ptr<const Table> table;
    std::shared_ptr<const std::vector<std::int32_t>> order;   // the shown rows, as indices into the entries
    std::shared_ptr<const std::vector<std::int32_t>> rowOf;   // for each entry, its row
    std::shared_ptr<const std::vector<std::int64_t>> objects; // for each entry; none until counted
    std::size_t EntryIndex(int row) const { return static_cast<std::size_t>((*order)[static_cast<std::size_t>(row)]); }
    const ColorHistogram::Entry& At(int row) const { return table->entries[EntryIndex(row)]; }
    int Count() const { return order ? static_cast<int>(order->size()) : 0; }
  };

  explicit ColorTableModel(QObject* parent = nullptr);

  // Replaces the rows; entries are ascending by colour value, as a tally
  // gives them. pixels: how many pixels were counted. Many rows are shown
  // once they are sorted.
  void SetEntries(std::vector<ColorHistogram::Entry> entries, std::int64_t pixels);
  // The same with entries that take time to get (read out of a tally):
  // produce runs off the interface thread.
  void SetEntriesFrom(std::function<std::vector<ColorHistogram::Entry>()> produce, std::int64_t pixels);
  // No rows (of no kind: a legend's classes are not listed as empty while
  // the next image is counted).
  void Clear() { Prepare(std::make_shared<const Table>(), nullptr); }
  // The rows of a 16-bit grey image: one per value, ascending.
  void SetValues(const std::vector<ValueCount>& values, std::int64_t pixels);
  // With a legend, the colours handed over from now on are shown as its
  // classes (grouped off the interface thread when there are many); none:
  // as colours again. Rows shown already stay as they are.
  void SetLegend(std::shared_ptr<const ClassLegend> legend);
  const std::shared_ptr<const ClassLegend>& Legend() const { return m_legend; }
  // The objects of each colour, ascending by colour as SummarizeObjects
  // gives them; a colour without a summary has none.
  void SetObjectCounts(std::vector<ObjectSummary> summaries);
  // The objects of a row's colour, or -1 while they are not counted.
  std::int64_t ObjectsAt(int row) const;
  // True while rows are prepared or sorted off the interface thread.
  bool Preparing() const { return m_job.Running() || m_reveal.isActive(); }

  // The entry shown in a row.
  const ColorHistogram::Entry& EntryAt(int row) const { return m_rows.At(row); }
  // The row that shows a colour (with classes, its class's row; with
  // values, a value's row); -1 when none does.
  int RowOf(PixelColor color) const;
  // What the rows stand for.
  RowKind Kind() const { return m_rows.table->kind; }
  // The rows as they are shown now, for jobs that read them.
  const Rows& Shown() const { return m_rows; }
  bool InReportOrder() const { return m_sortColumn == kSwatch && m_sortOrder == Qt::AscendingOrder; }

  // A count's share of pixels as the Share column shows it: "12.345 %",
  // and "<0.001 %" for a share that three decimals would show as none.
  static QString ShareText(std::int64_t count, std::int64_t pixels);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 signals:
  // New rows are shown (after SetEntries or a sort).
  void rowsReady();

 private:
  // Sorts table by the current column and order, at once or off the
  // interface thread; produce, when given, makes the table first.
  void Prepare(std::shared_ptr<const Table> table, std::function<std::shared_ptr<const Table>()> produce);
  // Pairs summaries with the shown table's entries and sorts again, at
  // once or off the interface thread.
  void PrepareObjects(std::vector<ObjectSummary> summaries);
  void Show(Rows rows);
  void RevealRows();

  Rows m_rows;
  int m_shownRows = 0;  // the rows the view has been told of so far
  QTimer m_reveal;
  BackgroundJob m_job;
  std::shared_ptr<const ClassLegend> m_legend;
  std::shared_ptr<const ClassAssignment> m_assignment;
  bool m_producing = false;  // the job makes the table or pairs its objects (neither can be done again)
  // Objects counted while the table was still being made: paired with it
  // once it is there.
  std::optional<std::vector<ObjectSummary>> m_pendingObjects;
  int m_sortColumn = kSwatch;
  Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

}  // namespace spotwise
