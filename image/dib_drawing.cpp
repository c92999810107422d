// Built-in pictures and drawing into a device context.

#include <algorithm>
#include <cstring>

#include "image/dib_image.h"
#include "platform/builtin_bitmaps.h"
#include "platform/resource_error.h"

namespace spotwise {

int CDibImage::LoadResourceBitmap(int id) {
  const auto bytes = FindBuiltinBitmap(id);
  if (!bytes) return 0;
  // The pictures are stored as BMP files; read one into a scratch image and
  // copy it in, so a broken picture leaves this image untouched.
  MemoryStream stream(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
  CDibImage loaded;
  if (!loaded.LoadFromStream(stream)) return 0;
  // SetBitmap releases the old image before it allocates, so from here a failed copy leaves this
  // image empty. The pointer is only borrowed: loaded keeps the block alive until the rows are
  // copied.
  return SetBitmap(loaded.m_hBitmap.get());
}

int CDibImage::SetBitmap(const DibSection* bitmap) {
  // Drops this image's hold on its block before bitmap is read, so bitmap must not be a block that
  // only this image keeps alive.
  Release();
  if (!bitmap) return 0;
  const BitmapInfoHeader& source = bitmap->Header();
  const std::int32_t width = source.biWidth;
  const DibLayout& from = bitmap->Layout();
  const std::int64_t rows = from.rows;

  BitmapInfo info{};
  BitmapInfoHeader& h = info.bmiHeader;
  h.biSize = BitmapInfoHeader::kSize;
  h.biWidth = width;
  h.biHeight = static_cast<std::int32_t>(rows);  // the copy is always bottom-up
  h.biPlanes = 1;
  h.biBitCount = source.biBitCount;
  h.biCompression = kBiRgb;
  h.biSizeImage = static_cast<std::uint32_t>(BytesPerLine(width, source.biBitCount) * rows);
  const auto table = bitmap->ColorTable();
  std::copy(table.begin(), table.end(), info.bmiColors.begin());

  const int entries = NumColorEntries(source.biBitCount);
  // The display palette gets halftone colours even when the block has a colour table, unlike
  // AdoptSection, which builds it from the table.
  CreateHalftonePalette(m_palette, entries);

  std::unique_ptr<DibSection> copy;
  try {
    copy = DibSection::Create(info);
  } catch (const ResourceError&) {
    Release();
    return 0;
  }
  const DibLayout& to = copy->Layout();
  for (std::int64_t row = 0; row < rows; ++row) {
    // StoredRow turns a row counted from the top into its place in each block, which flips a
    // top-down source: of 3 rows, row 0 is read from place 0 and written to place 2.
    std::memcpy(copy->Bits() + to.StoredRow(row) * to.stride, bitmap->Bits() + from.StoredRow(row) * from.stride,
                static_cast<std::size_t>(to.stride));
  }
  m_numColorEntries = entries;
  m_info = info;
  m_layout = to;
  m_bits = copy->Bits();
  m_hBitmap = std::move(copy);
  return 1;
}

int CDibImage::Draw(DeviceContext& dc, int x, int y, bool forceBackground) const {
  if (!m_hBitmap) return 0;
  const bool selectPalette = m_palette.HasPalette() && dc.IsPaletteDevice();
  const Palette* previous = nullptr;
  if (selectPalette) {
    // The palette has to be selected and realized before the pixels are sent. The earlier one is
    // put back afterwards, so the device context does not keep a pointer into this image.
    previous = dc.SelectPalette(&m_palette, forceBackground);
    dc.RealizePalette();
  }
  const int lines = dc.SetDIBitsToDevice(x, y, m_info, m_bits);
  if (selectPalette) dc.SelectPalette(previous, false);
  return lines;
}

}  // namespace spotwise
