#include "ui/peltra_view.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QProxyStyle>
#include <QTimer>
#include <QWheelEvent>

#include "analysis/document/peltra_doc.h"
#include "platform/dib_pixels.h"
#include "platform/file_system.h"
#include "res/resource.h"
#include "ui/background_report.h"
#include "ui/qt_device_context.h"
#include "ui/string_table.h"
#include "ui/interaction_hooks.h"
#include "ui/highlight_mark.h"
#include "ui/path_text.h"
#include "ui/zoomed_picture.h"

namespace spotwise {

namespace {

// Qt menus grow extra columns when they are taller than the screen; a
// scrolling list is easier to read for long lists of paths.
class ScrollingMenuStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_Menu_Scrollable) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// A path as a menu item shows it: decoded for display only (picks go by
// position, so the bytes are never encoded back), with '&' kept literal and
// a tab, which would start the shortcut column, shown as a blank.
QString MenuText(const std::string& path) {
  QString text = QStringFromCoreText(path);
  text.replace(QLatin1Char('&'), QStringLiteral("&&"));
  text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return text;
}

QPoint PixelAt(const QPointF& position) {
  // With a fractional device scale a point can fall between pixels; the
  // pixel under it is the one it lies in.
  return QPoint(static_cast<int>(std::floor(position.x())), static_cast<int>(std::floor(position.y())));
}

// A number of paths as the menu writes it, held at the largest count the
// formatter takes.
QString CountText(std::size_t count) {
  const auto shown = static_cast<std::int32_t>(std::min<std::size_t>(count, static_cast<std::size_t>(INT32_MAX)));
  return QString::fromStdString(CPeltraDoc::FormatNumber(shown));
}

int ClampToInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

// The drop hint's size, for the extent of what can be scrolled to.
QSize HintSize() {
  static const QSize size = [] {
    CDibImage hint;
    hint.LoadResourceBitmap(IDB_DROP_HINT);
    return QSize(hint.Width(), hint.Height());
  }();
  return size;
}
constexpr int kHintTop = 30;  // rows between the image's bottom edge and the hint

}  // namespace

CPeltraView::CPeltraView(CPeltraDoc& document, DesktopServices& services, InteractionHooks& hooks, QWidget* parent)
    : QWidget(parent),
      m_document(document),
      m_services(services),
      m_hooks(hooks),
      m_menuStyle(std::make_unique<ScrollingMenuStyle>()),
      m_pointed(document) {
  connect(&m_pointed, &PointedObject::changed, this, &CPeltraView::ShowPointedObject);
  setAcceptDrops(true);
  // The pictures are drawn on white, and so is the caption: the view is
  // paper-white whatever the desktop's colour scheme.
  QPalette paper = palette();
  paper.setColor(QPalette::Window, Qt::white);
  setPalette(paper);
  setAutoFillBackground(true);
  // The pixel under the pointer is shown while it moves; keys reach the
  // view for scrolling and the image list.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  m_seenSelection = m_document.SelectionCount();
  m_unlistedMark = new SlicedMark(
      [this]() -> std::optional<SlicedMark::Target> {
        if (!m_unlisted || m_document.SelectionCount() != m_seenSelection || m_document.CurrentImageRefused()) return std::nullopt;
        // Only what counting reads can be marked.
        return SlicedMark::Target{&m_document.m_image, m_document.m_width, m_document.m_height,
                                  MarkedPixels::Unlisted(m_unlisted), m_zoom, m_seenSelection, rect().translated(m_offset)};
      },
      this);
  connect(m_unlistedMark, &SlicedMark::bandMade, this, [this](const QRect& band) { update(band.translated(-m_offset)); });
}

CPeltraView::~CPeltraView() = default;

QFont CPeltraView::CaptionFont() {
  // DejaVu Sans where it is installed; Windows has Segoe UI, and any system
  // its sans-serif face.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Segoe UI"), QStringLiteral("Arial")});
  font.setStyleHint(QFont::SansSerif);
  // Pixels, not points: the caption keeps its place under the image on
  // every screen, and a printed page scales it with the picture.
  font.setPixelSize(13);
  return font;
}

