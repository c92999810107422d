/*
 * Answers questions about BMP kinds from constant tables, so that reading, refusing and naming a
 * kind agree. A file is read only if both its header size and its pair of compression and bit
 * count are allowed in the column of the chosen mode. The compression table is separate: it also
 * names compressions that no mode decodes, and tells the header reader when to expect masks. To
 * support a new kind, add table rows first; a new decoding also needs its cases in the switches.
 */
#include "image/bmp_kinds.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/dib_section.h"

namespace spotwise {
namespace {

constexpr std::size_t kModes = 3;  // the columns of the tables below
// Every image kind reads every BMP kind: it shares that column.
std::size_t Column(ImageKinds kinds) {
  // The enum value itself is the index, so the table columns must stay in the order of ImageKinds.
  return static_cast<std::size_t>(kinds == ImageKinds::kEveryImage ? ImageKinds::kEveryBmp : kinds);
}

// How one mode treats a kind: not at all, or by a decoding.
enum class Read { kNo, kStored, kMasked, kRunLength };

// Columns in the order of ImageKinds: uncompressed 40, only 24-bit, every BMP.
using ByMode = std::array<Read, kModes>;

struct HeaderSize {
  std::uint32_t size;
  std::array<bool, kModes> readIn;  // pixels are read under it
};

// The OS/2 core header, the info header and those that extend it with
// masks, colour space and profile (only the masks matter to the pixels).
constexpr HeaderSize kHeaderSizes[] = {
    {kCoreHeaderSize, {false, false, true}},
    {BitmapInfoHeader::kSize, {true, true, true}},
    {52, {false, false, true}},
    {56, {false, false, true}},
    {108, {false, false, true}},
    {124, {false, false, true}},
};

// Evaluated at compile time: a table row with a larger header stops the build instead of letting
// the header reader overrun its buffer.
constexpr bool FitsTheLargestHeader() {
  for (const HeaderSize& h : kHeaderSizes) {
    if (h.size > kLargestBmpHeader) return false;
  }
  return true;
}
static_assert(FitsTheLargestHeader(), "the header reader's buffer holds kLargestBmpHeader bytes");

// One pair of compression and bit count. A pair without a row, such as RLE8 with 4 bits, is
// refused in every mode.
struct PixelKind {
  std::uint32_t compression;
  unsigned bitCount;
  ByMode read;
  bool bottomUpOnly;  // run-length data has no top-down form
};

constexpr Read N = Read::kNo, S = Read::kStored, M = Read::kMasked, R = Read::kRunLength;

constexpr PixelKind kPixelKinds[] = {
    // compression        bits  uncompressed 40, only 24-bit, every BMP
    {kBiRgb, 1, {S, N, S}, false},
    {kBiRgb, 4, {S, N, S}, false},
    {kBiRgb, 8, {S, N, S}, false},
    {kBiRgb, 16, {S, N, M}, false},  // the 40-byte mode holds 16 and 32 bits as stored
    {kBiRgb, 24, {S, S, S}, false},
    {kBiRgb, 32, {S, N, M}, false},
    {kBiBitfields, 16, {N, N, M}, false},
    {kBiBitfields, 32, {N, N, M}, false},
    {kBiAlphaBitfields, 16, {N, N, M}, false},
    {kBiAlphaBitfields, 32, {N, N, M}, false},
    {kBiRle8, 8, {N, N, R}, true},
    {kBiRle4, 4, {N, N, R}, true},
};

// A row here doesn't mean the pixels can be read: JPEG and PNG are listed just so that a refusal
// can name them.
struct CompressionName {
  std::uint32_t compression;
  const char* name;  // empty where the bit count says it all
  bool fileMasks;
};

constexpr CompressionName kCompressions[] = {
    {kBiRgb, "", false},          {kBiRle8, "RLE8", false}, {kBiRle4, "RLE4", false},
    {kBiBitfields, "", true},     {kBiJpeg, "JPEG inside", false}, {kBiPng, "PNG inside", false},
    {kBiAlphaBitfields, "", true},
};

const CompressionName* FindCompression(std::uint32_t compression) {
  const auto* found = std::find_if(std::begin(kCompressions), std::end(kCompressions),
                                   [&](const CompressionName& c) { return c.compression == compression; });
  return found == std::end(kCompressions) ? nullptr : found;
}

// Stricter than IsKnownBmpHeaderSize, which ignores the mode: 108 is a known size, yet only the
// every-BMP column reads pixels under it.
bool ReadsPixelsUnder(ImageKinds kinds, std::uint32_t headerSize) {
  return std::any_of(std::begin(kHeaderSizes), std::end(kHeaderSizes),
                     [&](const HeaderSize& h) { return h.size == headerSize && h.readIn[Column(kinds)]; });
}

}  // namespace

bool ReadsDeclaredHeaders(ImageKinds kinds) { return kinds != ImageKinds::kUncompressed40; }

bool IsKnownBmpHeaderSize(std::uint32_t size) {
  return std::any_of(std::begin(kHeaderSizes), std::end(kHeaderSizes),
                     [&](const HeaderSize& h) { return h.size == size; });
}

unsigned HeldBitCount(BmpDecoding decoding, unsigned fileBitCount) {
  switch (decoding) {
    case BmpDecoding::kStored: return fileBitCount;
    // Masked pixels are written as one byte each of blue, green and red, whether the file had 16
    // or 32 bits.
    case BmpDecoding::kMasked: return 24;
    // RLE4 is also held at one index per byte, so its 4 bits become 8.
    case BmpDecoding::kRunLength: return 8;
  }
  return fileBitCount;
}

// The same headers can decode differently by mode: uncompressed 16-bit pixels under a 40-byte
// header are stored in the 40-byte mode, masked in the every-BMP mode and refused in the 24-bit
// one.
std::optional<BmpDecoding> BmpDecodingIn(ImageKinds kinds, const BmpFormat& format) {
  if (!ReadsPixelsUnder(kinds, format.headerSize)) return std::nullopt;
  const BitmapInfoHeader& h = format.info;
  for (const PixelKind& kind : kPixelKinds) {
    if (kind.compression != h.biCompression || kind.bitCount != h.biBitCount) continue;
    // A negative height means top-down rows, so an RLE8 file of height -10 is refused even where
    // RLE8 is read.
    if (kind.bottomUpOnly && h.biHeight < 0) return std::nullopt;
    switch (kind.read[Column(kinds)]) {
      case Read::kNo: return std::nullopt;
      case Read::kStored: return BmpDecoding::kStored;
      case Read::kMasked: return BmpDecoding::kMasked;
      case Read::kRunLength: return BmpDecoding::kRunLength;
    }
  }
  return std::nullopt;
}

bool HasFileMasks(std::uint32_t compression) {
  const CompressionName* c = FindCompression(compression);
  // An unlisted compression counts as having no masks, so the header reader takes no extra bytes
  // for it.
  return c && c->fileMasks;
}

void NameBmpCompression(std::uint32_t compression, char* out, std::size_t size) {
  if (size == 0) return;
  const CompressionName* c = FindCompression(compression);
  if (c) {
    std::snprintf(out, size, "%s", c->name);
  } else {
    std::snprintf(out, size, "compression %lu", static_cast<unsigned long>(compression));
  }
}

void DescribeBmpKind(const BmpFormat& format, char* out, std::size_t size) {
  // With no room even for the NUL, out[0] would be out of bounds and size - 1 below would wrap.
  if (size == 0) return;
  out[0] = '\0';
  std::size_t used = 0;
  // Appends one part, with a comma before all but the first. A text given with a number is a
  // format and needs one %ld; without a number it is copied literally. Empty parts are dropped, so
  // an unnamed compression leaves no stray comma.
  auto add = [&](const char* text, long number = -1) {
    char part[48];
    if (number >= 0) {
      std::snprintf(part, sizeof part, text, number);
    } else {
      std::snprintf(part, sizeof part, "%s", text);
    }
    if (part[0] == '\0') return;
    const int written = std::snprintf(out + used, size - used, "%s%s", used ? ", " : "", part);
    // snprintf returns the length it wanted, not what fitted. With size 10, "32-bit with masks"
    // returns 17 and used stops at 9, which keeps size - used at 1 or more for later parts.
    if (written > 0) used = std::min(size - 1, used + static_cast<std::size_t>(written));
  };
  const BitmapInfoHeader& h = format.info;
  char compression[32];
  NameBmpCompression(h.biCompression, compression, sizeof compression);
  add(compression);
  const bool palette = ColorTableEntries(h.biBitCount) > 0;
  const bool runLength = h.biCompression == kBiRle8 || h.biCompression == kBiRle4;
  const bool masks = HasFileMasks(h.biCompression);
  // Run-length files skip the bit count, since "RLE8" or "RLE4" already implies it.
  if (palette && !runLength) {
    add("%ld-bit palette", h.biBitCount);
  } else if (!palette && h.biBitCount != 24) {
    add(masks ? "%ld-bit with masks" : "%ld-bit", h.biBitCount);
  } else if (h.biBitCount == 24 && masks) {
    add("24-bit with masks");
  }
  if (format.headerSize != BitmapInfoHeader::kSize) add("%ld-byte header", static_cast<long>(format.headerSize));
  // Nothing was added for a plain 24-bit, uncompressed file with a 40-byte header, so it gets a
  // name here rather than an empty text.
  if (used == 0) add("24-bit");
}

}  // namespace spotwise
