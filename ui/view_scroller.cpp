/*
 * Places a view beside two scroll bars and keeps their positions and the view's offset equal.
 * Resizing and extentChanged lead to Relayout, which decides which bars show, sizes the view and
 * gives it its scroll limits. Otherwise moves travel by signals in both directions: scrolled sets
 * the bars, and a bar's valueChanged sets the view's offset.
 */
#include "ui/view_scroller.h"

#include <algorithm>
#include <tuple>

#include <QScrollBar>
#include <QStyle>

#include "ui/peltra_view.h"

namespace spotwise {

ViewScroller::ViewScroller(CPeltraView* view, QWidget* parent)
    : QWidget(parent),
      m_view(view),
      m_horizontal(new QScrollBar(Qt::Horizontal, this)),
      m_vertical(new QScrollBar(Qt::Vertical, this)),
      m_corner(new QWidget(this)) {
  view->setParent(this);
  m_horizontal->hide();
  m_vertical->hide();
  m_corner->hide();
  m_corner->setAutoFillBackground(true);
  setFocusProxy(view);
  connect(view, &CPeltraView::extentChanged, this, &ViewScroller::Relayout);
  connect(view, &CPeltraView::scrolled, this, [this](QPoint offset) {
    m_horizontal->setValue(offset.x());
    m_vertical->setValue(offset.y());
  });
  // The other axis is read from the view, not from the other bar, which may still hold its old
  // value while the scrolled handler sets the two in turn.
  connect(m_horizontal, &QScrollBar::valueChanged, this,
          [this](int x) { m_view->SetScrollOffset(QPoint(x, m_view->ScrollOffset().y())); });
  connect(m_vertical, &QScrollBar::valueChanged, this,
          [this](int y) { m_view->SetScrollOffset(QPoint(m_view->ScrollOffset().x(), y)); });
}

void ViewScroller::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void ViewScroller::Relayout() {
  // If placing the view makes it emit extentChanged, the nested call ends here.
  if (m_placing) return;
  m_placing = true;
  const QSize area = size();
  const QSize image = m_view->ImageExtent();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // A bar on one side takes room from the other direction.
  bool horizontal = image.width() > area.width();
  bool vertical = image.height() > area.height();
  // With an area of 500x300, bars of 16 and an image of 600x290, the horizontal bar leaves 284
  // rows, so the vertical one is needed too and 484x284 remains for the view.
  if (horizontal && !vertical) vertical = image.height() > area.height() - bar;
  if (vertical && !horizontal) horizontal = image.width() > area.width() - bar;
  const QSize shown(std::max(0, area.width() - (vertical ? bar : 0)), std::max(0, area.height() - (horizontal ? bar : 0)));

  const QSize content = m_view->ContentExtent();
  const QSize limits(horizontal ? std::max(0, content.width() - shown.width()) : 0,
                     vertical ? std::max(0, content.height() - shown.height()) : 0);
  m_view->setGeometry(0, 0, shown.width(), shown.height());
  for (auto [scrollBar, visible, limit, page] :
       {std::tuple{m_horizontal, horizontal, limits.width(), shown.width()},
        std::tuple{m_vertical, vertical, limits.height(), shown.height()}}) {
    // setRange can clamp the bar's value and emit valueChanged, which would move the view before
    // it has its new limits.
    const QSignalBlocker quiet(scrollBar);
    scrollBar->setRange(0, limit);
    scrollBar->setPageStep(std::max(1, page));
    scrollBar->setSingleStep(20);
    scrollBar->setVisible(visible);
  }
  m_horizontal->setGeometry(0, shown.height(), shown.width(), bar);
  m_vertical->setGeometry(shown.width(), 0, bar, shown.height());
  m_corner->setGeometry(shown.width(), shown.height(), bar, bar);
  m_corner->setVisible(horizontal && vertical);
  m_view->SetScrollLimits(limits);
  {
    const QSignalBlocker quietH(m_horizontal), quietV(m_vertical);
    m_horizontal->setValue(m_view->ScrollOffset().x());
    m_vertical->setValue(m_view->ScrollOffset().y());
  }
  m_placing = false;
}

}  // namespace spotwise
