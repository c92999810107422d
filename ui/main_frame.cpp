#include "ui/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "image/dib_image.h"
#include "res/resource.h"
#include "ui/app_icon.h"
#include "ui/color_panel.h"
#include "ui/legend_actions.h"
#include "ui/settings_writer.h"
#include "ui/peltra_app.h"
#include "ui/peltra_view.h"
#include "ui/qt_device_context.h"
#include "ui/string_table.h"
#include "ui/view_scroller.h"
#include "ui/path_text.h"

namespace spotwise {

namespace {

const char* const kCommandIdProperty = "spotwiseCommandId";

int CommandIdOf(const QObject* object) {
  if (const auto* action = qobject_cast<const QAction*>(object)) return action->data().isValid() ? action->data().toInt() : 0;
  return object->property(kCommandIdProperty).toInt();
}

bool IsRecentFileId(int id) { return id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 16; }

const CommandPrompt* FindPrompt(int id) {
  for (const CommandPrompt& entry : kCommandPrompts)
    if (entry.id == id) return &entry;
  return nullptr;
}

QString PromptFor(int id) {
  if (IsRecentFileId(id)) return QString::fromUtf8(kRecentFilePrompt);
  const CommandPrompt* entry = FindPrompt(id);
  return entry ? QString::fromUtf8(entry->prompt) : QString();
}

QString TooltipFor(int id) {
  const CommandPrompt* entry = FindPrompt(id);
  return entry ? QString::fromUtf8(entry->tooltip) : QString();
}

// A recent file as the File menu shows it: long paths keep their start and
// their file name around an ellipsis.
QString RecentFileText(int index, const std::string& path) {
  constexpr qsizetype kMaxLength = 60;
  QString text = QStringFromPath(path);
  if (text.size() > kMaxLength) {
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    const QString name = slash >= 0 ? text.mid(slash + 1) : text;
    const qsizetype head = kMaxLength - name.size() - 2;
    text = head > 0 ? text.left(head) + QStringLiteral("\u2026/") + name : QStringLiteral("\u2026/") + name;
  }
  text.replace(QLatin1Char('&'), QStringLiteral("&&"));
  text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return QStringLiteral("&%1 %2").arg(QString::number(index + 1), text);
}

// The seven 16x15 glyphs of the toolbar strip, its silver background made
// transparent so the buttons show the desktop's own face colour.
QList<QPixmap> LoadToolbarGlyphs() {
  constexpr int kGlyphWidth = 16, kGlyphHeight = 15, kGlyphs = 7;
  const QRgb background = qRgb(192, 192, 192);
  QList<QPixmap> glyphs;
  CDibImage strip;
  if (!strip.LoadResourceBitmap(IDR_MAINFRAME) || strip.Width() < kGlyphWidth * kGlyphs ||
      std::abs(strip.Height()) < kGlyphHeight)
    return glyphs;
  for (int i = 0; i < kGlyphs; ++i) {
    QImage glyph = DibToQImage(*strip.Info(), strip.Bits(), QRect(i * kGlyphWidth, 0, kGlyphWidth, kGlyphHeight))
                       .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < glyph.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(glyph.scanLine(y));
      for (int x = 0; x < glyph.width(); ++x)
        if (line[x] == background) line[x] = qRgba(0, 0, 0, 0);
    }
    glyphs.append(QPixmap::fromImage(glyph));
  }
  return glyphs;
}

}  // namespace

CMainFrame::CMainFrame(CPeltraDoc& document, DesktopServices& services, InteractionHooks& hooks, QWidget* parent)
    : QMainWindow(parent), m_wndStatusBar(nullptr), m_wndToolBar(nullptr), m_document(document),
      m_view(new CPeltraView(document, services, hooks, this)) {
  setWindowIcon(AppIcon());
  m_scroller = new ViewScroller(m_view, this);
  setCentralWidget(m_scroller);
  m_view->setFocus();
  // The frame offers no menu of its own on a right-click (Qt's would list
  // the toolbar); the view's right-click list is the program's one menu.
  setContextMenuPolicy(Qt::NoContextMenu);
  CreateMenus();
  CreateAccelerators();
  CreateToolBar();
  CreateStatusBar();
  SetDocumentTitle(QString::fromUtf8(kUntitled));

  const std::unique_ptr<QSettings> settings = CPeltraApp::OpenSettings();
  const bool highlight = settings->value(QString::fromUtf8(kHighlightCountedSetting), false).toBool();
  FindCommand(ID_VIEW_HIGHLIGHT_COUNTED)->setChecked(highlight);
  m_view->SetHighlightCounted(highlight);
  const bool everyKind = settings->value(QString::fromUtf8(kReadEveryBmpKindSetting), false).toBool();
  FindCommand(ID_READ_EVERY_BMP_KIND)->setChecked(everyKind);
  m_document.SetReadEveryBmpKind(everyKind);
  const bool everyImage = settings->value(QString::fromUtf8(kReadEveryImageKindSetting), false).toBool();
  FindCommand(ID_READ_EVERY_IMAGE_KIND)->setChecked(everyImage);
  m_document.SetReadEveryImageKind(everyImage);
  ShowEveryBmpKindChoice();
  CreateColorPanel(document, *settings);
  CreateLegend(services, hooks, *settings);
}

