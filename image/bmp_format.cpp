/*
 * Decodes the front of a BMP in one forward pass: file header, header size, rest of the header,
 * masks, then colour table. Each step decides how many bytes the next one takes, so the reads
 * can't be reordered. The first step that fails returns its refusal, leaving in the format what
 * was decoded up to then. The image kinds choose between following the declared sizes and taking
 * only a 40-byte header.
 */
#include "image/bmp_format.h"

#include <algorithm>
#include <cstdio>

#include "image/bmp_kinds.h"
#include "platform/dib_section.h"

namespace spotwise {
namespace {

// Built byte by byte, since BMP fields are little-endian whatever the host is: 0x36 0x01 gives
// 0x0136.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool ReadExactly(ByteStream& file, std::uint8_t* out, std::size_t count) { return file.Read(out, count) == count; }

// 16-bit pixels default to five bits a channel, with the top bit unused; the alpha mask of 0 means
// no alpha.
std::array<std::uint32_t, 4> DefaultMasks(unsigned bitCount) {
  if (bitCount == 16) return {0x7c00, 0x03e0, 0x001f, 0};
  return {0x00ff0000, 0x0000ff00, 0x000000ff, 0};
}

}  // namespace

LoadRefusal ReadBmpFormat(ByteStream& file, ImageKinds kinds, BmpFormat& format) {
  format = BmpFormat{};
  std::array<std::uint8_t, BitmapFileHeader::kSize> fileBytes{};
  const std::size_t got = file.Read(fileBytes.data(), fileBytes.size());
  // A few bytes of something else (a text, say) are no BMP cut short.
  if (got >= 1 && fileBytes[0] != 'B') return LoadRefusal::Of(LoadFailure::kNotBmp);
  if (got >= 2 && fileBytes[1] != 'M') return LoadRefusal::Of(LoadFailure::kNotBmp);
  // An empty stream or a lone "B" gets this far and counts as a BMP cut short; "BX" was refused
  // above.
  if (got < fileBytes.size()) return LoadRefusal::Of(LoadFailure::kShortFileHeader);
  format.file = DecodeFileHeader(fileBytes);

  // Every kind but the core one starts with the 40 bytes of the info header.
  std::array<std::uint8_t, kLargestBmpHeader> header{};
  // The size is read alone because it settles what follows: 8 more bytes for a core header, at
  // least 36 for the others.
  if (!ReadExactly(file, header.data(), 4)) return LoadRefusal::Of(LoadFailure::kShortInfoHeader);
  format.headerSize = U32(header.data());
  const bool declared = ReadsDeclaredHeaders(kinds);
  if (declared && format.headerSize == kCoreHeaderSize) {
    if (!ReadExactly(file, header.data() + 4, kCoreHeaderSize - 4)) return LoadRefusal::Of(LoadFailure::kShortInfoHeader);
    BitmapInfoHeader& h = format.info;
    h.biSize = kCoreHeaderSize;
    // Core dimensions are unsigned 16-bit, so 0xFFFF is 65535 and the height never comes out
    // negative, which would mean top-down.
    h.biWidth = U16(header.data() + 4);
    h.biHeight = U16(header.data() + 6);
    h.biPlanes = U16(header.data() + 8);
    h.biBitCount = U16(header.data() + 10);
    h.biCompression = kBiRgb;
  } else {
    if (!ReadExactly(file, header.data() + 4, BitmapInfoHeader::kSize - 4)) return LoadRefusal::Of(LoadFailure::kShortInfoHeader);
    format.info = DecodeInfoHeader(std::span<const std::uint8_t, BitmapInfoHeader::kSize>(header.data(), BitmapInfoHeader::kSize));
    if (declared ? !IsKnownBmpHeaderSize(format.headerSize) || format.headerSize == kCoreHeaderSize
                 : format.headerSize != BitmapInfoHeader::kSize) {
      char size[32];
      std::snprintf(size, sizeof size, "%lu-byte header", static_cast<unsigned long>(format.headerSize));
      LoadRefusal refusal = LoadRefusal::Of(LoadFailure::kUnsupportedHeader, size);
      // A 108-byte header refused by the 40-byte reader gets this hint, as another setting reads
      // it; a 64-byte one is unknown in every mode and gets none.
      if (IsKnownBmpHeaderSize(format.headerSize)) refusal.readBy = ReadingSwitch::kEveryBmpKind;
      return refusal;
    }
    // The size is now a known one from 40 to 124, so this can't wrap and the rest fits the buffer.
    const std::size_t rest = format.headerSize - BitmapInfoHeader::kSize;
    if (!ReadExactly(file, header.data() + BitmapInfoHeader::kSize, rest)) return LoadRefusal::Of(LoadFailure::kShortInfoHeader);
  }

  const BitmapInfoHeader& h = format.info;
  format.masks = DefaultMasks(h.biBitCount);
  if (declared && HasFileMasks(h.biCompression)) {
    // A 40-byte header is followed by its masks; longer ones hold them.
    const std::size_t count = h.biCompression == kBiAlphaBitfields ? 4 : 3;
    // Offset 40 serves both cases: masks that follow a 40-byte header are read into the place
    // where longer headers hold them.
    const std::uint8_t* masks = header.data() + BitmapInfoHeader::kSize;
    if (format.headerSize == BitmapInfoHeader::kSize) {
      if (!ReadExactly(file, header.data() + BitmapInfoHeader::kSize, 4 * count)) {
        return LoadRefusal::Of(LoadFailure::kShortInfoHeader);
      }
    }
    // A 52-byte header holds (52 - 40) / 4 = 3 masks, so its alpha mask becomes 0 even under
    // BI_ALPHABITFIELDS, rather than being taken from bytes not read.
    const std::size_t held = format.headerSize == BitmapInfoHeader::kSize ? count : (format.headerSize - 40) / 4;
    for (std::size_t i = 0; i < 4; ++i) format.masks[i] = i < count && i < held ? U32(masks + 4 * i) : 0;
  }

  // The colour table directly follows the header (and its masks), whatever
  // bfOffBits says. Only declared headers shorten it by biClrUsed: the
  // 40-byte reader always takes the whole table.
  const int full = ColorTableEntries(h.biBitCount);
  int entries = full;
  if (declared && full > 0 && format.headerSize != kCoreHeaderSize && h.biClrUsed > 0 &&
      h.biClrUsed < static_cast<std::uint32_t>(full)) {
    // An 8-bit file with biClrUsed 16 has 16 entries here; with 0 or 300 it keeps all 256.
    entries = static_cast<int>(h.biClrUsed);
  }
  // Core tables store three bytes a colour, without the fourth, reserved byte.
  const std::size_t entrySize = format.headerSize == kCoreHeaderSize ? 3 : RgbQuad::kSize;
  std::array<std::uint8_t, kMaxColorEntries * RgbQuad::kSize> table;
  const std::size_t tableBytes = static_cast<std::size_t>(entries) * entrySize;
  if (file.Read(table.data(), tableBytes) != tableBytes) return LoadRefusal::Of(LoadFailure::kShortColorTable);
  for (std::size_t i = 0; i < static_cast<std::size_t>(entries); ++i) {
    const std::uint8_t* q = table.data() + i * entrySize;
    format.table[i] = RgbQuad{q[0], q[1], q[2], 0};
  }
  format.tableEntries = entries;
  return {};
}

}  // namespace spotwise
