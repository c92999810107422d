#include "image/bmp_format.h"

#include <algorithm>
#include <cstdio>

#include "platform/dib_section.h"

namespace spotwise {
namespace {

constexpr std::size_t kLargestHeader = 124;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool ReadExactly(ByteStream& file, std::uint8_t* out, std::size_t count) { return file.Read(out, count) == count; }

bool IsEveryKindHeaderSize(std::uint32_t size) {
  return size == kCoreHeaderSize || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

std::array<std::uint32_t, 4> DefaultMasks(unsigned bitCount) {
  if (bitCount == 16) return {0x7c00, 0x03e0, 0x001f, 0};
  return {0x00ff0000, 0x0000ff00, 0x000000ff, 0};
}

}  // namespace

BmpHeaderResult ReadBmpFormat(ByteStream& file, BmpKinds kinds, BmpFormat& format) {
  format = BmpFormat{};
  std::array<std::uint8_t, BitmapFileHeader::kSize> fileBytes{};
  const std::size_t got = file.Read(fileBytes.data(), fileBytes.size());
  // A few bytes of something else (a text, say) are no BMP cut short.
  if (got >= 1 && fileBytes[0] != 'B') return BmpHeaderResult::kNotBmp;
  if (got >= 2 && fileBytes[1] != 'M') return BmpHeaderResult::kNotBmp;
  if (got < fileBytes.size()) return BmpHeaderResult::kShortFileHeader;
  format.file = DecodeFileHeader(fileBytes);

  // Every kind but the core one starts with the 40 bytes of the info header.
  std::array<std::uint8_t, kLargestHeader> header{};
  if (!ReadExactly(file, header.data(), 4)) return BmpHeaderResult::kShortInfoHeader;
  format.headerSize = U32(header.data());
  const bool every = kinds == BmpKinds::kEvery;
  if (every && format.headerSize == kCoreHeaderSize) {
    if (!ReadExactly(file, header.data() + 4, kCoreHeaderSize - 4)) return BmpHeaderResult::kShortInfoHeader;
    BitmapInfoHeader& h = format.info;
    h.biSize = kCoreHeaderSize;
    h.biWidth = U16(header.data() + 4);
    h.biHeight = U16(header.data() + 6);
    h.biPlanes = U16(header.data() + 8);
    h.biBitCount = U16(header.data() + 10);
    h.biCompression = kBiRgb;
  } else {
    if (!ReadExactly(file, header.data() + 4, BitmapInfoHeader::kSize - 4)) return BmpHeaderResult::kShortInfoHeader;
    format.info = DecodeInfoHeader(std::span<const std::uint8_t, BitmapInfoHeader::kSize>(header.data(), BitmapInfoHeader::kSize));
    if (every ? !IsEveryKindHeaderSize(format.headerSize) || format.headerSize == kCoreHeaderSize
              : format.headerSize != BitmapInfoHeader::kSize) {
      return BmpHeaderResult::kUnsupportedHeader;
    }
    const std::size_t rest = format.headerSize - BitmapInfoHeader::kSize;
    if (!ReadExactly(file, header.data() + BitmapInfoHeader::kSize, rest)) return BmpHeaderResult::kShortInfoHeader;
  }

  const BitmapInfoHeader& h = format.info;
  format.masks = DefaultMasks(h.biBitCount);
  if (every && (h.biCompression == kBiBitfields || h.biCompression == kBiAlphaBitfields)) {
    // A 40-byte header is followed by its masks; longer ones hold them.
    const std::size_t count = h.biCompression == kBiAlphaBitfields ? 4 : 3;
    const std::uint8_t* masks = header.data() + BitmapInfoHeader::kSize;
    if (format.headerSize == BitmapInfoHeader::kSize) {
      if (!ReadExactly(file, header.data() + BitmapInfoHeader::kSize, 4 * count)) {
        return BmpHeaderResult::kShortInfoHeader;
      }
    }
    const std::size_t held = format.headerSize == BitmapInfoHeader::kSize ? count : (format.headerSize - 40) / 4;
    for (std::size_t i = 0; i < 4; ++i) format.masks[i] = i < count && i < held ? U32(masks + 4 * i) : 0;
  }

  // The colour table directly follows the header (and its masks), whatever
  // bfOffBits says. Only the reader of every kind consults biClrUsed: the
  // 40-byte reader always takes the whole table.
  const int full = ColorTableEntries(h.biBitCount);
  int entries = full;
  if (every && full > 0 && format.headerSize != kCoreHeaderSize && h.biClrUsed > 0 &&
      h.biClrUsed < static_cast<std::uint32_t>(full)) {
    entries = static_cast<int>(h.biClrUsed);
  }
  const std::size_t entrySize = format.headerSize == kCoreHeaderSize ? 3 : RgbQuad::kSize;
  std::array<std::uint8_t, kMaxColorEntries * RgbQuad::kSize> table;
  const std::size_t tableBytes = static_cast<std::size_t>(entries) * entrySize;
  if (file.Read(table.data(), tableBytes) != tableBytes) return BmpHeaderResult::kShortColorTable;
  for (std::size_t i = 0; i < static_cast<std::size_t>(entries); ++i) {
    const std::uint8_t* q = table.data() + i * entrySize;
    format.table[i] = RgbQuad{q[0], q[1], q[2], 0};
  }
  format.tableEntries = entries;
  return BmpHeaderResult::kRead;
}

void DescribeBmpKind(const BmpFormat& format, char* out, std::size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  std::size_t used = 0;
  auto add = [&](const char* text, long number = -1) {
    char part[48];
    if (number >= 0) {
      std::snprintf(part, sizeof part, text, number);
    } else {
      std::snprintf(part, sizeof part, "%s", text);
    }
    const int written = std::snprintf(out + used, size - used, "%s%s", used ? ", " : "", part);
    if (written > 0) used = std::min(size - 1, used + static_cast<std::size_t>(written));
  };
  const BitmapInfoHeader& h = format.info;
  const bool palette = h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8;
  switch (h.biCompression) {
    case kBiRgb: break;
    case kBiRle8: add("RLE8"); break;
    case kBiRle4: add("RLE4"); break;
    case kBiBitfields: case kBiAlphaBitfields: break;
    case kBiJpeg: add("JPEG inside"); break;
    case kBiPng: add("PNG inside"); break;
    default: add("compression %ld", static_cast<long>(h.biCompression)); break;
  }
  const bool runLength = h.biCompression == kBiRle8 || h.biCompression == kBiRle4;
  if (palette && !runLength) {
    add("%ld-bit palette", h.biBitCount);
  } else if (!palette && h.biBitCount != 24) {
    add(h.biCompression == kBiBitfields || h.biCompression == kBiAlphaBitfields ? "%ld-bit with masks" : "%ld-bit",
        h.biBitCount);
  } else if (h.biBitCount == 24 && (h.biCompression == kBiBitfields || h.biCompression == kBiAlphaBitfields)) {
    add("24-bit with masks");
  }
  if (format.headerSize != BitmapInfoHeader::kSize) add("%ld-byte header", static_cast<long>(format.headerSize));
  if (used == 0) add("24-bit");
}

}  // namespace spotwise