void CMainFrame::CreateLegend(DesktopServices& services, InteractionHooks& hooks, QSettings& settings) {
  m_legend = new LegendActions(m_document, services, hooks, this);
  FindCommand(ID_VIEW_HIGHLIGHT_UNLISTED)->setChecked(settings.value(QString::fromUtf8(kHighlightUnlistedSetting), false).toBool());
  connect(m_legend, &LegendActions::legendChanged, this, [this] {
    m_colorPanel->SetLegend(m_legend->Legend());
    ShowLegend();
  });
  ShowLegend();
  m_legend->RestoreLegend();
}

void CMainFrame::ShowLegend() {
  const bool loaded = m_legend->Legend() != nullptr;
  const QString text = m_legend->PaneText();
  m_legendPane->setText(m_legendPane->fontMetrics().elidedText(text, Qt::ElideMiddle, m_legendPane->maximumWidth() - 8));
  m_legendPane->setToolTip(text);
  m_legendPane->setVisible(loaded);
  FindCommand(ID_CLEAR_LEGEND)->setEnabled(loaded);
  // The mark keeps its check while no legend is loaded, to mark again with
  // the next one.
  QAction* unlisted = FindCommand(ID_VIEW_HIGHLIGHT_UNLISTED);
  unlisted->setEnabled(loaded);
  m_view->SetUnlistedMark(unlisted->isChecked() ? m_legend->Colors() : nullptr);
}

void CMainFrame::CreateColorPanel(CPeltraDoc& document, QSettings& settings) {
  m_colorPanel = new ColorPanel(document, *m_view, this);
  const auto area = static_cast<Qt::DockWidgetArea>(
      settings.value(QString::fromUtf8(kColorPanelAreaSetting), static_cast<int>(Qt::RightDockWidgetArea)).toInt());
  addDockWidget(m_colorPanel->isAreaAllowed(area) ? area : Qt::RightDockWidgetArea, m_colorPanel);
  const bool shown = settings.value(QString::fromUtf8(kColorPanelSetting), false).toBool();
  m_colorPanel->setVisible(shown);
  FindCommand(ID_VIEW_COLOR_PANEL)->setChecked(shown);
  connect(m_colorPanel, &ColorPanel::closedByUser, this, [this] {
    FindCommand(ID_VIEW_COLOR_PANEL)->setChecked(false);
    CPeltraApp::OpenSettings()->setValue(QString::fromUtf8(kColorPanelSetting), false);
  });
  connect(m_colorPanel, &QDockWidget::dockLocationChanged, this, [](Qt::DockWidgetArea where) {
    if (where != Qt::NoDockWidgetArea)
      CPeltraApp::OpenSettings()->setValue(QString::fromUtf8(kColorPanelAreaSetting), static_cast<int>(where));
  });
}

QAction* CMainFrame::AddCommand(QMenu* menu, const QString& text, int id) {
  auto* action = new QAction(text, this);
  action->setData(id);
  if (menu) menu->addAction(action);
  connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  m_commands.append(action);
  return action;
}

