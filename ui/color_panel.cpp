#include "ui/color_panel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMainWindow>
#include <QProgressDialog>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <QElapsedTimer>

#include "analysis/counting/incremental_color_tally.h"
#include "analysis/counting/value_tally.h"
#include "analysis/document/peltra_doc.h"
#include "analysis/objects/object_labeling.h"
#include "analysis/objects/object_summary.h"
#include "platform/atomic_file.h"
#include "ui/background_job.h"
#include "ui/color_rows_text.h"
#include "ui/color_table_model.h"
#include "ui/interaction_hooks.h"
#include "ui/path_text.h"
#include "ui/peltra_view.h"

namespace spotwise {

namespace {

// The histogram's progress text has no place in the panel.
class NullStatus final : public DesktopServices {
 public:
  void ShowMessage(const std::string&) override {}
  void SetStatusText(const std::string&) override {}
  bool OpenWithDefaultProgram(const std::string&) override { return false; }
};

}  // namespace

ColorPanel::ColorPanel(CPeltraDoc& document, CPeltraView& view, QWidget* parent)
    : QDockWidget(QStringLiteral("Colours"), parent),
      m_document(document),
      m_view(view),
      m_model(new ColorTableModel(this)),
      m_table(new QTableView),
      m_state(new QLabel),
      m_summarizer(new BackgroundJob(this)),
      m_writer(new BackgroundJob(this)),
      m_rowsDone(std::make_shared<std::atomic<std::int64_t>>(0)),
      m_labelProgress(std::make_shared<std::atomic<int>>(0)) {
  setObjectName(QStringLiteral("colours"));
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);

  m_table->setModel(m_model);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_table->setSortingEnabled(true);
  m_table->sortByColumn(ColorTableModel::kSwatch, Qt::AscendingOrder);  // the report's order
  m_table->verticalHeader()->hide();
  // Rows of one height, so a list of millions of colours scrolls at once.
  m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
  // Columns as wide as their largest values, so the whole row shows.
  const QFontMetrics metrics = m_table->fontMetrics();
  const int pad = 2 * metrics.averageCharWidth();
  const int widths[ColorTableModel::kColumns] = {
      metrics.horizontalAdvance(QStringLiteral("Colour")) + 2 * pad, metrics.horizontalAdvance(QStringLiteral("255")) + pad,
      metrics.horizontalAdvance(QStringLiteral("255")) + pad,         metrics.horizontalAdvance(QStringLiteral("255")) + pad,
      metrics.horizontalAdvance(QStringLiteral("1000000000")) + pad,  metrics.horizontalAdvance(QStringLiteral("100.000 %")) + pad,
      metrics.horizontalAdvance(QStringLiteral("Objects")) + 2 * pad};
  for (int column = 0; column < ColorTableModel::kColumns; ++column) m_table->setColumnWidth(column, widths[column]);
  m_table->horizontalHeader()->setStretchLastSection(true);
  // A title is painted after asking the selection whether every row of its
  // column and of the columns beside it is selected, row by row: half a
  // second with millions of rows selected. The titles get a selection of
  // their own, always empty (clicks on them sort; they select nothing).
  m_table->horizontalHeader()->setHighlightSections(false);
  m_table->horizontalHeader()->setSelectionModel(new QItemSelectionModel(m_model, m_table->horizontalHeader()));
  m_table->setMinimumWidth(ColumnsWidth() + m_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * m_table->frameWidth() + 2);
  m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
  AddActions();

  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(m_state);
  layout->addWidget(m_table);
  setWidget(body);

