#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/image_kinds.h"
#include "image/load_failure.h"
#include "image/pixel_source.h"
#include "platform/bmp_structs.h"
#include "platform/byte_stream.h"
#include "platform/device_context.h"
#include "platform/dib_section.h"
#include "platform/palette.h"
#include "platform/pixel_color.h"

namespace spotwise {

// Colour-table entries for a bit count: 2, 16 or 256 for 1, 4 and 8 bits;
// 0 for every other value.
int NumColorEntries(unsigned bitCount);

// Fills the palette object with the fixed halftone colours: the 16 standard
// colours, a 6x6x6 colour cube and 24 greys, cut to count entries (a count
// of 0, below 0 or above 256 means all 256). Returns 1 if a palette was made.
int CreateHalftonePalette(Palette& palette, int count);

// One device-independent bitmap in memory: header with colour table, pixel
// block and display palette. Loads Windows BMP files (by default a 40-byte
// info header, uncompressed, 1 to 32 bits per pixel; see ImageKinds for the
// rest) and built-in pictures; always holds its rows bottom-up.
class CDibImage {
 public:
  CDibImage();
  virtual ~CDibImage();
  CDibImage(const CDibImage&) = delete;
  CDibImage& operator=(const CDibImage&) = delete;

  // Empties the image; the palette is kept.
  void Release();
  // Exchanges everything the two images hold, without copying pixels (a
  // document takes over an image loaded by another thread's document).
  void Swap(CDibImage& other) noexcept;

  // Builds the image from a header with its colour table and pixel data of
  // the given length. Returns 1 on success; on failure the image is empty.
  // A top-down block (negative biHeight) is held bottom-up like a loaded one.
  int CreateFromHeader(const BitmapInfo* info, const std::uint8_t* pixels, std::size_t length);

  // Read an image of the given kinds from a file, or from an open stream at
  // its current position (a BMP's bfOffBits then counts from there): BMP,
  // and with ImageKinds::kEveryImage PNG and TIFF. A path may name one page
  // of a TIFF stack (image/tiff_pages.h); a stack's own path or stream is
  // refused, as its pages are the images. Return 1 on success; on failure
  // return 0 and keep the image held before. IoError passes through.
  int LoadFromFile(const std::string& path, ImageKinds kinds = ImageKinds::kUncompressed40);
  int LoadFromStream(ByteStream& file, ImageKinds kinds = ImageKinds::kUncompressed40);
  // The threads the next loads may decode on, where the format lets a file
  // be decoded in parts (the strips and tiles of a TIFF); 0, the default:
  // as many as there are processors that other programs do not keep busy.
  void SetDecodeThreads(int threads) { m_decodeThreads = threads; }
  // Where the loads from files put the pixels (kRead unless set); a Swap
  // leaves each image its own.
  void SetPixelSource(PixelSource source) { m_pixelSource = source; }
  // Whether the pixels are a view of a file that has changed since the load
  // (DibSection::FileChanged): they may not be the file's.
  bool FileChangedUnderPixels() const { return m_hBitmap && m_hBitmap->FileChanged(); }
  // Whether the pixels are a view of their file (PixelSource::kFileViewWhenLarge).
  bool PixelsAreFileView() const { return m_hBitmap && m_hBitmap->IsFileView(); }
  LoadFailure LastLoadFailure() const { return m_lastFailure; }
  // Why the last load failed, in a few words for a user ("8-bit palette",
  // "124-byte header", "RLE8", "cut short", "not a BMP"); empty after a
  // success.
  const char* LastRefusalReason() const { return m_reason.data(); }
  // True when the last load refused a file that ImageKinds::kEveryBmp reads
  // by its headers (its pixels were not looked at).
  bool EveryKindWouldRead() const { return m_readBy == ReadingSwitch::kEveryBmpKind; }
  // The switch that reads the file the last load refused by its kind:
  // kEveryBmpKind for a BMP kind, kEveryImageKind for a PNG or TIFF.
  ReadingSwitch SwitchThatReads() const { return m_readBy; }

  // Replaces the image with a built-in picture. 0 and the image untouched
  // when there is no picture of that id.
  int LoadResourceBitmap(int id);
  // Replaces the image with a bottom-up copy of the given pixel block (which
  // may be top-down). 0 and an empty image when it is null or cannot be
  // copied.
  int SetBitmap(const DibSection* bitmap);

  // Draws the whole image 1:1 with its top-left corner at (x, y). Returns the
  // number of scan lines drawn, 0 for an empty image.
  int Draw(DeviceContext& dc, int x, int y, bool forceBackground) const;

