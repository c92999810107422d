#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>

#include "ui/lock_keys.h"

class QAction;
class QLabel;
class QMenu;
class QSettings;

namespace spotwise {

class CPeltraDoc;
class CPeltraView;
class DesktopServices;
class InteractionHooks;
class ColorPanel;
class LegendActions;
class ViewScroller;

// The main window: menu, accelerators, the toolbar and the status bar around
// the one view. Every menu item, accelerator and toolbar button carries its
// command id; the view answers its own commands and the application the
// rest (appCommand).
class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  CMainFrame(CPeltraDoc& document, DesktopServices& services, InteractionHooks& hooks, QWidget* parent = nullptr);

  CPeltraView* View() const { return m_view; }
  ViewScroller* Scroller() const { return m_scroller; }
  ColorPanel* Colors() const { return m_colorPanel; }
  // The status bar's zoom and pointer-pixel panes (hidden while empty).
  QLabel* ZoomPane() const { return m_zoomPane; }
  QLabel* PixelPane() const { return m_pixelPane; }
  // The status bar's pane that names the loaded legend (hidden while none).
  QLabel* LegendPane() const { return m_legendPane; }
  LegendActions* Legend() const { return m_legend; }

  // The menu item or accelerator of a command id, null when there is none.
  QAction* FindCommand(int id) const;
  // The toolbar's nine entries in order, separators included.
  QList<QAction*> ToolbarEntries() const;
  // Routes a command: first to the view, then to the application.
  void OnCommand(int id);

  // The File menu's recent files, most recent first (display texts).
  void SetRecentFiles(const std::vector<std::string>& paths);
  // The caption: the document's title, then " - Spotwise".
  void SetDocumentTitle(const QString& title);

  // The message pane of the status bar.
  void SetMessageText(const QString& text);
  QString MessageText() const;
  // Paints the status bar at once, without waiting for the event loop.
  void RepaintStatusBar();
  // The lock-key panes, when the platform tells their state.
  bool HasLockKeyPanes() const { return m_lockKeys.has_value(); }
  QString LockKeyPaneText(int index) const;

  QStatusBar* m_wndStatusBar;
  QToolBar* m_wndToolBar;

 signals:
  // A command that the application answers (new, open, save, about, a
  // recent file).
  void appCommand(int id);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Read Every BMP Kind as Read Every Image Kind leaves it: checked and
  // disabled while every image kind is read, the user's choice otherwise.
  void ShowEveryBmpKindChoice();
  void CreateMenus();
  void CreateAccelerators();
  void CreateToolBar();
  void CreateStatusBar();
  void CreateColorPanel(CPeltraDoc& document, QSettings& settings);
  void CreateLegend(DesktopServices& services, InteractionHooks& hooks, QSettings& settings);
  // The panel, the view, the status bar and the menu follow the legend.
  void ShowLegend();
  QAction* AddCommand(QMenu* menu, const QString& text, int id);
  void WatchMenu(QMenu* menu);
  // While a menu item or button is highlighted the pane shows its prompt;
  // afterwards it reads "Ready" again.
  void ShowPrompt(int id);
  void EndPrompt();
  void UpdateLockKeyPanes();

  CPeltraDoc& m_document;
  CPeltraView* m_view;
  ViewScroller* m_scroller = nullptr;
  ColorPanel* m_colorPanel = nullptr;
  QLabel* m_zoomPane = nullptr;
  QLabel* m_pixelPane = nullptr;
  QLabel* m_legendPane = nullptr;
  LegendActions* m_legend = nullptr;
  QMenu* m_fileMenu = nullptr;
  QAction* m_recentSeparator = nullptr;  // after the recent-file entries
  QList<QAction*> m_recentActions;
  QList<QAction*> m_commands;  // menu items and accelerators, each with its id as data
  QList<QAction*> m_toolbarEntries;
  QLabel* m_messagePane = nullptr;
  bool m_showingPrompt = false;  // the pane shows a highlighted command's prompt
  QLabel* m_lockPanes[3] = {};
  std::optional<LockKeyState> m_lockKeys;
};

}  // namespace spotwise