  // Picking a row, with the pointer or the keys, marks its colour (or
  // value) on the image; (unlisted), of many colours, marks none.
  const auto pick = [this](const QModelIndex& index) {
    if (!index.isValid() || m_stale || m_document.SelectionCount() != m_countedSelection) return;
    const ColorTableModel::Rows& rows = m_model->Shown();
    const std::size_t entry = rows.EntryIndex(index.row());
    if (rows.table->kind == ColorTableModel::RowKind::kValues)
      m_view.SetHighlightedValue(static_cast<std::uint16_t>(rows.At(index.row()).color));
    else
      m_view.SetHighlightedColor(rows.table->HasColor(entry) ? std::optional<PixelColor>(rows.At(index.row()).color)
                                                             : std::nullopt);
  };
  connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, pick);
  connect(m_table, &QTableView::clicked, this, pick);
  // A colour marked from the view (a double-click) is shown in the list,
  // also once the rows are sorted anew.
  const auto showMarked = [this] {
    std::optional<PixelColor> color = m_view.HighlightedColor();
    if (m_model->Kind() == ColorTableModel::RowKind::kValues) color = m_view.HighlightedValue();
    if (!color || m_stale || m_document.SelectionCount() != m_countedSelection) return;
    const int row = m_model->RowOf(*color);
    if (row < 0) return;
    if (m_table->currentIndex().row() != row) m_table->setCurrentIndex(m_model->index(row, ColorTableModel::kCount));
    m_table->scrollTo(m_table->currentIndex());
  };
  connect(&m_view, &CPeltraView::highlightChanged, this, showMarked);
  connect(m_model, &ColorTableModel::rowsReady, this, [this, showMarked, swatchWidth = widths[ColorTableModel::kSwatch]] {
    m_rowsReady = true;
    // Class names and values need room beside the swatch (Qt measures the
    // first thousand rows at most); colours have none.
    if (m_model->Kind() != ColorTableModel::RowKind::kColors) m_table->resizeColumnToContents(ColorTableModel::kSwatch);
    const int fitted = m_model->Kind() == ColorTableModel::RowKind::kColors ? swatchWidth : m_table->columnWidth(ColorTableModel::kSwatch);
    m_table->setColumnWidth(ColorTableModel::kSwatch, std::clamp(fitted, swatchWidth, 16 * swatchWidth / 5));
    // Docked too narrow for the wider first column: widened as far as the
    // row needs, no further (a raised minimum would let the window give it
    // all the room it has).
    auto* window = qobject_cast<QMainWindow*>(parentWidget());
    const int needed = width() + ColumnsWidth() - m_table->viewport()->width();
    if (window && !isFloating() && needed > width()) window->resizeDocks({this}, {needed}, Qt::Horizontal);

    if (!Counting()) ShowCounted();
    showMarked();
  });
  connect(&m_view, &CPeltraView::imageChanged, this, [this] {
    m_stale = true;
    if (isVisible()) Restart();
  });
  connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    if (visible && (m_stale || m_document.SelectionCount() != m_countedSelection)) Restart();
  });
  m_slices.setInterval(0);
  connect(&m_slices, &QTimer::timeout, this, &ColorPanel::CountSlice);
  m_progress.setInterval(100);
  m_labelTicks.setInterval(200);
  connect(&m_labelTicks, &QTimer::timeout, this, &ColorPanel::ShowCounted);
}

ColorPanel::~ColorPanel() = default;

int ColorPanel::ColumnsWidth() const {
  int total = 0;
  for (int column = 0; column < ColorTableModel::kColumns - 1; ++column) total += m_table->columnWidth(column);
  // The last column stretches; its title is what it needs.
  return total + m_table->fontMetrics().horizontalAdvance(QStringLiteral("Objects")) + 4 * m_table->fontMetrics().averageCharWidth();
}

void ColorPanel::AddActions() {
  auto* copy = new QAction(QStringLiteral("&Copy"), m_table);
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(copy, &QAction::triggered, this, &ColorPanel::CopyToClipboard);
  m_table->addAction(copy);
  auto* save = new QAction(QStringLiteral("Save &As CSV..."), m_table);
  connect(save, &QAction::triggered, this, &ColorPanel::SaveAsCsv);
  m_table->addAction(save);

  // The header takes no keys; Ctrl and a column's number sort by it, and
  // again the other way, as clicks on its title do.
  auto* separator = new QAction(m_table);
  separator->setSeparator(true);
  m_table->addAction(separator);
  for (int column = 0; column < std::min(m_model->columnCount(), 9); ++column) {
    const QString title = m_model->headerData(column, Qt::Horizontal).toString();
    auto* sort = new QAction(QStringLiteral("Sort by %1").arg(title), m_table);
    sort->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + column)));
    sort->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(sort, &QAction::triggered, this, [this, column] { SortByKey(column); });
    m_table->addAction(sort);
  }
}

