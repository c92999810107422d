#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QFont>
#include <QList>
#include <QUrl>
#include <QWidget>

#include "platform/pixel_color.h"
#include "ui/highlight_mark.h"
#include "ui/sliced_mark.h"
#include "ui/pointed_object.h"
#include "ui/view_zoom.h"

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
//
// On the screen the picture may be zoomed and scrolled (ViewScroller holds
// the scroll bars); at actual size and no scroll it is drawn exactly as on
// paper. Every point of the view maps to the image pixel drawn under it.
class CPeltraView : public QWidget {
  Q_OBJECT

 public:
  // The right-click list offers this many paths at most: their ids
  // ID_IMAGE_LIST_FIRST + i then stay below ID_IMAGE_LIST_TITLE and far from
  // every command id.
  static constexpr int kMaxPathsInMenu = 10000;

  CPeltraView(CPeltraDoc& document, DesktopServices& services, InteractionHooks& hooks, QWidget* parent = nullptr);
  ~CPeltraView() override;

  // The boxes and dialogs the view asks through, for the panels beside it.
  InteractionHooks& Hooks() const { return m_hooks; }

  // Carries out a command of the menu, toolbar or accelerator table that the
  // view answers; false for any other id.
  bool OnCmdMsg(int id);
  // A pick from the right-click list: id ID_IMAGE_LIST_FIRST + i selects the
  // i-th listed path as the list stands now. False for ids below the list's
  // range; ids that name no listed path do nothing.
  bool OnCommand(int id);

  void OnDropFiles(const QList<QUrl>& urls);
  void OnLButtonDblClk(const QPoint& point);
  // Counts the colour of an image pixel as a double-click on it does.
  void CountPixel(const QPoint& pixel);
  void OnRButtonUp(const QPoint& point);
  void OnCountSpecificColor();
  void OnCountAllColors();
  void OnUnloadCurrentBitmap();
  void OnUnloadAllBitmaps();
  void OnHelpSeveralBitmaps();
  void OnPreviousImage();
  void OnNextImage();
  void OnFilePrint();
  // Reads the current image again, as after a change of the BMP kinds read:
  // a refused file may now be counted, or a counted one refused.
  void ReloadCurrentImage();

  // --- Zoom and scrolling ---
  const ViewZoom& Zoom() const { return m_zoom; }
  // Zooms, keeping the image point under anchor (view coordinates; the
  // view's centre when not given) where it is.
  void SetZoom(const ViewZoom& zoom, std::optional<QPointF> anchor = std::nullopt);
  void ZoomIn() { SetZoom(m_zoom.ZoomedIn()); }
  void ZoomOut() { SetZoom(m_zoom.ZoomedOut()); }
  void ActualSize() { SetZoom(ViewZoom()); }
  // The zoom that shows the whole image with its caption and hint in the
  // area the view and its scroll bars share.
  void FitToWindow();
  QPoint ScrollOffset() const { return m_offset; }
  // Scrolls to offset, held within the limits.
  void SetScrollOffset(QPoint offset);
  void SetScrollLimits(QSize maximumOffset);
  // What must fit for the view to go without scroll bars: the shown image
  // with its frame lines.
  QSize ImageExtent() const;
  // All there is to scroll to: the shown image, its frame, caption and
  // drop hint.
  QSize ContentExtent() const;
  // The image pixel drawn under a point of the view; it may lie beyond the
  // image's edges.
  QPoint ImagePixelAt(const QPointF& viewPoint) const;

