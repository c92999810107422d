// The view's picture, drawn the same way on the screen and on paper.

#include <algorithm>
#include <climits>

#include "analysis/document/peltra_doc.h"
#include "res/resource.h"

namespace spotwise {
namespace {

// A position below the image; an image may be nearly INT_MAX rows tall.
int Below(std::int32_t height, int offset) {
  return static_cast<int>(std::min<std::int64_t>(std::int64_t{height} + offset, INT_MAX));
}

}  // namespace

std::string CPeltraDoc::Caption() const {
  return "FileName:" + m_currentPath + "  Dimension:" + FormatNumber(m_width) + "x" + FormatNumber(m_height);
}

void CPeltraDoc::DrawImage(DeviceContext& dc) const {
  m_image.Draw(dc, 0, 0, false);
  DrawSurroundings(dc, m_width, m_height);
}

void CPeltraDoc::DrawSurroundings(DeviceContext& dc, std::int32_t shownWidth, std::int32_t shownHeight) const {
  // Frame lines one pixel outside the right and bottom edges. Line drawing
  // leaves out each end point, so (0, shownHeight) stays unset.
  dc.MoveTo(shownWidth, 0);
  dc.LineTo(shownWidth, shownHeight);
  dc.LineTo(0, shownHeight);

  // The caption twice, grey and then black one pixel lower right, so the
  // letters carry a grey edge.
  dc.SetBkMode(BackgroundMode::kTransparent);
  const std::string caption = Caption();
  dc.SetTextColor(MakePixelColor(128, 128, 128));
  dc.TextOut(0, Below(shownHeight, 5), caption);
  dc.SetTextColor(MakePixelColor(0, 0, 0));
  dc.TextOut(1, Below(shownHeight, 6), caption);

  CDibImage hint;
  hint.LoadResourceBitmap(IDB_DROP_HINT);
  hint.Draw(dc, 0, Below(shownHeight, 30), false);
}

}  // namespace spotwise
