#include "image/dib_image.h"

#include <algorithm>
#include <cstring>

#include "platform/resource_error.h"

namespace spotwise {

int NumColorEntries(unsigned bitCount) { return ColorTableEntries(bitCount); }

std::int64_t BytesPerLine(std::int64_t width, std::int64_t bitCount) {
  return ((width * bitCount + 31) & ~std::int64_t{31}) / 8;
}

const char* DescribeLoadFailure(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::kNone: return "no error";
    case LoadFailure::kCannotOpen: return "the file cannot be opened";
    case LoadFailure::kShortFileHeader: return "the file is too short for a BMP header";
    case LoadFailure::kNotBmp: return "not a BMP file";
    case LoadFailure::kShortInfoHeader: return "the BMP header is cut short";
    case LoadFailure::kUnsupportedHeader: return "an unsupported BMP header version";
    case LoadFailure::kShortColorTable: return "the colour table is cut short";
    case LoadFailure::kBadPixelOffset: return "the pixel data offset lies beyond the file size";
    case LoadFailure::kUnsupportedLayout: return "an unsupported bit depth, compression or size";
    case LoadFailure::kShortPixelData: return "the pixel data is cut short";
    case LoadFailure::kNoMemory: return "not enough memory for the pixels";
  }
  return "unknown error";
}

CDibImage::CDibImage() { Release(); }

CDibImage::~CDibImage() {
  Release();
  m_palette.DeleteObject();
}

void CDibImage::Release() {
  m_hBitmap.reset();
  m_bits = nullptr;
  m_info = BitmapInfo{};
  m_colorUsage = 0;
  m_numColorEntries = 0;
  m_stride = 0;
}

int CDibImage::Fail(LoadFailure failure) {
  m_lastFailure = failure;
  return 0;
}

int CDibImage::AdoptSection(std::unique_ptr<DibSection> section) {
  Release();
  m_numColorEntries = NumColorEntries(section->Header().biBitCount);
  m_info.bmiHeader = section->Header();
  const auto table = section->ColorTable();
  std::copy(table.begin(), table.end(), m_info.bmiColors.begin());
  m_stride = section->Layout().stride;
  m_bits = section->Bits();
  m_hBitmap = std::move(section);
  if (!CreatePaletteFromColorTable()) {
    Release();
    return 0;
  }
  return 1;
}

int CDibImage::CreateFromHeader(const BitmapInfo* info, const std::uint8_t* pixels, std::size_t length) {
  Release();
  if (!info || !pixels) return 0;
  BitmapInfo held{};
  held.bmiHeader = info->bmiHeader;
  const int entries = NumColorEntries(info->bmiHeader.biBitCount);
  std::copy_n(info->bmiColors.begin(), entries, held.bmiColors.begin());
  std::unique_ptr<DibSection> section;
  try {
    section = DibSection::Create(held);
  } catch (const ResourceError&) {
    return 0;
  }
  // Copy what biSizeImage names (or the computed block when it is 0), never
  // more than was given nor more than the block holds.
  const BitmapInfoHeader& h = held.bmiHeader;
  std::int64_t wanted = h.biSizeImage != 0 ? std::int64_t{h.biSizeImage} : BytesPerLine(h.biWidth, h.biBitCount) * h.biHeight;
  wanted = std::min({wanted, static_cast<std::int64_t>(std::min<std::size_t>(length, INT64_MAX)),
                     section->Layout().blockSize});
  if (wanted > 0) std::memcpy(section->Bits(), pixels, static_cast<std::size_t>(wanted));
  return AdoptSection(std::move(section));
}

int CDibImage::CreatePaletteFromColorTable() {
  m_palette.DeleteObject();
  if (!m_hBitmap) return 0;
  if (m_numColorEntries == 0) return CreateHalftonePalette(m_palette, 256);
  const auto table = m_hBitmap->ColorTable();
  if (table.empty()) return CreateHalftonePalette(m_palette, m_numColorEntries);
  LogicalPalette description;
  description.entries.resize(static_cast<std::size_t>(m_numColorEntries));
  for (std::size_t i = 0; i < table.size() && i < description.entries.size(); ++i) {
    description.entries[i] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
  }
  return m_palette.Create(description) ? 1 : 0;
}

}  // namespace spotwise