void ColorPanel::SortByKey(int column) {
  const QHeaderView* header = m_table->horizontalHeader();
  Qt::SortOrder order = Qt::AscendingOrder;
  if (header->sortIndicatorSection() == column) {
    order = header->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  } else {
    const QVariant initial = m_model->headerData(column, Qt::Horizontal, Qt::InitialSortOrderRole);
    if (initial.isValid()) order = static_cast<Qt::SortOrder>(initial.toInt());
  }
  m_table->sortByColumn(column, order);
}

bool ColorPanel::Busy() const {
  return Counting() || LabellingObjects() || m_model->Preparing() || m_writer->Running();
}

void ColorPanel::closeEvent(QCloseEvent* event) {
  QDockWidget::closeEvent(event);
  if (event->isAccepted()) emit closedByUser();
}

void ColorPanel::SetLegend(std::shared_ptr<const ClassLegend> legend) {
  m_model->SetLegend(std::move(legend));
  m_stale = true;
  if (isVisible()) Restart();
}

void ColorPanel::Restart() {
  m_slices.stop();
  m_tally.reset();
  m_valueTally.reset();
  m_labeling.reset();
  m_summarizer->Cancel();
  m_pixelCopy.reset();
  m_summarizing = false;
  m_labelTicks.stop();
  m_objects = -1;
  m_objectsFailed = false;
  m_model->Clear();
  m_rowsReady = false;
  m_stale = false;
  m_countedSelection = m_document.SelectionCount();
  const PixelRows24 rows = m_document.CountedPixels();
  m_countedBits = rows.bits;
  const CDibImage& image = m_document.m_image;
  m_countedValues = nullptr;
  if (image.HoldsSampleValues() && !m_document.CurrentImageRefused()) {
    // A label image: its values, counted in slices as colours are; its
    // greys are never counted.
    m_countedValues = image.SampleValues().data();
    m_valueTally = std::make_unique<IncrementalValueTally>(image.SampleValues());
    m_slicePixels = std::min(kFirstSlicePixels, m_maxSlicePixels);
    ShowState(QStringLiteral("Counting values\u2026"));
    m_slices.start();
    return;
  }
  if (!rows.bits || rows.width <= 0 || rows.height <= 0) {
    // Not 24-bit: a palette image read as every kind is counted by the
    // report's own histogram at once (its rows are small), anything else has
    // no colours to count.
    ColorHistogram histogram;
    NullStatus status;
    m_document.BuildHistogram(histogram, status);
    std::int64_t pixels = 0;
    for (const ColorHistogram::Entry& entry : histogram) pixels += entry.count;
    m_model->SetEntries(histogram.entries(), pixels);
    if (histogram.empty())
      ShowState(m_document.m_currentPath.empty() ? QStringLiteral("No image") : QStringLiteral("No colours to count"));
    else
      ShowCounted();
    return;
  }
  m_tally = std::make_unique<IncrementalColorTally>(rows);
  // The first slices are small: each pixel of a colourful photo first
  // touches a page of the counters, which the system then clears.
  m_slicePixels = std::min(kFirstSlicePixels, m_maxSlicePixels);
  ShowState(QStringLiteral("Counting colours\u2026"));
  m_slices.start();
}

