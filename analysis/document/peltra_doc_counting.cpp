// Counting the colours of the current image.

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "analysis/counting/color_tally.h"
#include "analysis/document/peltra_doc.h"

namespace spotwise {

CPeltraDoc::ScanArea CPeltraDoc::PixelArea() const {
  // m_width and m_height describe m_image after every selection; taking the
  // smaller of the two anyway means no scan can leave the pixel block, even
  // if a caller loaded m_image directly.
  ScanArea area;
  if (m_image.BitCount() != 24 && !CountsByPalette()) return area;
  area.width = std::max(0, std::min(m_width, m_image.Width()));
  area.height = std::max(0, std::min(m_height, m_image.Height()));
  return area;
}

PixelRows24 CPeltraDoc::PixelRowsOf(const ScanArea& area) const {
  if (m_image.BitCount() != 24) return PixelRows24{};  // a palette image has rows of its own
  const DibLayout& layout = m_image.Layout();
  const std::uint8_t* first = m_image.Bits() + layout.FirstStoredRowOf(area.height) * layout.stride;
  return PixelRows24{first, area.width, area.height, layout.stride};
}

PixelRows24 CPeltraDoc::PixelsFromTop() const {
  PixelRows24 rows = CountedPixels();
  if (HasPixels(rows) && m_image.Layout().bottomUp) {
    // Stored last row first: start at the top row and step back.
    rows.bits += (rows.height - 1) * rows.stride;
    rows.stride = -rows.stride;
  }
  return rows;
}

bool CPeltraDoc::CountsByPalette() const {
  // The image says how it holds its pixels; the error picture is 24-bit.
  // A block that only shows 16-bit values is never counted.
  return !m_refused && m_image.HoldsPaletteIndices() && !m_image.HoldsSampleValues();
}

PaletteRows CPeltraDoc::PaletteRowsOf(const ScanArea& area) const {
  const DibLayout& layout = m_image.Layout();
  const std::uint8_t* first = m_image.Bits() + layout.FirstStoredRowOf(area.height) * layout.stride;
  const auto& table = m_image.Info()->bmiColors;
  return PaletteRows{first, area.width, area.height, layout.stride, static_cast<unsigned>(m_image.BitCount()),
                     std::span<const RgbQuad>(table.data(), static_cast<std::size_t>(NumColorEntries(m_image.BitCount())))};
}

std::int32_t CPeltraDoc::CountColorAt(std::int32_t x, std::int32_t y) const {
  // Nothing lies left of or above the image; the area ends at the right and
  // bottom edges (m_width and m_height at most).
  if (x < 0 || y < 0) return 0;
  if (!m_refused && m_image.HoldsSampleValues()) {
    // By value, over the values the image holds.
    if (x >= std::min(m_width, m_image.Width()) || y >= std::min(m_height, m_image.Height())) return 0;
    const auto values = m_image.SampleValues();
    return static_cast<std::int32_t>(std::count(values.begin(), values.end(), m_image.ValueAt(x, y)));
  }
  const ScanArea area = PixelArea();
  if (x >= area.width || y >= area.height) return 0;

  if (CountsByPalette()) {
    ColorHistogram histogram;
    histogram.AssignSorted(TallyPaletteRows(PaletteRowsOf(area)));
    return histogram.CountOf(m_image.ColorAt(x, y));
  }
  return CountColorInRows(PixelRowsOf(area), m_image.GetPixel(x, y));
}

std::optional<std::int32_t> CPeltraDoc::CountColorOfFileAt(const std::string& path, std::int32_t x, std::int32_t y) {
  // A view spares reading the whole block into fresh memory, and handing
  // that memory back, for one colour's count.
  struct LoadsAsBefore {
    CDibImage& image;
    ~LoadsAsBefore() { image.SetPixelSource(PixelSource::kRead); }
  } const loadsAsBefore{m_image};
  if (m_analyzeFromFileViews) m_image.SetPixelSource(PixelSource::kFileViewWhenLarge);
  SelectImage(path);
  if (m_refused) return std::nullopt;
  m_services.SetStatusText("Spotwise: counting " + m_currentPath + " ...");
  const std::int32_t count = CountColorAt(x, y);
  // A file cut short or rewritten under its view gave the count of no one
  // state of it.
  if (m_image.FileChangedUnderPixels()) {
    RefuseCurrentImage(path, kChangedReason, ReadingSwitch::kNone, OnNoMemory::kShowMessage);
    ++m_selections;
    return std::nullopt;
  }
  return count;
}

void CPeltraDoc::BuildHistogram(ColorHistogram& histogram, DesktopServices& statusWindow, int threads) const {
  statusWindow.SetStatusText("Spotwise: analyzing " + m_currentPath + " ...");
  AddPixelsTo(histogram, threads);
}

void CPeltraDoc::AddPixelsTo(ColorHistogram& histogram, int threads) const {
  const ScanArea area = PixelArea();
  if (area.width == 0 || area.height == 0) return;

  std::vector<ColorHistogram::Entry> entries =
      CountsByPalette() ? TallyPaletteRows(PaletteRowsOf(area), threads)
                        : TallyColorsInRows(PixelRowsOf(area), threads);
  if (histogram.empty()) {
    histogram.AssignSorted(std::move(entries));
  } else {
    ColorHistogram image;
    image.AssignSorted(std::move(entries));
    histogram.Merge(image);
  }
}

std::string CPeltraDoc::FormatNumber(std::int32_t value) {
  // to_chars ignores the locale: no grouping, an ASCII minus sign.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}

}  // namespace spotwise