std::string CPeltraView::LocalPathBytes(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // Where the URL's path is no file's path (a drive, a share), toLocalFile
  // makes one.
  if (!os::FileUrlPathIsFilePath()) return PathFromQString(url.toLocalFile());
  if (url.host().isEmpty() || url.host() == QStringLiteral("localhost")) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  return PathFromQString(url.toLocalFile());  // a share on another host
}

bool CPeltraView::OnCmdMsg(int id) {
  switch (id) {
    case ID_COUNT_SPECIFIC_COLOR: OnCountSpecificColor(); return true;
    case ID_COUNT_ALL_COLORS:
    case ID_TB_COUNT_ALL_COLORS: OnCountAllColors(); return true;
    case ID_UNLOAD_CURRENT_BITMAP:
    case ID_TB_UNLOAD_CURRENT: OnUnloadCurrentBitmap(); return true;
    case ID_UNLOAD_ALL_BITMAPS:
    case ID_TB_UNLOAD_ALL: OnUnloadAllBitmaps(); return true;
    case ID_HELP_SEVERAL_BITMAPS: OnHelpSeveralBitmaps(); return true;
    case ID_HELP_KEYS: m_services.ShowMessage(kHelpKeysText); return true;
    case ID_PREVIOUS_IMAGE: OnPreviousImage(); return true;
    case ID_NEXT_IMAGE: OnNextImage(); return true;
    case ID_FILE_PRINT: OnFilePrint(); return true;
    case ID_VIEW_ZOOM_IN: ZoomIn(); return true;
    case ID_VIEW_ZOOM_OUT: ZoomOut(); return true;
    case ID_VIEW_ACTUAL_SIZE: ActualSize(); return true;
    case ID_VIEW_FIT_TO_WINDOW: FitToWindow(); return true;
    default: return false;
  }
}

bool CPeltraView::OnCommand(int id) {
  if (id < ID_IMAGE_LIST_FIRST) return false;
  // The count item and anything past it are not picks.
  if (id >= ID_IMAGE_LIST_TITLE) return true;
  const auto index = static_cast<std::size_t>(id - ID_IMAGE_LIST_FIRST);
  const ImageFileSet& files = m_document.m_imageFiles;
  if (index >= files.size()) return true;
  SelectAndRepaint(*std::next(files.begin(), static_cast<std::ptrdiff_t>(index)));
  return true;
}

void CPeltraView::SelectAndRepaint(const std::string& path) {
  m_document.SelectImage(path);
  NoticeDocument();
  update();
}

void CPeltraView::ReloadCurrentImage() {
  if (m_document.m_currentPath.empty()) return;  // nothing shown yet
  SelectAndRepaint(m_document.m_currentPath);
}

void CPeltraView::NoticeDocument() {
  if (m_document.SelectionCount() == m_seenSelection) return;
  m_seenSelection = m_document.SelectionCount();
  // A new image starts at its top-left corner, unmarked, at the same zoom.
  m_highlight.reset();
  m_highlightValue.reset();
  m_cursor.reset();
  m_pointed.Clear();
  m_offset = QPoint();
  emit extentChanged();
  emit scrolled(m_offset);
  emit imageChanged();
  update();
}

// --- Zoom and scrolling ---

QSize CPeltraView::ImageExtent() const {
  return QSize(ClampToInt(m_zoom.ShownLength(m_document.m_width) + 1), ClampToInt(m_zoom.ShownLength(m_document.m_height) + 1));
}

QSize CPeltraView::ContentExtent() const {
  const QSize image = ImageExtent();
  const QSize hint = HintSize();
  return QSize(std::max(image.width(), hint.width()), ClampToInt(std::int64_t{image.height()} - 1 + kHintTop + hint.height()));
}