void ColorPanel::CountSlice() {
  // Another image since the count began: its pixels are gone, start again.
  if (m_document.SelectionCount() != m_countedSelection || m_document.CountedPixels().bits != m_countedBits ||
      (m_valueTally && m_document.m_image.SampleValues().data() != m_countedValues)) {
    Restart();
    return;
  }
  if (m_valueTally) {
    bool done = false;
    TimedSlice([this, &done] { done = m_valueTally->Step(m_slicePixels); });
    if (!done) {
      ShowState(QStringLiteral("Counting values\u2026 %1%").arg(static_cast<int>(m_valueTally->Progress() * 100)));
      return;
    }
    m_slices.stop();
    // Objects are found among colours; a value's pixels are not labelled.
    const auto pixels = static_cast<std::int64_t>(m_document.m_image.SampleValues().size());
    m_model->SetValues(m_valueTally->Counts(), pixels);
    m_valueTally.reset();
    ShowCounted();
    return;
  }
  if (m_labeling) {
    LabelSlice();
    return;
  }
  if (m_pixelCopy) {
    LabelInBackground();
    return;
  }
  try {
    TimedSlice([this] { m_tally->Step(m_slicePixels); });
  } catch (const std::bad_alloc&) {
    m_slices.stop();
    m_tally.reset();
    ShowState(QStringLiteral("Not enough memory to count the colours"));
    return;
  }
  if (!m_tally->PixelsRead()) {
    ShowState(QStringLiteral("Counting colours\u2026 %1%").arg(static_cast<int>(m_tally->Progress() * 100)));
    return;
  }
  const PixelRows24 rows = m_document.CountedPixels();
  const std::int64_t pixels = std::int64_t{rows.width} * rows.height;
  if (m_tally->Done() && m_tally->Entries().size() <= ColorTableModel::kRowsSortedAtOnce) {
    m_model->SetEntries(m_tally->Entries(), pixels);
    m_tally.reset();
  } else {
    // Every pixel is read: the counters are read out, and the rows made and
    // sorted, off the interface thread; the tally's counters are freed there.
    std::shared_ptr<IncrementalColorTally> tally(std::move(m_tally));
    m_model->SetEntriesFrom(
        [tally] {
          while (!tally->Step(std::int64_t{1} << 30)) {
          }
          return tally->Entries();
        },
        pixels);
  }
  // Then the objects of every colour: in slices as well for a small image
  // (the slices go on); a large one, whose labelling slows down as its
  // objects pile up (a photo has millions), on a copy of its pixels off
  // the interface thread.
  if (pixels <= kObjectsLabelledInSlices) {
    m_labeling = std::make_unique<IncrementalObjectLabeling>(m_document.PixelsFromTop(), Connectivity::kEight);
  } else {
    m_slices.stop();
    LabelInBackground();
  }
  ShowCounted();
}

void ColorPanel::LabelInBackground() {
  // The pixels are copied a megabyte per slice (a fresh copy's pages are
  // cleared by the system as they are first written), then labelled.
  const PixelRows24 rows = m_document.PixelsFromTop();
  const std::int64_t rowBytes = std::int64_t{rows.width} * 3;
  if (!m_pixelCopy) {
    try {
      m_pixelCopy = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[static_cast<std::size_t>(rowBytes * rows.height)]);
    } catch (const std::bad_alloc&) {
      m_objectsFailed = true;
      return;
    }
    m_copiedRows = 0;
    m_summarizing = true;
    *m_labelProgress = 0;
    m_slices.start();
    return;
  }
  const std::int32_t end = static_cast<std::int32_t>(
      std::min<std::int64_t>(rows.height, m_copiedRows + std::max<std::int64_t>(1, (std::int64_t{1} << 20) / rowBytes)));
  for (; m_copiedRows < end; ++m_copiedRows)
    std::memcpy(m_pixelCopy.get() + rowBytes * m_copiedRows, rows.bits + rows.stride * m_copiedRows,
                static_cast<std::size_t>(rowBytes));
  if (m_copiedRows < rows.height) return;
  m_slices.stop();
  const std::shared_ptr<std::uint8_t[]> copy = std::move(m_pixelCopy);
  const PixelRows24 own{copy.get(), rows.width, rows.height, rowBytes};
  m_labelTicks.start();
  m_summarizer->Start([this, copy, own, progress = m_labelProgress](const std::atomic<bool>& cancelled) -> Finish {
    std::vector<ObjectSummary> summaries;
    try {
      IncrementalObjectLabeling labeling(own, Connectivity::kEight);
      while (!labeling.Step(std::int64_t{1} << 20)) {
        if (cancelled) return nullptr;
        *progress = static_cast<int>(labeling.Progress() * 100);
      }
      summaries = SummarizeObjects(labeling.Objects());
    } catch (const std::bad_alloc&) {
      return [this] {
        m_summarizing = false;
        m_labelTicks.stop();
        m_objectsFailed = true;
        ShowCounted();
      };
    }
    std::int64_t objects = 0;
    for (const ObjectSummary& summary : summaries) objects += summary.objects;
    auto shared = std::make_shared<std::vector<ObjectSummary>>(std::move(summaries));
    return [this, shared, objects] {
      m_summarizing = false;
      m_labelTicks.stop();
      m_objects = objects;
      m_model->SetObjectCounts(std::move(*shared));
      ShowCounted();
    };
  });
}