void CMainFrame::CreateMenus() {
  m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
  AddCommand(m_fileMenu, QStringLiteral("&Open..."), ID_FILE_OPEN)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  AddCommand(m_fileMenu, QStringLiteral("Export &Table..."), ID_FILE_EXPORT_TABLE);
  m_fileMenu->addSeparator();
  m_recentSeparator = m_fileMenu->addSeparator();
  AddCommand(m_fileMenu, QStringLiteral("E&xit"), ID_APP_EXIT);
  SetRecentFiles({});
  WatchMenu(m_fileMenu);

  QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
  QAction* toolbarItem = AddCommand(viewMenu, QStringLiteral("&Toolbar"), ID_VIEW_TOOLBAR);
  QAction* statusBarItem = AddCommand(viewMenu, QStringLiteral("&Status Bar"), ID_VIEW_STATUS_BAR);
  toolbarItem->setCheckable(true);
  statusBarItem->setCheckable(true);
  // The check marks follow the bars, however they were hidden or shown.
  connect(viewMenu, &QMenu::aboutToShow, this, [this, toolbarItem, statusBarItem] {
    toolbarItem->setChecked(!m_wndToolBar->isHidden());
    statusBarItem->setChecked(!m_wndStatusBar->isHidden());
  });
  viewMenu->addSeparator();
  AddCommand(viewMenu, QStringLiteral("Zoom &In"), ID_VIEW_ZOOM_IN)
      ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  AddCommand(viewMenu, QStringLiteral("Zoom &Out"), ID_VIEW_ZOOM_OUT)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  AddCommand(viewMenu, QStringLiteral("&Actual Size"), ID_VIEW_ACTUAL_SIZE)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  AddCommand(viewMenu, QStringLiteral("&Fit to Window"), ID_VIEW_FIT_TO_WINDOW)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_9));
  viewMenu->addSeparator();
  AddCommand(viewMenu, QStringLiteral("&Highlight Counted Colour"), ID_VIEW_HIGHLIGHT_COUNTED)->setCheckable(true);
  AddCommand(viewMenu, QStringLiteral("Highlight &Unlisted Colours"), ID_VIEW_HIGHLIGHT_UNLISTED)->setCheckable(true);
  AddCommand(viewMenu, QStringLiteral("&Colours"), ID_VIEW_COLOR_PANEL)->setCheckable(true);
  WatchMenu(viewMenu);

  QMenu* actionMenu = menuBar()->addMenu(QStringLiteral("&Action"));
  AddCommand(actionMenu, QStringLiteral("Count &Specific Color"), ID_COUNT_SPECIFIC_COLOR);
  AddCommand(actionMenu, QStringLiteral("Count &All Colors"), ID_COUNT_ALL_COLORS);
  actionMenu->addSeparator();
  AddCommand(actionMenu, QStringLiteral("Read Every BMP &Kind"), ID_READ_EVERY_BMP_KIND)->setCheckable(true);
  AddCommand(actionMenu, QStringLiteral("Read Every &Image Kind"), ID_READ_EVERY_IMAGE_KIND)->setCheckable(true);
  actionMenu->addSeparator();
  AddCommand(actionMenu, QStringLiteral("Load &Legend..."), ID_LOAD_LEGEND);
  AddCommand(actionMenu, QStringLiteral("Clea&r Legend"), ID_CLEAR_LEGEND);
  actionMenu->addSeparator();
  AddCommand(actionMenu, QStringLiteral("Unload &Current Bitmap"), ID_UNLOAD_CURRENT_BITMAP);
  AddCommand(actionMenu, QStringLiteral("&Unload All Bitmaps"), ID_UNLOAD_ALL_BITMAPS);
  WatchMenu(actionMenu);

  QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
  QMenu* instantHelp = helpMenu->addMenu(QStringLiteral("&Instant Help Box"));
  AddCommand(instantHelp, QStringLiteral("How to Count Bubbles in &Several Bitmaps"), ID_HELP_SEVERAL_BITMAPS);
  AddCommand(helpMenu, QStringLiteral("&Keys"), ID_HELP_KEYS);
  AddCommand(helpMenu, QStringLiteral("&About Peltra..."), ID_APP_ABOUT);
  WatchMenu(helpMenu);
  WatchMenu(instantHelp);
}