QPoint CPeltraView::ImagePixelAt(const QPointF& viewPoint) const {
  const QPoint point = PixelAt(viewPoint) + m_offset;
  // Left of or above the picture there is no image pixel.
  const auto map = [this](int shown) { return shown < 0 ? -1 : ClampToInt(m_zoom.ImageCoordinate(shown)); };
  return QPoint(map(point.x()), map(point.y()));
}

void CPeltraView::SetZoom(const ViewZoom& zoom, std::optional<QPointF> anchor) {
  // Each side of the shown image must stay within what the scroll bars and
  // the mapping can hold.
  const std::int64_t longest = std::max<std::int64_t>(m_document.m_width, m_document.m_height);
  if (zoom.ShownLength(longest) > ViewZoom::kMaxShownLength && m_zoom < zoom) return;
  const QPointF at = anchor.value_or(QPointF(width() / 2.0, height() / 2.0));
  // The image point under the anchor stays there. Zooming again at the same
  // place with nothing scrolled in between keeps the point found first, so
  // the offsets' rounding never adds up: back at a zoom, the picture is
  // exactly where it was.
  QPointF image;
  if (m_zoomAnchor && m_zoomAnchor->at == at && m_zoomAnchor->offset == m_offset)
    image = m_zoomAnchor->image;
  else
    image = (QPointF(m_offset) + at) * (static_cast<double>(m_zoom.Den()) / static_cast<double>(m_zoom.Num()));
  const QPointF shown = image * (static_cast<double>(zoom.Num()) / static_cast<double>(zoom.Den())) - at;
  m_zoom = zoom;
  emit extentChanged();  // the scroll bars take the new extent first
  emit zoomChanged(m_zoom);
  SetScrollOffset(QPoint(ClampToInt(std::llround(shown.x())), ClampToInt(std::llround(shown.y()))));
  m_zoomAnchor = ZoomAnchor{at, image, m_offset};
  UpdatePointerPixel();
  update();
}

void CPeltraView::FitToWindow() {
  // Scroll bars go once the picture fits, so the view may use their room.
  const QSize area = parentWidget() ? parentWidget()->size() : size();
  const QSize hint = HintSize();
  SetZoom(ViewZoom::ToFit(m_document.m_width, m_document.m_height, 1, kHintTop + hint.height(), area.width(), area.height()),
          QPointF());
  SetScrollOffset(QPoint());
}

void CPeltraView::SetScrollLimits(QSize maximumOffset) {
  m_maximumOffset = maximumOffset.expandedTo(QSize(0, 0));
  SetScrollOffset(m_offset);
}

void CPeltraView::SetScrollOffset(QPoint offset) {
  offset.setX(std::clamp(offset.x(), 0, m_maximumOffset.width()));
  offset.setY(std::clamp(offset.y(), 0, m_maximumOffset.height()));
  if (offset == m_offset) return;
  m_offset = offset;
  emit scrolled(m_offset);
  UpdatePointerPixel();
  update();
}

void CPeltraView::UpdatePointerPixel() {
  // The picture moved under a pointer that stayed where it was.
  const QPoint pointer = mapFromGlobal(QCursor::pos());
  if (underMouse() && rect().contains(pointer)) emit pointerPixelChanged(PixelText(ImagePixelAt(pointer)));
}

// --- The counted colour on the image ---

void CPeltraView::SetHighlightCounted(bool on) {
  m_highlightCounted = on;
  if (on) return;
  SetHighlightedColor(std::nullopt);
  SetHighlightedValue(std::nullopt);
}

void CPeltraView::SetHighlightedValue(std::optional<std::uint16_t> value) {
  NoticeDocument();
  if (value == m_highlightValue) return;
  m_highlightValue = value;
  emit highlightChanged(m_highlight);
  update();
}

void CPeltraView::SetUnlistedMark(std::shared_ptr<const ListedColors> listed) {
  if (listed == m_unlisted) return;
  m_unlisted = std::move(listed);
  m_unlistedMark->Start();
  update();
}

void CPeltraView::SetHighlightedColor(std::optional<PixelColor> color) {
  NoticeDocument();
  if (color == m_highlight) return;
  m_highlight = color;
  m_pointed.Leave();
  emit highlightChanged(m_highlight);
  update();
}

