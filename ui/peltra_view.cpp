#include "ui/peltra_view.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QProxyStyle>

#include "analysis/peltra_doc.h"
#include "res/resource.h"
#include "ui/qt_device_context.h"
#include "ui/string_table.h"
#include "ui/interaction_hooks.h"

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
  QString text = QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()));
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

class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

CPeltraView::CPeltraView(CPeltraDoc& document, DesktopServices& services, InteractionHooks& hooks, QWidget* parent)
    : QWidget(parent),
      m_document(document),
      m_services(services),
      m_hooks(hooks),
      m_menuStyle(std::make_unique<ScrollingMenuStyle>()) {
  setAcceptDrops(true);
  // The pictures are drawn on white, and so is the caption: the view is
  // paper-white whatever the desktop's colour scheme.
  QPalette paper = palette();
  paper.setColor(QPalette::Window, Qt::white);
  setPalette(paper);
  setAutoFillBackground(true);
}

CPeltraView::~CPeltraView() = default;

QFont CPeltraView::CaptionFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  // Pixels, not points: the caption keeps its place under the image on
  // every screen, and a printed page scales it with the picture.
  font.setPixelSize(13);
  return font;
}

std::string CPeltraView::LocalPathBytes(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  if (url.host().isEmpty() || url.host() == QStringLiteral("localhost")) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  const QByteArray bytes = QFile::encodeName(url.toLocalFile());  // a share on another host
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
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
    case ID_PREVIOUS_IMAGE: OnPreviousImage(); return true;
    case ID_NEXT_IMAGE: OnNextImage(); return true;
    case ID_FILE_PRINT: OnFilePrint(); return true;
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
  update();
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
  update();
}

void CPeltraView::OnLButtonDblClk(const QPoint& point) {
  const std::int32_t count = m_document.CountColorAt(point.x(), point.y());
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

void CPeltraView::OnRButtonUp(const QPoint& point) {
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
  if (chosen) {
    // The report is written under the full path the dialog chose; no
    // current directory is involved.
    const QByteArray path = QFile::encodeName(*chosen);
    BusyCursor busy;
    m_document.WriteReport(std::string(path.constData(), static_cast<std::size_t>(path.size())));
    // The report leaves its last image current; show that one, or a
    // double-click would count an image other than the one on screen.
    update();
  }
  m_services.SetStatusText(kIdleMessage);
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
  QPainter painter(this);
  QtDeviceContext dc(painter, event->region(), CaptionFont());
  m_document.DrawImage(dc);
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