void CMainFrame::CreateAccelerators() {
  // Keys without a menu item. Ctrl+O sits on File > Open. The edit keys
  // (Ctrl+Z, X, C, V and their older twins) and F6 / Shift+F6 are bound to
  // commands nothing answers, so they are left unbound.
  const struct {
    QKeySequence keys;
    int id;
  } accelerators[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_N), ID_FILE_NEW},
      {QKeySequence(Qt::CTRL | Qt::Key_S), ID_FILE_SAVE},
      {QKeySequence(Qt::CTRL | Qt::Key_P), ID_FILE_PRINT},
      {QKeySequence(Qt::ALT | Qt::Key_Left), ID_PREVIOUS_IMAGE},
      {QKeySequence(Qt::ALT | Qt::Key_Right), ID_NEXT_IMAGE},
  };
  for (const auto& accelerator : accelerators) {
    QAction* action = AddCommand(nullptr, QString(), accelerator.id);
    action->setShortcut(accelerator.keys);
    addAction(action);
  }
}

void CMainFrame::CreateToolBar() {
  m_wndToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
  m_wndToolBar->setObjectName(QStringLiteral("toolbar"));
  m_wndToolBar->setIconSize(QSize(16, 15));
  m_wndToolBar->setMovable(true);
  m_wndToolBar->setFloatable(true);
  m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
  addToolBar(Qt::TopToolBarArea, m_wndToolBar);

  const QList<QPixmap> glyphs = LoadToolbarGlyphs();
  const struct {
    int id;  // 0: a separator
    int glyph;
    const char* name;
  } entries[] = {
      {ID_COUNT_SPECIFIC_COLOR, 0, "Count Specific Color"},
      {ID_TB_COUNT_ALL_COLORS, 1, "Count All Colors"},
      {ID_TB_UNLOAD_CURRENT, 2, "Unload Current Bitmap"},
      {ID_TB_UNLOAD_ALL, 3, "Unload All Bitmaps"},
      {0, -1, nullptr},
      {ID_PREVIOUS_IMAGE, 4, "Previous Image"},
      {ID_NEXT_IMAGE, 5, "Next Image"},
      {0, -1, nullptr},
      {ID_APP_ABOUT, 6, "About"},
  };
  for (const auto& entry : entries) {
    if (!entry.id) {
      m_toolbarEntries.append(m_wndToolBar->addSeparator());
      continue;
    }
    auto* action = new QAction(QString::fromUtf8(entry.name), this);
    action->setData(entry.id);
    if (entry.glyph < glyphs.size()) action->setIcon(QIcon(glyphs[entry.glyph]));
    action->setToolTip(TooltipFor(entry.id));
    const int id = entry.id;
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_wndToolBar->addAction(action);
    m_toolbarEntries.append(action);
    // The button tells the status bar when the pointer is over it, and keeps
    // quiet about tooltips it has none of.
    QWidget* button = m_wndToolBar->widgetForAction(action);
    button->setProperty(kCommandIdProperty, id);
    button->installEventFilter(this);
  }
}

void CMainFrame::CreateStatusBar() {
  m_wndStatusBar = statusBar();
  m_messagePane = new QLabel(QString::fromUtf8(kIdleMessage), m_wndStatusBar);
  m_messagePane->setTextFormat(Qt::PlainText);
  // A long path in the pane must not widen the window.
  m_messagePane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_wndStatusBar->addWidget(m_messagePane, 1);

  // The zoom (when it is not 100%) and the pixel under the pointer (while
  // it is over the image); hidden otherwise, so the bar looks as it always
  // did until the view is zoomed or pointed at.
  m_zoomPane = new QLabel(m_wndStatusBar);
  m_pixelPane = new QLabel(m_wndStatusBar);
  m_legendPane = new QLabel(m_wndStatusBar);
  // A long path is cut in the middle rather than widen the window; the
  // tooltip tells it whole.
  m_legendPane->setMaximumWidth(m_legendPane->fontMetrics().averageCharWidth() * 40);
  for (QLabel* pane : {m_legendPane, m_pixelPane, m_zoomPane}) {
    pane->setTextFormat(Qt::PlainText);
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    m_wndStatusBar->addPermanentWidget(pane);
    pane->hide();
  }
  // The bar keeps its height when a framed pane shows: were it to grow by a
  // row as the zoom pane appears, Fit to Window's picture would no longer fit.
  m_zoomPane->setText(QStringLiteral("100%"));
  m_messagePane->setMinimumHeight(m_zoomPane->sizeHint().height());
  m_zoomPane->clear();
  m_pixelPane->setMinimumWidth(m_pixelPane->fontMetrics().horizontalAdvance(QStringLiteral("(00000, 00000)  R:255 G:255 B:255")) + 14);
  connect(m_view, &CPeltraView::zoomChanged, this, [this](const ViewZoom& zoom) {
    m_zoomPane->setText(QString::fromStdString(zoom.PercentText()));
    m_zoomPane->setVisible(!zoom.IsActualSize());
  });
  connect(m_view, &CPeltraView::pointerPixelChanged, this, [this](const QString& text) {
    m_pixelPane->setText(text);
    m_pixelPane->setVisible(!text.isEmpty());
  });

  m_lockKeys = QueryLockKeys();
  if (!m_lockKeys) return;
  const char* const names[] = {kCapsIndicator, kNumIndicator, kScrollIndicator};
  for (int i = 0; i < 3; ++i) {
    auto* pane = new QLabel(m_wndStatusBar);
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    pane->setFixedWidth(pane->fontMetrics().horizontalAdvance(QString::fromUtf8(names[i])) + 14);
    m_wndStatusBar->addPermanentWidget(pane);
    m_lockPanes[i] = pane;
  }
  // The lock keys change with key presses here, or anywhere while another
  // window was active.
  qApp->installEventFilter(this);
  UpdateLockKeyPanes();
}