QString CPeltraView::PixelText(const QPoint& pixel) const {
  const CDibImage& image = m_document.m_image;
  if (!image.Bits() || pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= m_document.m_width ||
      pixel.y() >= m_document.m_height || pixel.x() >= image.Width() || pixel.y() >= image.Height())
    return QString();
  // A 16-bit grey image tells its stored value, not the grey shown.
  if (image.HoldsSampleValues() && !m_document.CurrentImageRefused()) {
    return QStringLiteral("(%1, %2)  Value:%3").arg(pixel.x()).arg(pixel.y()).arg(image.ValueAt(pixel.x(), pixel.y()));
  }
  DeviceColor color = 0;
  ReadDibRow(*image.Info(), image.Bits(), pixel.y(), pixel.x(), 1, &color);
  return QStringLiteral("(%1, %2)  R:%3 G:%4 B:%5")
      .arg(pixel.x())
      .arg(pixel.y())
      .arg(color & 0xff)
      .arg(color >> 8 & 0xff)
      .arg(color >> 16 & 0xff);
}

// --- Input ---

void CPeltraView::OnDropFiles(const QList<QUrl>& urls) {
  for (const QUrl& url : urls) {
    // The whole path, however long: a path cut short would name another file.
    const std::string path = LocalPathBytes(url);
    if (!path.empty()) m_document.AddImageFile(path);
  }
  // The first of all listed paths becomes current, dropped now or before.
  if (!m_document.m_imageFiles.empty()) m_document.SelectImage(*m_document.m_imageFiles.begin());
  NoticeDocument();
  update();
}

void CPeltraView::OnLButtonDblClk(const QPoint& point) {
  NoticeDocument();
  CountPixel(ImagePixelAt(point));
}

void CPeltraView::CountPixel(const QPoint& pixel) {
  NoticeDocument();
  const std::int32_t count = m_document.CountColorAt(pixel.x(), pixel.y());
  // A count ends the mark of the one before. With the highlight on, the new
  // colour is marked before the box opens, so the user sees what the number
  // counts (a pixel that counts is one of the pixels counting reads).
  const bool mark = m_highlightCounted && count > 0;
  // The greys that show 16-bit values stand for several values each: such
  // an image is marked by value.
  const bool byColour = !m_document.m_image.HoldsSampleValues();
  SetHighlightedColor(mark && byColour ? std::optional<PixelColor>(m_document.m_image.ColorAt(pixel.x(), pixel.y()))
                                       : std::nullopt);
  SetHighlightedValue(mark && !byColour ? std::optional<std::uint16_t>(m_document.m_image.ValueAt(pixel.x(), pixel.y()))
                                        : std::nullopt);
  // The status bar tells how many objects that colour makes and how large
  // the one clicked is (outlined when marked), once they are counted; the
  // box does not wait for them.
  const PixelColor color = m_document.m_image.ColorAt(pixel.x(), pixel.y());
  if (count > 0)
    m_pointed.Point(pixel, color);
  else
    m_pointed.Leave();
  if (mark) repaint();
  // After the view's repaint: the status bar is repainted at once, and
  // would paint the marked view first if it were still due.
  if (count > 0 && m_pointed.Finding()) {
    m_services.SetStatusText(PointedObject::CountingText(color, count).toStdString());
    m_countingShown = true;
  } else if (count > 0) {
    ShowPointedObject();
  }
  m_services.ShowMessage(kCountResultPrefix + CPeltraDoc::FormatNumber(count));
}

