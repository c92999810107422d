#pragma once

#include <vector>

#include <QImage>
#include <QRect>

#include "image/dib_image.h"
#include "ui/view_zoom.h"

namespace spotwise {

// The image columns that the shown columns [left, left + count) take.
std::vector<int> ImageColumns(const ViewZoom& zoom, int left, int count);

// The shown pixels of part (in shown coordinates, inside the shown image),
// each the nearest image pixel. Costs the part's size, whatever the image's.
QImage ZoomedPart(const CDibImage& image, const ViewZoom& zoom, const QRect& part);

}  // namespace spotwise