  // --- The counted colour on the image ---
  // With this on, a double-click also marks every pixel of the counted
  // colour until the next count or image.
  void SetHighlightCounted(bool on);
  bool HighlightCounted() const { return m_highlightCounted; }
  // Marks every pixel of a colour (nothing: no mark) until the next count
  // or image.
  void SetHighlightedColor(std::optional<PixelColor> color);
  std::optional<PixelColor> HighlightedColor() const { return m_highlight; }
  // The same for a 16-bit value of an image that holds values (a label
  // image), whose colours only show the values.
  void SetHighlightedValue(std::optional<std::uint16_t> value);
  std::optional<std::uint16_t> HighlightedValue() const { return m_highlightValue; }
  // Marks every pixel whose colour is not listed (nothing: no such mark),
  // on every image until it is taken away; a refused image and one that
  // holds values have no colours to be listed.
  void SetUnlistedMark(std::shared_ptr<const ListedColors> listed);
  bool MarksUnlisted() const { return m_unlisted != nullptr; }
  // True while the unlisted pixels in sight are still being marked (a band
  // of rows at a time, between events).
  bool UnlistedMarkPending() const { return m_unlistedMark->Pending(); }

  // --- The pixel cursor (the keyboard's pointer) ---
  // The image pixel the cursor is on; none until a key places it.
  std::optional<QPoint> PixelCursor() const { return m_cursor; }
  // Moves the cursor by (dx, dy) image pixels, held on the image; the first
  // move places it on the pixel under the pointer, or at the view's
  // top-left corner, instead. The view scrolls to keep it in sight.
  void MovePixelCursor(int dx, int dy);
  // The object of the marked colour under the pointer (outlined while a
  // colour is marked), or the one last double-clicked.
  const PointedObject& Pointed() const { return m_pointed; }

  // Checks whether the document has selected another image since the view
  // last looked; if so, drops what belonged to the old one.
  void NoticeDocument();

  // Opens the right-click list with its top-left corner at a point of the view.
  void ShowImageListAt(const QPoint& point);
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

 signals:
  // The zoom or the shown image's size changed: the scroll bars follow.
  void extentChanged();
  void scrolled(QPoint offset);
  void zoomChanged(const ViewZoom& zoom);
  // What the status bar shows of the pixel under the pointer, empty when the
  // pointer is off the image.
  void pointerPixelChanged(const QString& text);
  // Another image became current.
  void imageChanged();
  // Another colour (or value) is marked, or none.
  void highlightChanged(std::optional<PixelColor> color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void SelectAndRepaint(const std::string& path);
  void PaintZoomedImage(QPainter& painter, const QRegion& region, QPoint offset) const;
  void PaintMark(QPainter& painter, const QRegion& region, MarkedPixels marked) const;
  void PaintPixelCursor(QPainter& painter) const;
  // The cursor's pixel as shown, in shown coordinates.
  QRect ShownPixelRect(const QPoint& pixel) const;
  bool OnImage(const QPoint& pixel) const;
  QString PixelText(const QPoint& pixel) const;
  // Follows the pointer from object to object of the marked colour.
  void PointAt(const QPoint& pixel);
  // The pointed object's outline and status text, once it is found.
  void ShowPointedObject();
  void UpdatePointerPixel();

  CPeltraDoc& m_document;
  DesktopServices& m_services;
  InteractionHooks& m_hooks;
  // Long lists scroll inside the menu instead of spreading over columns.
  std::unique_ptr<QStyle> m_menuStyle;
  ViewZoom m_zoom;
  QPoint m_offset;
  QSize m_maximumOffset;
  bool m_highlightCounted = false;
  std::optional<PixelColor> m_highlight;
  std::optional<std::uint16_t> m_highlightValue;
  std::shared_ptr<const ListedColors> m_unlisted;
  SlicedMark* m_unlistedMark;
  std::optional<QPoint> m_cursor;
  // Where the last zoom was anchored: the view point, the image point under
  // it (in image pixels) and the offset it left.
  struct ZoomAnchor {
    QPointF at;
    QPointF image;
    QPoint offset;
  };
  std::optional<ZoomAnchor> m_zoomAnchor;
  PointedObject m_pointed;
  bool m_countingShown = false;  // the status bar says the objects are being counted
  std::uint64_t m_seenSelection = 0;
  int m_wheelZoom = 0;  // wheel turns towards the next zoom step
};

}  // namespace spotwise