void CPeltraView::FillImageListMenu(QMenu& menu) const {
  const ImageFileSet& files = m_document.m_imageFiles;
  int i = 0;
  for (auto it = files.begin(); it != files.end() && i < kMaxPathsInMenu; ++it, ++i) {
    QAction* item = menu.addAction(MenuText(*it));
    item->setData(ID_IMAGE_LIST_FIRST + i);
  }
  if (files.size() > static_cast<std::size_t>(kMaxPathsInMenu)) {
    // Beyond the menu's range the paths stay reachable with Previous and Next.
    menu.addAction(QStringLiteral("\u2026 and %1 more").arg(CountText(files.size() - kMaxPathsInMenu)))->setEnabled(false);
  }
  const QString title = files.empty() ? QString::fromUtf8(kNoFileItem) : QStringLiteral("(%1files)").arg(CountText(files.size()));
  QAction* count = menu.addAction(title);
  count->setEnabled(false);
}

void CPeltraView::OnRButtonUp(const QPoint& point) { ShowImageListAt(point); }

void CPeltraView::ShowImageListAt(const QPoint& point) {
  QMenu popupMenu(this);
  popupMenu.setStyle(m_menuStyle.get());
  FillImageListMenu(popupMenu);
  const QAction* chosen = m_hooks.TrackPopupMenu(popupMenu, mapToGlobal(point));
  if (chosen && chosen->data().isValid()) OnCommand(chosen->data().toInt());
}

// --- Commands ---

void CPeltraView::OnCountSpecificColor() { m_services.ShowMessage(kCountSpecificColorText); }

void CPeltraView::OnCountAllColors() {
  const std::optional<QString> chosen = m_hooks.GetReportPath(window());
  if (!chosen) {
    m_services.SetStatusText(kIdleMessage);
    return;
  }
  // The report is written under the full path the dialog chose; no
  // current directory is involved. It runs in the background, and this
  // returns once it has ended.
  BackgroundReport run(m_document, m_services, m_hooks, window());
  const BackgroundReport::Outcome outcome = run.Run(PathFromQString(*chosen));
  // The report leaves its last image current; show that one, or a
  // double-click would count an image other than the one on screen.
  NoticeDocument();
  update();
  m_services.SetStatusText(outcome == BackgroundReport::Outcome::kCancelled ? kReportCancelledMessage : kIdleMessage);
  if (run.CloseRequested()) window()->close();
}

void CPeltraView::OnUnloadCurrentBitmap() {
  // A copy: the document's own string must not be erased from under the call.
  const std::string current = m_document.m_currentPath;
  m_document.RemoveImageFile(current);
}

void CPeltraView::OnUnloadAllBitmaps() { m_document.RemoveAllImageFiles(); }

void CPeltraView::OnHelpSeveralBitmaps() { m_services.ShowMessage(kHelpSeveralBitmapsText); }

void CPeltraView::OnPreviousImage() {
  const ImageFileSet& files = m_document.m_imageFiles;
  const auto current = files.find(m_document.m_currentPath);
  if (current == files.end() || current == files.begin()) return;  // not listed, or the first: no wrap-around
  SelectAndRepaint(*std::prev(current));
}

void CPeltraView::OnNextImage() {
  const ImageFileSet& files = m_document.m_imageFiles;
  const auto current = files.find(m_document.m_currentPath);
  if (current == files.end()) return;
  const auto next = std::next(current);
  if (next == files.end()) return;  // the last: no wrap-around
  SelectAndRepaint(*next);
}

void CPeltraView::OnFilePrint() {
  QPrinter printer(QPrinter::HighResolution);
  if (!m_hooks.SetUpPrinter(printer, window())) return;
  if (!PrintPage(printer)) m_services.ShowMessage("The page could not be printed: the printer did not start.");
}

bool CPeltraView::PrintPage(QPrinter& printer) const {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // Without this the PDF engine (which also feeds CUPS printers) may store
  // the picture as JPEG, shifting its colours and blurring its edges; the
  // page must carry exactly the pixels that are counted.
  painter.setRenderHint(QPainter::LosslessImageRendering);
  // The composition is laid out in screen pixels; a printer's pixels are far
  // smaller, so the page is scaled to show it at its size on a 96 dpi screen.
  const double scale = printer.resolution() / 96.0;
  painter.scale(scale, scale);
  const QRect page(0, 0, static_cast<int>(std::ceil(printer.width() / scale)),
                   static_cast<int>(std::ceil(printer.height() / scale)));
  QtDeviceContext dc(painter, QRegion(page), CaptionFont());
  m_document.DrawImage(dc);
  return painter.end();
}

