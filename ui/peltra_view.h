#pragma once

#include <memory>
#include <string>

#include <QFont>
#include <QList>
#include <QUrl>
#include <QWidget>

class QMenu;
class QPrinter;
class QStyle;

namespace spotwise {

class CPeltraDoc;
class DesktopServices;
class InteractionHooks;

// The one view on the document: paints it (image at the origin, frame lines,
// caption, drop hint) on the screen and on paper, and turns drops, clicks,
// the right-click list and the commands of the Action and Help menus and the
// toolbar into the document's operations.
class CPeltraView : public QWidget {
  Q_OBJECT

 public:
  // The right-click list offers this many paths at most: their ids
  // ID_IMAGE_LIST_FIRST + i then stay below ID_IMAGE_LIST_TITLE and far from
  // every command id.
  static constexpr int kMaxPathsInMenu = 10000;

  CPeltraView(CPeltraDoc& document, DesktopServices& services, InteractionHooks& hooks, QWidget* parent = nullptr);
  ~CPeltraView() override;

  // Carries out a command of the menu, toolbar or accelerator table that the
  // view answers; false for any other id.
  bool OnCmdMsg(int id);
  // A pick from the right-click list: id ID_IMAGE_LIST_FIRST + i selects the
  // i-th listed path as the list stands now. False for ids below the list's
  // range; ids that name no listed path do nothing.
  bool OnCommand(int id);

  void OnDropFiles(const QList<QUrl>& urls);
  void OnLButtonDblClk(const QPoint& point);
  void OnRButtonUp(const QPoint& point);
  void OnCountSpecificColor();
  void OnCountAllColors();
  void OnUnloadCurrentBitmap();
  void OnUnloadAllBitmaps();
  void OnHelpSeveralBitmaps();
  void OnPreviousImage();
  void OnNextImage();
  void OnFilePrint();

  // Fills a menu with the right-click list: the listed paths in ascending
  // order, then the greyed count item.
  void FillImageListMenu(QMenu& menu) const;
  // Draws one page: the screen's picture at the screen's size. False when
  // the printer cannot be started.
  bool PrintPage(QPrinter& printer) const;

  // The caption's font (fixed, so the picture looks the same everywhere).
  static QFont CaptionFont();
  // The bytes of a dropped file's path. A file URL carries them
  // percent-encoded; decoding them directly keeps a name that is not valid
  // text byte for byte.
  static std::string LocalPathBytes(const QUrl& url);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void SelectAndRepaint(const std::string& path);

  CPeltraDoc& m_document;
  DesktopServices& m_services;
  InteractionHooks& m_hooks;
  // Long lists scroll inside the menu instead of spreading over columns.
  std::unique_ptr<QStyle> m_menuStyle;
};

}  // namespace spotwise