void ColorPanel::TimedSlice(const std::function<void()>& step) {
  // Each slice is sized from how long the last one took, so a photo of
  // millions of colours (a cache miss per pixel) keeps the window waiting
  // no longer than an image of few.
  QElapsedTimer slice;
  slice.start();
  step();
  const std::int64_t took = std::max<std::int64_t>(slice.nsecsElapsed(), 1);
  m_slicePixels = std::clamp<std::int64_t>(m_slicePixels * kSliceNanoseconds / took, m_slicePixels / 4 + 1, m_slicePixels * 2);
  m_slicePixels = std::min(m_slicePixels, m_maxSlicePixels);
}

void ColorPanel::LabelSlice() {
  bool done = false;
  try {
    TimedSlice([this, &done] { done = m_labeling->Step(m_slicePixels); });
  } catch (const std::bad_alloc&) {
    m_slices.stop();
    m_labeling.reset();
    m_objectsFailed = true;
    ShowCounted();
    return;
  }
  if (!done) {
    ShowCounted();
    return;
  }
  m_slices.stop();
  // The objects are summed up per colour off the interface thread.
  std::shared_ptr<IncrementalObjectLabeling> labeling(std::move(m_labeling));
  m_summarizing = true;
  ShowCounted();
  m_summarizer->Start([this, labeling](const std::atomic<bool>&) -> std::function<void()> {
    auto summaries = std::make_shared<std::vector<ObjectSummary>>(SummarizeObjects(labeling->Objects()));
    std::int64_t objects = 0;
    for (const ObjectSummary& summary : *summaries) objects += summary.objects;
    return [this, summaries, objects] {
      m_summarizing = false;
      m_objects = objects;
      m_model->SetObjectCounts(std::move(*summaries));
      ShowCounted();
    };
  });
}

QString ColorPanel::StateText() const { return m_state->text(); }

bool ColorPanel::LabellingObjects() const { return m_labeling != nullptr || m_summarizing; }

void ColorPanel::ShowCounted() {
  const ColorTableModel::Table& table = *m_model->Shown().table;
  const std::int64_t pixels = table.pixels;
  // Classes are the legend's (the unlisted pixels are none of them).
  const qsizetype colors = m_model->Shown().Count() - (table.unlisted != ColorTableModel::Table::kNoRow ? 1 : 0);
  const QString rows = table.kind == ColorTableModel::RowKind::kClasses ? QStringLiteral("classes")
                       : table.kind == ColorTableModel::RowKind::kValues ? QStringLiteral("values")
                                                                         : QStringLiteral("colours");
  const QString counted = m_rowsReady ? QStringLiteral("%1 %2 in %3 pixels").arg(colors).arg(rows).arg(pixels)
                                      : QStringLiteral("Sorting %1").arg(rows);
  if (m_labeling)
    ShowState(QStringLiteral("%1; counting objects\u2026 %2%").arg(counted).arg(static_cast<int>(m_labeling->Progress() * 100)));
  else if (m_summarizing)
    ShowState(QStringLiteral("%1; counting objects\u2026 %2%").arg(counted).arg(m_labelProgress->load()));
  else if (m_objectsFailed)
    ShowState(QStringLiteral("%1; not enough memory to count the objects").arg(counted));
  else if (m_objects >= 0 && m_rowsReady)
    ShowState(QStringLiteral("%1 %2, %3 objects in %4 pixels").arg(colors).arg(rows).arg(m_objects).arg(pixels));
  else if (m_rowsReady)
    ShowState(counted);
  else
    ShowState(counted + QStringLiteral("\u2026"));
}

void ColorPanel::ShowState(const QString& text) { m_state->setText(text); }

std::vector<RowSpan> ColorPanel::SelectedSpans() const {
  // The selection's ranges, never its rows one by one: all of millions of
  // rows are one range.
  std::vector<RowSpan> spans;
  for (const QItemSelectionRange& range : m_table->selectionModel()->selection()) spans.push_back({range.top(), range.bottom()});
  return RowsToWrite(std::move(spans), m_model->rowCount());
}

