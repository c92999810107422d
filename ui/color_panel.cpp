#include "ui/color_panel.h"

#include <algorithm>
#include <new>

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "analysis/report/color_report.h"
#include "analysis/document/peltra_doc.h"
#include "ui/color_table_model.h"
#include "analysis/counting/incremental_color_tally.h"
#include "analysis/objects/object_labeling.h"
#include "analysis/objects/object_summary.h"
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
      m_state(new QLabel) {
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
  int total = 0;
  for (int column = 0; column < ColorTableModel::kColumns; ++column) {
    m_table->setColumnWidth(column, widths[column]);
    total += widths[column];
  }
  m_table->horizontalHeader()->setStretchLastSection(true);
  m_table->setMinimumWidth(total + m_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * m_table->frameWidth() + 2);
  m_table->setContextMenuPolicy(Qt::ActionsContextMenu);

  auto* copy = new QAction(QStringLiteral("&Copy"), m_table);
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(copy, &QAction::triggered, this, &ColorPanel::CopyToClipboard);
  m_table->addAction(copy);
  AddSortActions();

  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(m_state);
  layout->addWidget(m_table);
  setWidget(body);

  // Picking a row, with the pointer or the keys, marks its colour on the image.
  const auto pick = [this](const QModelIndex& index) {
    if (index.isValid() && !m_stale && m_document.SelectionCount() == m_countedSelection)
      m_view.SetHighlightedColor(m_model->EntryAt(index.row()).color);
  };
  connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, pick);
  connect(m_table, &QTableView::clicked, this, pick);
  // A colour marked from the view (a double-click) is shown in the list.
  connect(&m_view, &CPeltraView::highlightChanged, this, [this](std::optional<PixelColor> color) {
    if (!color || m_stale || m_document.SelectionCount() != m_countedSelection) return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
      if (m_model->EntryAt(row).color != *color) continue;
      if (m_table->currentIndex().row() != row) m_table->setCurrentIndex(m_model->index(row, ColorTableModel::kCount));
      m_table->scrollTo(m_table->currentIndex());
      return;
    }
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
}

ColorPanel::~ColorPanel() = default;

void ColorPanel::AddSortActions() {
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

void ColorPanel::closeEvent(QCloseEvent* event) {
  QDockWidget::closeEvent(event);
  if (event->isAccepted()) emit closedByUser();
}

void ColorPanel::Restart() {
  m_slices.stop();
  m_tally.reset();
  m_labeling.reset();
  m_model->Clear();
  m_stale = false;
  m_countedSelection = m_document.SelectionCount();
  const PixelRows24 rows = m_document.CountedPixels();
  m_countedBits = rows.bits;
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
    ShowState(!histogram.empty()                 ? QStringLiteral("%1 colours in %2 pixels").arg(histogram.size()).arg(pixels)
              : m_document.m_currentPath.empty() ? QStringLiteral("No image")
                                                 : QStringLiteral("No colours to count"));
    return;
  }
  m_tally = std::make_unique<IncrementalColorTally>(rows);
  ShowState(QStringLiteral("Counting colours\u2026"));
  m_slices.start();
}

void ColorPanel::CountSlice() {
  // Another image since the count began: its pixels are gone, start again.
  if (m_document.SelectionCount() != m_countedSelection || m_document.CountedPixels().bits != m_countedBits) {
    Restart();
    return;
  }
  if (m_labeling) {
    LabelSlice();
    return;
  }
  try {
    if (!m_tally->Step(m_slicePixels)) {
      ShowState(QStringLiteral("Counting colours\u2026 %1%").arg(static_cast<int>(m_tally->Progress() * 100)));
      return;
    }
  } catch (const std::bad_alloc&) {
    m_slices.stop();
    m_tally.reset();
    ShowState(QStringLiteral("Not enough memory to count the colours"));
    return;
  }
  const PixelRows24 rows = m_document.CountedPixels();
  const std::int64_t pixels = std::int64_t{rows.width} * rows.height;
  std::vector<ColorHistogram::Entry> entries = m_tally->Entries();
  m_tally.reset();
  m_colors = static_cast<qsizetype>(entries.size());
  m_model->SetEntries(std::move(entries), pixels);
  // Then the objects of every colour, in slices as well (the slices go on).
  m_labeling = std::make_unique<IncrementalObjectLabeling>(m_document.PixelsFromTop(), Connectivity::kEight);
  ShowState(QStringLiteral("%1 colours in %2 pixels; counting objects\u2026").arg(m_colors).arg(pixels));
}

void ColorPanel::LabelSlice() {
  const PixelRows24 rows = m_document.CountedPixels();
  const std::int64_t pixels = std::int64_t{rows.width} * rows.height;
  try {
    if (!m_labeling->Step(m_slicePixels)) {
      ShowState(QStringLiteral("%1 colours in %2 pixels; counting objects\u2026 %3%")
                    .arg(m_colors)
                    .arg(pixels)
                    .arg(static_cast<int>(m_labeling->Progress() * 100)));
      return;
    }
  } catch (const std::bad_alloc&) {
    m_slices.stop();
    m_labeling.reset();
    ShowState(QStringLiteral("%1 colours in %2 pixels; not enough memory to count the objects").arg(m_colors).arg(pixels));
    return;
  }
  m_slices.stop();
  const std::vector<ObjectSummary> summaries = SummarizeObjects(m_labeling->Objects());
  m_labeling.reset();
  std::int64_t objects = 0;
  for (const ObjectSummary& summary : summaries) objects += summary.objects;
  m_model->SetObjectCounts(summaries);
  ShowState(QStringLiteral("%1 colours, %2 objects in %3 pixels").arg(m_colors).arg(objects).arg(pixels));
}

void ColorPanel::ShowState(const QString& text) { m_state->setText(text); }

QString ColorPanel::StateText() const { return m_state->text(); }

QString ColorPanel::ReportLines() const {
  QList<int> rows;
  for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) rows.append(index.row());
  std::sort(rows.begin(), rows.end());
  if (rows.isEmpty())
    for (int row = 0; row < m_model->rowCount(); ++row) rows.append(row);
  // The report's own writer makes the lines, one colour at a time, so they
  // stay in the order shown.
  std::string text;
  for (const int row : rows) {
    ColorHistogram one;
    one.AssignSorted({m_model->EntryAt(row)});
    text += ColorReport::SectionLines(one);
  }
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

void ColorPanel::CopyToClipboard() const { QGuiApplication::clipboard()->setText(ReportLines()); }

}  // namespace spotwise
