#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include <QDockWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

class QLabel;

class QTableView;

namespace spotwise {

class BackgroundJob;
class CPeltraDoc;
struct ClassLegend;
class IncrementalValueTally;
class CPeltraView;
class ColorTableModel;
class IncrementalColorTally;
class IncrementalObjectLabeling;
struct RowSpan;

// The dockable "Colours" panel: every colour of the current image with its
// count and share, counted in slices between the window's events while the
// panel is shown, with the report's counts, and then its objects
// (8-connected), labelled in slices as well; the rows are prepared and
// sorted off the interface thread. Picking a row marks that colour on the
// image; Copy puts the rows on the clipboard as the report's lines, and
// Save As CSV writes them as a table. With a legend the rows are its
// classes and the pixels of no class (exact colours only); a 16-bit grey
// image is listed by value.
class ColorPanel : public QDockWidget {
  Q_OBJECT

 public:
  // Copies and tables of more rows than this are made in the background,
  // with a progress dialog and Cancel.
  static constexpr std::int64_t kRowsWrittenAtOnce = 100'000;

  ColorPanel(CPeltraDoc& document, CPeltraView& view, QWidget* parent = nullptr);
  ~ColorPanel() override;

  ColorTableModel& Model() const { return *m_model; }
  QTableView* Table() const { return m_table; }
  // True while colours are still being counted.
  bool Counting() const { return m_tally != nullptr || m_valueTally != nullptr; }
  // The rows are the legend's classes from now on (none: colours again);
  // the current image is listed anew.
  void SetLegend(std::shared_ptr<const ClassLegend> legend);
  // True while their objects are still being labelled.
  bool LabellingObjects() const;
  QString StateText() const;
  // True while counting, labelling, preparing or sorting rows, or writing
  // them out.
  bool Busy() const;
  // The selected rows (all rows when none is selected) in the shown order,
  // as the report writes them.
  QString ReportLines() const;
  // Puts ReportLines on the clipboard; many rows in the background.
  void CopyToClipboard();
  // Asks for a file and writes the selected rows (or all) there as a CSV
  // table; many rows in the background.
  void SaveAsCsv();
  // Sorts by a column as a click on its title does: a new column in its
  // first order (the largest counts first), the same one the other way.
  void SortByKey(int column);
  // Pixels counted per slice; each slice keeps the window waiting about as
  // long as counting that many takes.
  // (at most: slices are made smaller to keep within a few milliseconds).
  void SetSliceSize(std::int64_t pixels) { m_slicePixels = m_maxSlicePixels = pixels; }
  // The progress dialog of a copy or table being written; null otherwise.
  QProgressDialog* WritingDialog() const { return m_dialog; }

 signals:
  // The user closed the panel with its own close button.
  void closedByUser();
  // A copy or a table has been written out, or was cancelled.
  void writingEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void AddActions();
  // The width the columns need, the last one its title's.
  int ColumnsWidth() const;
  // Starts counting the current image afresh (when shown).
  void Restart();
  void CountSlice();
  void LabelSlice();
  void LabelInBackground();
  // Runs one slice and sizes the next from how long it took.
  void TimedSlice(const std::function<void()>& step);
  void ShowState(const QString& text);
  void ShowCounted();
  std::vector<RowSpan> SelectedSpans() const;
  // Writes the selected rows out with make (on a thread when there are
  // many, with a progress dialog and Cancel); make returns what is left to
  // do on the interface thread, or nothing when cancelled.
  using Finish = std::function<void()>;
  using MakeText = std::function<Finish(const std::vector<RowSpan>&, const std::atomic<bool>&, std::atomic<std::int64_t>&)>;
  void WriteRows(const QString& what, MakeText make);
  void EndWriting(const QString& state);

  CPeltraDoc& m_document;
  CPeltraView& m_view;
  ColorTableModel* m_model;
  QTableView* m_table;
  QLabel* m_state;
  QTimer m_slices;
  std::unique_ptr<IncrementalColorTally> m_tally;
  std::unique_ptr<IncrementalValueTally> m_valueTally;  // a 16-bit grey image's
  const std::uint16_t* m_countedValues = nullptr;
  std::unique_ptr<IncrementalObjectLabeling> m_labeling;  // once the colours are counted
  BackgroundJob* m_summarizer;                            // sums the objects up per colour
  bool m_summarizing = false;
  std::int64_t m_objects = -1;  // of all colours, once counted
  bool m_objectsFailed = false;
  bool m_rowsReady = false;     // the rows of the current image are shown
  std::uint64_t m_countedSelection = 0;  // the document's selection the rows belong to
  const std::uint8_t* m_countedBits = nullptr;
  bool m_stale = true;
  static constexpr std::int64_t kSliceNanoseconds = 6'000'000;  // what a slice should take
  static constexpr std::int64_t kFirstSlicePixels = 4096;
  // Images up to this size have their objects labelled in slices.
  static constexpr std::int64_t kObjectsLabelledInSlices = std::int64_t{1} << 21;
  std::int64_t m_slicePixels = kFirstSlicePixels;
  std::int64_t m_maxSlicePixels = std::int64_t{1} << 22;
  // Writing rows out in the background.
  BackgroundJob* m_writer;
  QPointer<QProgressDialog> m_dialog;
  QTimer m_progress;
  std::shared_ptr<std::atomic<std::int64_t>> m_rowsDone;
  // Labelling a large image's objects in the background.
  std::shared_ptr<std::atomic<int>> m_labelProgress;  // percent
  std::shared_ptr<std::uint8_t[]> m_pixelCopy;         // being filled, a slice at a time
  std::int32_t m_copiedRows = 0;
  QTimer m_labelTicks;                                 // shows it meanwhile
};

}  // namespace spotwise
