#pragma once

#include <cstdint>
#include <memory>

#include <QDockWidget>
#include <QTimer>

class QLabel;
class QTableView;

namespace spotwise {

class CPeltraDoc;
class CPeltraView;
class ColorTableModel;
class IncrementalColorTally;
class IncrementalObjectLabeling;

// The dockable "Colours" panel: every colour of the current image with its
// count and share, counted in slices between the window's events while the
// panel is shown, with the report's counts, and then its objects
// (8-connected), labelled in slices as well. Picking a row marks that
// colour on the image; Copy puts the rows on the clipboard as the report's
// lines.
class ColorPanel : public QDockWidget {
  Q_OBJECT

 public:
  ColorPanel(CPeltraDoc& document, CPeltraView& view, QWidget* parent = nullptr);
  ~ColorPanel() override;

  ColorTableModel& Model() const { return *m_model; }
  QTableView* Table() const { return m_table; }
  // True while colours are still being counted.
  bool Counting() const { return m_tally != nullptr; }
  // True while their objects are still being labelled.
  bool LabellingObjects() const { return m_labeling != nullptr; }
  QString StateText() const;
  // The selected rows (all rows when none is selected) in the shown order,
  // as the report writes them.
  QString ReportLines() const;
  void CopyToClipboard() const;
  // Sorts by a column as a click on its title does: a new column in its
  // first order (the largest counts first), the same one the other way.
  void SortByKey(int column);
  // Pixels counted per slice; each slice keeps the window waiting about as
  // long as counting that many takes.
  void SetSliceSize(std::int64_t pixels) { m_slicePixels = pixels; }

 signals:
  // The user closed the panel with its own close button.
  void closedByUser();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void AddSortActions();
  // Starts counting the current image afresh (when shown).
  void Restart();
  void CountSlice();
  void LabelSlice();
  void ShowState(const QString& text);

  CPeltraDoc& m_document;
  CPeltraView& m_view;
  ColorTableModel* m_model;
  QTableView* m_table;
  QLabel* m_state;
  QTimer m_slices;
  std::unique_ptr<IncrementalColorTally> m_tally;
  std::unique_ptr<IncrementalObjectLabeling> m_labeling;  // once the colours are counted
  qsizetype m_colors = 0;
  std::uint64_t m_countedSelection = 0;  // the document's selection the rows belong to
  const std::uint8_t* m_countedBits = nullptr;
  bool m_stale = true;
  std::int64_t m_slicePixels = std::int64_t{1} << 21;
};

}  // namespace spotwise