// --- Qt events ---

void CPeltraView::paintEvent(QPaintEvent* event) {
  // A selection made elsewhere (File > Open, the report) shows here first;
  // the scroll bars follow once this paint is over.
  const bool current = m_document.SelectionCount() == m_seenSelection;
  if (!current) QTimer::singleShot(0, this, &CPeltraView::NoticeDocument);
  const QPoint offset = current ? m_offset : QPoint();

  QPainter painter(this);
  const QRegion region = event->region();
  // The picture is laid out in shown pixels; the painter follows the scroll.
  painter.translate(-offset);
  QtDeviceContext dc(painter, region.translated(offset), CaptionFont());
  if (m_zoom.IsActualSize()) {
    m_document.DrawImage(dc);
  } else {
    painter.resetTransform();
    PaintZoomedImage(painter, region, offset);
    painter.translate(-offset);
    m_document.DrawSurroundings(dc, ClampToInt(m_zoom.ShownLength(m_document.m_width)),
                                ClampToInt(m_zoom.ShownLength(m_document.m_height)));
  }
  painter.resetTransform();
  // The pixels of no legend colour under the counted colour's mark: a
  // double-click on one of them shows its own colour's mark on top.
  // Made a band at a time: what is not done yet shows when it is.
  if (current && m_unlisted) {
    m_unlistedMark->Start();
    for (const QRect& rect : region) m_unlistedMark->Paint(painter, rect.translated(m_offset), m_offset);
  }
  if (current && m_highlight) PaintMark(painter, region, MarkedPixels::OfColor(*m_highlight));
  if (current && m_highlightValue) PaintMark(painter, region, MarkedPixels::OfValue(*m_highlightValue));
  if (current && m_highlight && m_pointed.HasObject()) m_pointed.PaintOutline(painter, region, m_zoom, m_offset);
  if (current && m_cursor) PaintPixelCursor(painter);
}

QRect CPeltraView::ShownPixelRect(const QPoint& pixel) const {
  const auto [left, right] = m_zoom.ShownSpan(pixel.x());
  const auto [top, bottom] = m_zoom.ShownSpan(pixel.y());
  return QRect(QPoint(ClampToInt(left), ClampToInt(top)), QPoint(ClampToInt(right - 1), ClampToInt(bottom - 1)));
}

void CPeltraView::PaintPixelCursor(QPainter& painter) const {
  // A dark ring right around the pixel and a light one around that: one
  // of the two shows on any colour, and the pixel itself stays visible.
  const QRect pixel = ShownPixelRect(*m_cursor).translated(-m_offset);
  painter.setPen(Qt::NoPen);
  const auto ring = [&painter](const QRect& inner, const QColor& color) {
    const QRect outer = inner.adjusted(-1, -1, 1, 1);
    painter.fillRect(QRect(outer.topLeft(), QSize(outer.width(), 1)), color);
    painter.fillRect(QRect(outer.bottomLeft(), QSize(outer.width(), 1)), color);
    painter.fillRect(QRect(outer.topLeft(), QSize(1, outer.height())), color);
    painter.fillRect(QRect(outer.topRight(), QSize(1, outer.height())), color);
  };
  ring(pixel, Qt::black);
  ring(pixel.adjusted(-1, -1, 1, 1), Qt::white);
}

bool CPeltraView::OnImage(const QPoint& pixel) const {
  const CDibImage& image = m_document.m_image;
  return image.Bits() && pixel.x() >= 0 && pixel.y() >= 0 && pixel.x() < std::min(m_document.m_width, image.Width()) &&
         pixel.y() < std::min(m_document.m_height, image.Height());
}