  struct Dimensions {
    std::int32_t cx;
    std::int32_t cy;
  };
  std::int32_t Width() const { return m_info.bmiHeader.biWidth; }
  std::int32_t Height() const { return m_info.bmiHeader.biHeight; }
  int BitCount() const { return m_info.bmiHeader.biBitCount; }
  Dimensions Size() const { return {Width(), Height()}; }
  const BitmapInfo* Info() const { return &m_info; }
  std::uint8_t* Bits() { return m_bits; }
  const std::uint8_t* Bits() const { return m_bits; }
  // Keeps the pixel block that Bits() points into alive, unchanged, for as
  // long as it is held, even after the image has let go of it (another
  // image loaded, or none): what a thread that reads the pixels holds.
  std::shared_ptr<const void> PixelBlockOwner() const { return m_hBitmap; }
  const Palette& GetPalette() const { return m_palette; }
  // Bytes per row of the held pixel block (0 when empty).
  std::int64_t Stride() const { return m_layout.stride; }
  // How the held block is laid out (all zero when empty).
  const DibLayout& Layout() const { return m_layout; }

  // Byte offset of pixel (x, y), y counted from the top; 0 unless 24 bits.
  int PixelOffset(int x, int y) const {
    if (m_info.bmiHeader.biBitCount != 24) return 0;
    return static_cast<int>(m_layout.StoredRow(y) * m_layout.stride + 3 * x);
  }
  // Colour of pixel (x, y); 0 unless 24 bits. Unchecked: this is the hot path
  // and callers keep 0 <= x < Width() and 0 <= y < Height().
  PixelColor GetPixel(int x, int y) const {
    if (m_info.bmiHeader.biBitCount != 24) return 0;
    const std::uint8_t* p = m_bits + PixelOffset(x, y);
    return MakePixelColor(p[2], p[1], p[0]);  // stored blue, green, red
  }

  // True when the pixels are held as indices into the colour table (1, 4
  // and 8 bits), which only the every-BMP-kind load holds from files.
  bool HoldsPaletteIndices() const { return m_numColorEntries > 0; }

  // Colour of pixel (x, y) at 1, 4, 8 (through the colour table) or 24 bits;
  // 0 at other depths and outside the image.
  PixelColor ColorAt(int x, int y) const;

  // A 16-bit grey image (PNG, TIFF) holds its stored values, which are
  // counted by value; its pixel block shows them as greys stretched from
  // the smallest value to the largest, for the eye only: those greys are
  // never counted.
  bool HoldsSampleValues() const { return !m_values.empty(); }
  // The values row by row from the top, Width() each; empty otherwise.
  std::span<const std::uint16_t> SampleValues() const { return m_values; }
  // The value of pixel (x, y), y from the top; 0 outside the image and
  // without values.
  std::uint16_t ValueAt(int x, int y) const;

  // Makes the display palette from the colour table (1, 4 and 8 bits) or the
  // halftone palette (all other depths). Returns 1 if a palette was made.
  int CreatePaletteFromColorTable();

 private:
  // Reads one image of the stream: page `page` of a TIFF, or when wholeFile
  // the file's only image (a TIFF of several pages is refused).
  int Load(ByteStream& file, ImageKinds kinds, std::uint32_t page, bool wholeFile);
  // Records why a load failed; returns 0.
  int Refuse(const LoadRefusal& refusal);
  // Takes over a filled pixel block as the new image.
  int AdoptSection(std::unique_ptr<DibSection> section);

  // Owns the pixel block (null when empty); shared with whoever still reads
  // it on another thread (PixelBlockOwner).
  std::shared_ptr<const DibSection> m_hBitmap;
  BitmapInfo m_info{};                    // held header and colour table; zero when empty
  std::uint8_t* m_bits = nullptr;         // first byte of the pixel block
  std::uint32_t m_colorUsage = 0;         // the colour table holds RGB values
  int m_numColorEntries = 0;
  Palette m_palette;
  DibLayout m_layout{};
  std::vector<std::uint16_t> m_values;    // 16-bit grey values; empty otherwise
  LoadFailure m_lastFailure = LoadFailure::kNone;
  // Fixed room, so a refusal never needs memory.
  std::array<char, kReasonRoom> m_reason{};
  ReadingSwitch m_readBy = ReadingSwitch::kNone;
  int m_decodeThreads = 0;
  PixelSource m_pixelSource = PixelSource::kRead;
};

}  // namespace spotwise
