#pragma once

#include <QWidget>

class QScrollBar;

namespace spotwise {

class CPeltraView;

// The view with its scroll bars. The bars appear only when the shown image
// with its frame lines is larger than the window, so a picture that fits
// looks exactly as without them; they then reach the caption and the hint
// below the image as well.
class ViewScroller : public QWidget {
  Q_OBJECT

 public:
  ViewScroller(CPeltraView* view, QWidget* parent = nullptr);

  QScrollBar* HorizontalBar() const { return m_horizontal; }
  QScrollBar* VerticalBar() const { return m_vertical; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Places the view and the bars for the view's present extent.
  void Relayout();

  CPeltraView* m_view;
  QScrollBar* m_horizontal;
  QScrollBar* m_vertical;
  QWidget* m_corner;  // the square between two shown bars
  bool m_placing = false;
};

}  // namespace spotwise