void CPeltraView::MovePixelCursor(int dx, int dy) {
  NoticeDocument();
  const CDibImage& image = m_document.m_image;
  const int columns = std::min(m_document.m_width, image.Width()), rows = std::min(m_document.m_height, image.Height());
  if (!image.Bits() || columns <= 0 || rows <= 0) return;
  QPoint at;
  if (m_cursor) {
    at = *m_cursor + QPoint(dx, dy);
  } else {
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    const QPoint under = ImagePixelAt(pointer);
    at = underMouse() && rect().contains(pointer) && OnImage(under) ? under : ImagePixelAt(QPointF(0, 0));
  }
  at = QPoint(std::clamp(at.x(), 0, columns - 1), std::clamp(at.y(), 0, rows - 1));
  const QRect before = m_cursor ? ShownPixelRect(*m_cursor) : QRect();
  m_cursor = at;
  PointAt(at);  // the keyboard's pointer
  // Scrolled only as far as needed to show the cursor with its rings.
  const QRect shown = ShownPixelRect(at).adjusted(-2, -2, 2, 2);
  QPoint offset = m_offset;
  if (shown.left() < offset.x()) offset.setX(shown.left());
  if (shown.right() >= offset.x() + width()) offset.setX(shown.right() - width() + 1);
  if (shown.top() < offset.y()) offset.setY(shown.top());
  if (shown.bottom() >= offset.y() + height()) offset.setY(shown.bottom() - height() + 1);
  SetScrollOffset(offset);
  if (!before.isNull()) update(before.adjusted(-2, -2, 2, 2).translated(-m_offset));
  update(shown.translated(-m_offset));
  emit pointerPixelChanged(PixelText(at));
}

void CPeltraView::PaintZoomedImage(QPainter& painter, const QRegion& region, QPoint offset) const {
  const CDibImage& image = m_document.m_image;
  if (!image.Bits() || image.Width() <= 0 || image.Height() <= 0) return;
  const QRect shown(0, 0, ClampToInt(m_zoom.ShownLength(image.Width())), ClampToInt(m_zoom.ShownLength(image.Height())));
  for (const QRect& rect : region) {
    const QRect part = rect.translated(offset) & shown;
    if (!part.isEmpty()) painter.drawImage(part.topLeft() - offset, ZoomedPart(image, m_zoom, part));
  }
}

void CPeltraView::PaintMark(QPainter& painter, const QRegion& region, MarkedPixels marked) const {
  // Only what counting reads can be marked.
  const HighlightMark mark(m_document.m_image, m_document.m_width, m_document.m_height, std::move(marked), m_zoom);
  for (const QRect& rect : region) {
    const QRect part = rect.translated(m_offset) & mark.Shown();
    if (!part.isEmpty()) painter.drawImage(part.topLeft() - m_offset, mark.Paint(part));
  }
}

void CPeltraView::mouseMoveEvent(QMouseEvent* event) {
  NoticeDocument();
  const QPoint pixel = ImagePixelAt(event->position());
  emit pointerPixelChanged(PixelText(pixel));
  PointAt(pixel);
  QWidget::mouseMoveEvent(event);
}

void CPeltraView::PointAt(const QPoint& pixel) {
  // The object found there is shown when the search ends.
  if (m_highlight && m_pointed.Point(pixel, *m_highlight)) update();
}

void CPeltraView::ShowPointedObject() {
  // The status bar first: it is repainted at once, and would paint the
  // view too if the view's repaint were already due.
  const QString objects = m_pointed.StatusText();
  if (!objects.isEmpty()) {
    m_services.SetStatusText(objects.toStdString());
    m_countingShown = false;
  } else if (m_countingShown && !m_pointed.Finding()) {
    // The count was dropped (another image, or the window's report
    // stopped every count): the status bar no longer promises it.
    m_services.SetStatusText(kIdleMessage);
    m_countingShown = false;
  }
  update();
}

void CPeltraView::leaveEvent(QEvent* event) {
  emit pointerPixelChanged(QString());
  if (m_pointed.Leave()) update();
  QWidget::leaveEvent(event);
}