void CMainFrame::UpdateLockKeyPanes() {
  if (!m_lockKeys) return;
  if (const std::optional<LockKeyState> state = QueryLockKeys()) m_lockKeys = state;
  const bool on[] = {m_lockKeys->caps, m_lockKeys->num, m_lockKeys->scroll};
  const char* const names[] = {kCapsIndicator, kNumIndicator, kScrollIndicator};
  for (int i = 0; i < 3; ++i) m_lockPanes[i]->setText(on[i] ? QString::fromUtf8(names[i]) : QString());
}

QString CMainFrame::LockKeyPaneText(int index) const {
  return index >= 0 && index < 3 && m_lockPanes[index] ? m_lockPanes[index]->text() : QString();
}

void CMainFrame::WatchMenu(QMenu* menu) {
  connect(menu, &QMenu::hovered, this, [this](QAction* action) { ShowPrompt(CommandIdOf(action)); });
  // Back to "Ready" once the last open menu has closed (a sub-menu closing
  // leaves its parent open).
  connect(menu, &QMenu::aboutToHide, this, [this] {
    QTimer::singleShot(0, this, [this] {
      if (!QApplication::activePopupWidget()) EndPrompt();
    });
  });
}

void CMainFrame::ShowPrompt(int id) {
  m_showingPrompt = true;
  m_messagePane->setText(PromptFor(id));
}

void CMainFrame::EndPrompt() {
  // Only a prompt gives way to "Ready": a text set since (the progress of a
  // report that a button started) stays until it is replaced.
  if (!m_showingPrompt) return;
  m_showingPrompt = false;
  m_messagePane->setText(QString::fromUtf8(kIdleMessage));
}

void CMainFrame::SetMessageText(const QString& text) {
  m_showingPrompt = false;
  m_messagePane->setText(text);
}

QString CMainFrame::MessageText() const { return m_messagePane->text(); }

void CMainFrame::RepaintStatusBar() {
  if (m_wndStatusBar->isVisible()) m_wndStatusBar->repaint();
}

QAction* CMainFrame::FindCommand(int id) const {
  for (QAction* action : m_commands)
    if (action->data().toInt() == id) return action;
  for (QAction* action : m_recentActions)
    if (action->data().toInt() == id) return action;
  return nullptr;
}

QList<QAction*> CMainFrame::ToolbarEntries() const { return m_toolbarEntries; }