QString ColorPanel::ReportLines() const {
  std::string text;
  const std::atomic<bool> never{false};
  std::atomic<std::int64_t> done{0};
  ReportLinesOfRows(m_model->Shown(), SelectedSpans(), text, never, done);
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

void ColorPanel::CopyToClipboard() {
  WriteRows(QStringLiteral("Copying"), [this, rows = m_model->Shown()](const std::vector<RowSpan>& spans,
                                                                       const std::atomic<bool>& cancelled,
                                                                       std::atomic<std::int64_t>& done) -> Finish {
    std::string lines;
    if (!ReportLinesOfRows(rows, spans, lines, cancelled, done)) return nullptr;
    auto text = std::make_shared<QString>(QString::fromLatin1(lines.data(), static_cast<qsizetype>(lines.size())));
    return [this, text] {
      // The clipboard's old text is let go of off the interface thread too.
      auto old = std::make_shared<const QString>(QGuiApplication::clipboard()->text());
      QGuiApplication::clipboard()->setText(*text);
      m_writer->Dispose(std::move(old));
    };
  });
}

void ColorPanel::SaveAsCsv() {
  if (m_stale || m_document.SelectionCount() != m_countedSelection) return;
  const std::optional<QString> chosen = m_view.Hooks().GetCsvPath(window());
  if (!chosen) return;
  const QString shownPath = *chosen;
  WriteRows(QStringLiteral("Saving"), [this, rows = m_model->Shown(), image = m_document.m_currentPath,
                                       path = PathFromQString(*chosen), shownPath](const std::vector<RowSpan>& spans,
                                                                                   const std::atomic<bool>& cancelled,
                                                                                   std::atomic<std::int64_t>& done) -> Finish {
    std::string text;
    if (!CsvOfRows(rows, spans, image, text, cancelled, done)) return nullptr;
    // Written whole or not at all: a file of that name stays as it was when
    // the table cannot be written.
    AtomicFile file(path);
    file.Write(text);
    if (file.Commit()) return [] {};
    const QString reason = QString::fromLocal8Bit(file.Error().c_str());
    return [this, shownPath, reason] {
      m_view.Hooks().ShowMessage(window(), QStringLiteral("The table could not be written to %1: %2").arg(shownPath, reason));
    };
  });
}

void ColorPanel::WriteRows(const QString& what, MakeText make) {
  if (m_writer->Running()) return;
  const std::vector<RowSpan> spans = SelectedSpans();
  const std::int64_t total = RowsIn(spans);
  if (total <= kRowsWrittenAtOnce) {
    const std::atomic<bool> never{false};
    if (const Finish finish = make(spans, never, *m_rowsDone)) finish();
    emit writingEnded();
    return;
  }
  // Many rows: made on a thread, with a dialog that shows how far it is and
  // offers Cancel; the window keeps painting meanwhile.
  *m_rowsDone = 0;
  m_dialog = new QProgressDialog(QStringLiteral("%1 %2 rows\u2026").arg(what).arg(total), QStringLiteral("Cancel"), 0, 1000, window());
  m_dialog->setWindowTitle(QStringLiteral("Colours"));
  m_dialog->setWindowModality(Qt::WindowModal);
  m_dialog->setAutoClose(false);
  m_dialog->setAutoReset(false);
  m_dialog->setMinimumDuration(0);
  m_dialog->setValue(0);
  m_dialog->show();
  // Cancel, Escape and the close box all stop the job.
  const auto cancel = [this, what] {
    if (!m_dialog) return;
    m_writer->Cancel();
    EndWriting(QStringLiteral("%1 cancelled").arg(what));
  };
  connect(m_dialog, &QProgressDialog::canceled, this, cancel);
  connect(m_dialog, &QDialog::rejected, this, cancel);
  disconnect(&m_progress, nullptr, this, nullptr);
  connect(&m_progress, &QTimer::timeout, this, [this, total] {
    if (m_dialog) m_dialog->setValue(static_cast<int>(1000 * m_rowsDone->load() / std::max<std::int64_t>(total, 1)));
  });
  m_progress.start();
  m_writer->Start([this, spans, make = std::move(make), done = m_rowsDone](const std::atomic<bool>& cancelled) -> Finish {
    Finish finish = make(spans, cancelled, *done);
    if (!finish) return nullptr;
    return [this, finish] {
      finish();
      EndWriting(QString());
    };
  });
}

void ColorPanel::EndWriting(const QString& state) {
  m_progress.stop();
  if (m_dialog) {
    m_dialog->hide();
    m_dialog->deleteLater();
    m_dialog = nullptr;
  }
  if (state.isEmpty())
    ShowCounted();
  else
    ShowState(state);
  emit writingEnded();
}

}  // namespace spotwise