void CPeltraView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  if (event->modifiers() & Qt::ControlModifier) {
    // One step per notch; fine-grained wheels add up to a notch first.
    m_wheelZoom += delta.y();
    while (m_wheelZoom >= 120) m_wheelZoom -= 120, SetZoom(m_zoom.ZoomedIn(), event->position());
    while (m_wheelZoom <= -120) m_wheelZoom += 120, SetZoom(m_zoom.ZoomedOut(), event->position());
    event->accept();
    return;
  }
  if (m_maximumOffset.width() == 0 && m_maximumOffset.height() == 0) {
    event->ignore();
    return;
  }
  // Three lines of 20 pixels a notch, as list views scroll.
  const QPoint step = event->pixelDelta().isNull() ? delta / 2 : event->pixelDelta();
  SetScrollOffset(m_offset - step);
  event->accept();
}

void CPeltraView::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && shift)) {
    // The right-click list from the keyboard: at the pointer when it is over
    // the view, else at the view's top-left corner.
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    ShowImageListAt(rect().contains(pointer) ? pointer : QPoint(0, 0));
    event->accept();
    return;
  }
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers & Qt::ShiftModifier && !(modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier))) {
    // Shift and the arrows move the pixel cursor, by ten with Ctrl as well.
    const int step = modifiers & Qt::ControlModifier ? 10 : 1;
    QPoint by;
    switch (event->key()) {
      case Qt::Key_Left: by = QPoint(-step, 0); break;
      case Qt::Key_Right: by = QPoint(step, 0); break;
      case Qt::Key_Up: by = QPoint(0, -step); break;
      case Qt::Key_Down: by = QPoint(0, step); break;
      default: QWidget::keyPressEvent(event); return;
    }
    MovePixelCursor(by.x(), by.y());
    event->accept();
    return;
  }
  if (modifiers) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter counts the cursor's pixel, exactly as a double-click on it.
    NoticeDocument();
    if (m_cursor) CountPixel(*m_cursor);
    event->accept();
    return;
  }
  constexpr int kLine = 20;
  QPoint target = m_offset;
  switch (event->key()) {
    case Qt::Key_Left: target.rx() -= kLine; break;
    case Qt::Key_Right: target.rx() += kLine; break;
    case Qt::Key_Up: target.ry() -= kLine; break;
    case Qt::Key_Down: target.ry() += kLine; break;
    case Qt::Key_PageUp: target.ry() -= height(); break;
    case Qt::Key_PageDown: target.ry() += height(); break;
    case Qt::Key_Home: target = QPoint(); break;
    case Qt::Key_End: target = QPoint(m_maximumOffset.width(), m_maximumOffset.height()); break;
    default: QWidget::keyPressEvent(event); return;
  }
  SetScrollOffset(target);
  event->accept();
}

namespace {

// Files, folders, anything with a local path is taken; links to the web are not.
bool CarriesLocalFiles(const QMimeData* mime) {
  if (!mime->hasUrls()) return false;
  const QList<QUrl> urls = mime->urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace

void CPeltraView::dragEnterEvent(QDragEnterEvent* event) {
  if (CarriesLocalFiles(event->mimeData())) event->acceptProposedAction();
}

void CPeltraView::dragMoveEvent(QDragMoveEvent* event) {
  if (CarriesLocalFiles(event->mimeData())) event->acceptProposedAction();
}

void CPeltraView::dropEvent(QDropEvent* event) {
  if (!CarriesLocalFiles(event->mimeData())) return;
  event->acceptProposedAction();
  OnDropFiles(event->mimeData()->urls());
}

void CPeltraView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonDblClk(PixelAt(event->position()));
  QWidget::mouseDoubleClickEvent(event);
}

void CPeltraView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) OnRButtonUp(PixelAt(event->position()));
  QWidget::mouseReleaseEvent(event);
}

void CPeltraView::contextMenuEvent(QContextMenuEvent* event) {
  // The right-click list opens on the button's release; the platform's
  // context-menu request is taken and ends here, so no second menu appears.
  event->accept();
}

}  // namespace spotwise