void CMainFrame::OnCommand(int id) {
  switch (id) {
    case ID_VIEW_TOOLBAR:
      m_wndToolBar->setVisible(m_wndToolBar->isHidden());
      return;
    case ID_VIEW_STATUS_BAR:
      m_wndStatusBar->setVisible(m_wndStatusBar->isHidden());
      return;
    case ID_APP_EXIT:
      close();
      return;
    case ID_VIEW_COLOR_PANEL: {
      const bool shown = FindCommand(id)->isChecked();
      m_colorPanel->setVisible(shown);
      CPeltraApp::OpenSettings()->setValue(QString::fromUtf8(kColorPanelSetting), shown);
      return;
    }
    case ID_READ_EVERY_BMP_KIND: {
      // The image on screen follows at once: the user who has just read
      // "Read Every BMP Kind reads it" expects to see the file counted.
      const bool on = FindCommand(id)->isChecked();
      m_document.SetReadEveryBmpKind(on);
      CPeltraApp::OpenSettings()->setValue(QString::fromUtf8(kReadEveryBmpKindSetting), on);
      m_view->ReloadCurrentImage();
      return;
    }
    case ID_READ_EVERY_IMAGE_KIND: {
      // As above; every BMP kind is read with it, so its own item shows
      // checked meanwhile and keeps the user's choice for later.
      const bool on = FindCommand(id)->isChecked();
      m_document.SetReadEveryImageKind(on);
      CPeltraApp::OpenSettings()->setValue(QString::fromUtf8(kReadEveryImageKindSetting), on);
      ShowEveryBmpKindChoice();
      m_view->ReloadCurrentImage();
      return;
    }
    case ID_LOAD_LEGEND:
      m_legend->LoadLegend();
      return;
    case ID_CLEAR_LEGEND:
      m_legend->ClearLegend();
      return;
    case ID_FILE_EXPORT_TABLE:
      m_legend->ExportTable();
      return;
    case ID_VIEW_HIGHLIGHT_UNLISTED: {
      const bool on = FindCommand(id)->isChecked();
      SettingsWriter::Instance().SetValue(QString::fromUtf8(kHighlightUnlistedSetting), on);
      ShowLegend();
      return;
    }
    case ID_VIEW_HIGHLIGHT_COUNTED: {
      const bool on = FindCommand(id)->isChecked();
      m_view->SetHighlightCounted(on);
      CPeltraApp::OpenSettings()->setValue(QString::fromUtf8(kHighlightCountedSetting), on);
      return;
    }
    default:
      break;
  }
  if (m_view->OnCmdMsg(id)) return;
  emit appCommand(id);
}

void CMainFrame::ShowEveryBmpKindChoice() {
  // Every image kind includes every BMP kind: the BMP item cannot be
  // unchecked while it is on, and shows the user's own choice again after.
  QAction* bmp = FindCommand(ID_READ_EVERY_BMP_KIND);
  const bool everyImage = m_document.ReadsEveryImageKind();
  const bool ownChoice = CPeltraApp::OpenSettings()->value(QString::fromUtf8(kReadEveryBmpKindSetting), false).toBool();
  bmp->setChecked(everyImage || ownChoice);
  bmp->setEnabled(!everyImage);
  m_document.SetReadEveryBmpKind(ownChoice);
}

void CMainFrame::SetRecentFiles(const std::vector<std::string>& paths) {
  for (QAction* action : m_recentActions) {
    m_fileMenu->removeAction(action);
    action->deleteLater();
  }
  m_recentActions.clear();
  if (paths.empty()) {
    auto* placeholder = new QAction(QStringLiteral("Recent File"), this);
    placeholder->setData(ID_FILE_MRU_FILE1);
    placeholder->setEnabled(false);
    m_recentActions.append(placeholder);
  }
  for (std::size_t i = 0; i < paths.size() && i < static_cast<std::size_t>(kMaxRecentFiles); ++i) {
    const int id = ID_FILE_MRU_FILE1 + static_cast<int>(i);
    auto* action = new QAction(RecentFileText(static_cast<int>(i), paths[i]), this);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_recentActions.append(action);
  }
  m_fileMenu->insertActions(m_recentSeparator, m_recentActions);
}

void CMainFrame::SetDocumentTitle(const QString& title) {
  setWindowTitle(title + QStringLiteral(" - ") + QString::fromUtf8(kAppTitle));
}

bool CMainFrame::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::StatusTip:
      // The message pane is driven by the prompts above, not by Qt's
      // status tips, so an item without a prompt leaves the pane empty.
      return true;
    case QEvent::WindowActivate:
      UpdateLockKeyPanes();
      break;
    default:
      break;
  }
  return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock: UpdateLockKeyPanes(); break;
        default: break;
      }
      break;
    case QEvent::Enter:
      if (watched->property(kCommandIdProperty).isValid()) ShowPrompt(CommandIdOf(watched));
      break;
    case QEvent::Leave:
      if (watched->property(kCommandIdProperty).isValid()) EndPrompt();
      break;
    case QEvent::ToolTip:
      if (watched->property(kCommandIdProperty).isValid() && TooltipFor(CommandIdOf(watched)).isEmpty()) return true;
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace spotwise
