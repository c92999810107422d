/*
 * Keeps an image's pixel block, its copy of the header and colour table, and its display palette
 * in step. CreateFromHeader copies the caller's pixels into a new block and hands it to
 * AdoptSection, which empties the image, takes the block over and builds the palette from what it
 * has just stored. m_bits points into the block that m_hBitmap owns, so Release, Swap and
 * AdoptSection change the two together. ColorAt and ValueAt check their coordinates before
 * reading.
 */
#include "image/dib_image.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/resource_error.h"

namespace spotwise {

int NumColorEntries(unsigned bitCount) { return ColorTableEntries(bitCount); }

CDibImage::CDibImage() { Release(); }

CDibImage::~CDibImage() {
  Release();
  // Release keeps the palette for the next image, so it is deleted separately here.
  m_palette.DeleteObject();
}

void CDibImage::Release() {
  // Gives up only this image's share: a thread holding PixelBlockOwner keeps the block alive,
  // while m_bits must be cleared here.
  m_hBitmap.reset();
  m_bits = nullptr;
  m_info = BitmapInfo{};
  m_colorUsage = 0;
  m_numColorEntries = 0;
  m_layout = DibLayout{};
  m_values.clear();
  m_values.shrink_to_fit();
}

void CDibImage::Swap(CDibImage& other) noexcept {
  // Everything the image holds; how it loads (m_readBy) stays with
  // its owner.
  std::swap(m_hBitmap, other.m_hBitmap);
  std::swap(m_info, other.m_info);
  std::swap(m_bits, other.m_bits);
  std::swap(m_colorUsage, other.m_colorUsage);
  std::swap(m_numColorEntries, other.m_numColorEntries);
  std::swap(m_palette, other.m_palette);
  std::swap(m_layout, other.m_layout);
  std::swap(m_values, other.m_values);
  std::swap(m_lastFailure, other.m_lastFailure);
  std::swap(m_reason, other.m_reason);
}

int CDibImage::Refuse(const LoadRefusal& refusal) {
  m_lastFailure = refusal.failure;
  WriteRefusalReason(refusal, m_reason.data(), m_reason.size());
  m_readBy = refusal.readBy;
  return 0;
}

// The section must not be null. The entry count and m_hBitmap are set before the palette is made,
// because CreatePaletteFromColorTable reads both.
int CDibImage::AdoptSection(std::unique_ptr<DibSection> section) {
  Release();
  m_numColorEntries = NumColorEntries(section->Header().biBitCount);
  m_info.bmiHeader = section->Header();
  const auto table = section->ColorTable();
  std::copy(table.begin(), table.end(), m_info.bmiColors.begin());
  m_layout = section->Layout();
  m_bits = section->Bits();
  m_hBitmap = std::move(section);
  if (!CreatePaletteFromColorTable()) {
    Release();
    return 0;
  }
  return 1;
}

int CDibImage::CreateFromHeader(const BitmapInfo* info, const std::uint8_t* pixels, std::size_t length) {
  // Clears m_info and lets go of the block, so info and pixels must not point into this image.
  Release();
  if (!info || !pixels) return 0;
  const DibLayoutResult given = DescribeDibLayout(info->bmiHeader);
  if (given.refusal) return 0;
  // A top-down block is held bottom-up like every other.
  BitmapInfo held{};
  held.bmiHeader = info->bmiHeader;
  held.bmiHeader.biHeight = static_cast<std::int32_t>(given.layout.rows);
  const int entries = NumColorEntries(info->bmiHeader.biBitCount);
  std::copy_n(info->bmiColors.begin(), entries, held.bmiColors.begin());
  std::unique_ptr<DibSection> section;
  try {
    section = DibSection::Create(held);
  } catch (const ResourceError&) {
    return 0;
  }
  // Copy what biSizeImage names (or the whole block when it is 0), never
  // more than was given nor more than the block holds.
  const DibLayout& from = given.layout;
  const DibLayout& to = section->Layout();
  const BitmapInfoHeader& h = info->bmiHeader;
  // The length is capped at INT64_MAX before the cast, so a huge value cannot turn negative.
  const std::int64_t wanted = std::min({h.biSizeImage != 0 ? std::int64_t{h.biSizeImage} : from.blockSize,
                                        static_cast<std::int64_t>(std::min<std::size_t>(length, INT64_MAX)),
                                        from.blockSize});
  for (std::int64_t row = 0; row < from.rows; ++row) {
    const std::int64_t start = from.StoredRow(row) * from.stride;
    // Bytes of this row that were given. With 3 bottom-up rows of stride 8 and wanted 20, the top
    // row starts at 16 and gets 4 bytes; with wanted 12 the difference is -4, clamped to 0, and
    // the row is skipped.
    const std::int64_t bytes = std::clamp<std::int64_t>(wanted - start, 0, from.stride);
    if (bytes > 0) std::memcpy(section->Bits() + to.StoredRow(row) * to.stride, pixels + start, static_cast<std::size_t>(bytes));
  }
  return AdoptSection(std::move(section));
}

PixelColor CDibImage::ColorAt(int x, int y) const {
  if (!m_bits || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  const std::uint8_t* line = m_bits + m_layout.StoredRow(y) * m_layout.stride;
  unsigned index = 0;
  switch (BitCount()) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
    case 1: index = (line[x / 8] >> (7 - x % 8)) & 1; break;
    // An even x is the high half of its byte, an odd x the low half: x = 3 reads the low half of
    // byte 1.
    case 4: index = (line[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15; break;
    case 8: index = line[x]; break;
    case 24: return GetPixel(x, y);
    default: return 0;
  }
  const RgbQuad& q = m_info.bmiColors[index];
  return MakePixelColor(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

std::uint16_t CDibImage::ValueAt(int x, int y) const {
  if (m_values.empty() || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  // Values run from the top row down, so StoredRow is not used here, unlike for the pixel block.
  return m_values[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width()) + static_cast<std::size_t>(x)];
}

int CDibImage::CreatePaletteFromColorTable() {
  m_palette.DeleteObject();
  if (!m_hBitmap) return 0;
  if (m_numColorEntries == 0) return CreateHalftonePalette(m_palette, 256);
  const auto table = m_hBitmap->ColorTable();
  if (table.empty()) return CreateHalftonePalette(m_palette, m_numColorEntries);
  LogicalPalette description;
  description.entries.resize(static_cast<std::size_t>(m_numColorEntries));
  // Bounded by both sizes; if the table is shorter, the remaining entries keep the value resize
  // gave them.
  for (std::size_t i = 0; i < table.size() && i < description.entries.size(); ++i) {
    description.entries[i] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
  }
  return m_palette.Create(description) ? 1 : 0;
}

}  // namespace spotwise
