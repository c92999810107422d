// Reading BMP files into a CDibImage.
//
// Every check that can refuse a file runs before the pixel block is
// allocated, and none of them trusts a header field beyond what the stream
// really holds: a 200-byte file never makes us allocate gigabytes. A file of
// a kind the load does not read is refused as soon as its headers are read.

#include <algorithm>
#include <cstdio>
#include <new>

#include "image/bmp_format.h"
#include "image/bmp_pixel_decoding.h"
#include "image/dib_image.h"
#include "platform/resource_error.h"

namespace spotwise {
namespace {

// Moves rows read top row first to where the held layout stores them, in
// place and without scratch memory.
void StoreTopDownRows(std::uint8_t* bits, const DibLayout& held) {
  for (std::int64_t shown = 0; shown < held.rows; ++shown) {
    const std::int64_t stored = held.StoredRow(shown);
    if (stored <= shown) break;  // every pair is swapped once
    std::uint8_t* read = bits + shown * held.stride;
    std::swap_ranges(read, read + held.stride, bits + stored * held.stride);
  }
}

// Pixels that one byte of run-length data may stand for (see the check).
constexpr std::int64_t kRunLengthPixelsPerByte = 4096;

// How the pixel data of a file becomes the held block.
enum class Decoding {
  kStored,     // read straight in, as stored
  kMasked,     // 16 or 32 bits through masks, held as 24 bits
  kRunLength,  // RLE8 or RLE4, held as 8-bit indices
  kNone,       // the load does not read this kind
};

Decoding DecodingFor(const BitmapInfoHeader& h, BmpKinds kinds) {
  const unsigned bits = h.biBitCount;
  if (kinds != BmpKinds::kEvery) {
    if (h.biCompression != kBiRgb) return Decoding::kNone;
    if (kinds == BmpKinds::kOnly24Bit && bits != 24) return Decoding::kNone;
    return Decoding::kStored;  // the layout refuses what cannot be held
  }
  switch (h.biCompression) {
    case kBiRgb:
      if (bits == 16 || bits == 32) return Decoding::kMasked;
      return bits == 1 || bits == 4 || bits == 8 || bits == 24 ? Decoding::kStored : Decoding::kNone;
    case kBiBitfields:
    case kBiAlphaBitfields:
      return bits == 16 || bits == 32 ? Decoding::kMasked : Decoding::kNone;
    case kBiRle8:
      return bits == 8 && h.biHeight > 0 ? Decoding::kRunLength : Decoding::kNone;
    case kBiRle4:
      return bits == 4 && h.biHeight > 0 ? Decoding::kRunLength : Decoding::kNone;
    default:
      return Decoding::kNone;
  }
}

bool ReadableBitCount(unsigned bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

int CDibImage::LoadFromFile(const std::string& path, BmpKinds kinds) {
  m_reason[0] = '\0';
  m_everyKindReads = false;
  auto file = FileStream::Open(path);
  if (!file) return Fail(LoadFailure::kCannotOpen, "cannot be opened");
  return LoadFromStream(*file, kinds);
}

int CDibImage::LoadFromStream(ByteStream& file, BmpKinds kinds) {
  m_lastFailure = LoadFailure::kNone;
  m_reason[0] = '\0';
  m_everyKindReads = false;
  const std::uint64_t base = file.Position();

  // Only 24-bit files are read then, but the headers are read as fully as
  // any, so a refusal can say what the file is.
  BmpFormat format;
  switch (ReadBmpFormat(file, kinds == BmpKinds::kOnly24Bit ? BmpKinds::kEvery : kinds, format)) {
    case BmpHeaderResult::kRead: break;
    case BmpHeaderResult::kShortFileHeader: return Fail(LoadFailure::kShortFileHeader, "cut short");
    case BmpHeaderResult::kNotBmp: return Fail(LoadFailure::kNotBmp, "not a BMP");
    case BmpHeaderResult::kShortInfoHeader: return Fail(LoadFailure::kShortInfoHeader, "cut short");
    case BmpHeaderResult::kShortColorTable: return Fail(LoadFailure::kShortColorTable, "cut short");
    case BmpHeaderResult::kUnsupportedHeader: {
      char words[32];
      std::snprintf(words, sizeof words, "%lu-byte header", static_cast<unsigned long>(format.headerSize));
      m_everyKindReads = kinds != BmpKinds::kEvery && format.headerSize != BitmapInfoHeader::kSize &&
                         (format.headerSize == 12 || format.headerSize == 52 || format.headerSize == 56 ||
                          format.headerSize == 108 || format.headerSize == 124);
      return Fail(LoadFailure::kUnsupportedHeader, words);
    }
  }
  const BitmapInfoHeader& source = format.info;

  const Decoding decoding = kinds == BmpKinds::kOnly24Bit && format.headerSize != BitmapInfoHeader::kSize
                                ? Decoding::kNone
                                : DecodingFor(source, kinds);
  if (decoding == Decoding::kNone) {
    char words[sizeof m_reason];
    DescribeBmpKind(format, words, sizeof words);
    if (kinds == BmpKinds::kOnly24Bit && DecodingFor(source, BmpKinds::kEvery) != Decoding::kNone &&
        ReadableBitCount(source.biBitCount)) {
      m_everyKindReads = true;
      return Fail(LoadFailure::kOtherKind, words);
    }
    return Fail(LoadFailure::kUnsupportedLayout, words);
  }

  if (format.file.bfSize < format.file.bfOffBits) return Fail(LoadFailure::kBadPixelOffset, "bad pixel offset");
  const std::int64_t declared = std::int64_t{format.file.bfSize} - format.file.bfOffBits;

  // The block as the file stores it, and as it is held: bottom-up, palette
  // images by their indices, everything else as 24 bits. INT32_MIN cannot
  // be negated and is refused along with every layout we cannot hold.
  BitmapInfoHeader stored = source;
  stored.biCompression = kBiRgb;
  const DibLayoutResult fileLayout = DescribeDibLayout(stored);
  if (fileLayout.refusal) return Fail(LoadFailure::kUnsupportedLayout, fileLayout.refusal);
  const bool topDown = source.biHeight < 0;
  BitmapInfo info{};
  BitmapInfoHeader& header = info.bmiHeader;
  header = stored;
  header.biSize = BitmapInfoHeader::kSize;
  header.biHeight = static_cast<std::int32_t>(fileLayout.layout.rows);
  if (decoding == Decoding::kMasked) header.biBitCount = 24;
  if (decoding == Decoding::kRunLength) header.biBitCount = 8;
  const DibLayoutResult heldLayout = DescribeDibLayout(header);
  if (heldLayout.refusal) return Fail(LoadFailure::kUnsupportedLayout, heldLayout.refusal);
  std::copy_n(format.table.begin(), format.tableEntries, info.bmiColors.begin());
  if (kinds == BmpKinds::kEvery) {
    // Indices beyond a short table show as the grey of their number, as
    // common decoders show them.
    for (int i = format.tableEntries; i < ColorTableEntries(header.biBitCount); ++i) {
      const auto grey = static_cast<std::uint8_t>(i);
      info.bmiColors[static_cast<std::size_t>(i)] = RgbQuad{grey, grey, grey, 0};
    }
  }

  const std::uint64_t pixelStart = base + format.file.bfOffBits;
  const std::uint64_t length = file.Length();
  const std::int64_t available =
      length > pixelStart ? static_cast<std::int64_t>(std::min<std::uint64_t>(length - pixelStart, INT64_MAX)) : 0;
  // An uncompressed image is complete when every pixel byte is there: the
  // block less the padding of its last row, which some writers leave out. A
  // bfSize that understates the data is forgiven when the file holds the
  // bytes; one that claims more than the file holds is not.
  const DibLayout& from = fileLayout.layout;
  const std::int64_t required = decoding == Decoding::kRunLength ? 0 : from.blockSize - (from.stride - from.rowBytes);
  const std::int64_t needed = std::max(declared, required);
  if (available < needed) return Fail(LoadFailure::kShortPixelData, "cut short");
  // Run-length data may leave pixels unset, but a few bytes must not make us
  // allocate and count gigabytes: a run covers at most 255 pixels in two
  // bytes, a row end one row, so real files hold far more than a byte for
  // every kRunLengthPixelsPerByte pixels (a row of 8192 pixels is two bytes
  // at the most). Checked before allocating, like the bytes of any block.
  if (decoding == Decoding::kRunLength && fileLayout.layout.rows * source.biWidth > available * kRunLengthPixelsPerByte) {
    return Fail(LoadFailure::kShortPixelData, "cut short");
  }

  header.biSizeImage = decoding == Decoding::kStored && declared >= required
                           ? static_cast<std::uint32_t>(declared)
                           : static_cast<std::uint32_t>(heldLayout.layout.blockSize);

  // Stored pixels are read straight into the block; extra bytes after it
  // are left unread.
  const auto toRead =
      decoding == Decoding::kStored ? static_cast<std::size_t>(std::min(needed, from.blockSize)) : std::size_t{0};
  std::unique_ptr<DibSection> section;
  try {
    section = DibSection::Create(info, toRead);
  } catch (const ResourceError&) {
    return Fail(LoadFailure::kNoMemory, "not enough memory");
  } catch (const std::bad_alloc&) {
    return Fail(LoadFailure::kNoMemory, "not enough memory");
  }
  file.Seek(pixelStart);
  switch (decoding) {
    case Decoding::kStored:
      if (file.Read(section->Bits(), toRead) < static_cast<std::size_t>(required)) {
        // The file shrank after its length was taken.
        return Fail(LoadFailure::kShortPixelData, "cut short");
      }
      if (topDown) StoreTopDownRows(section->Bits(), section->Layout());
      break;
    case Decoding::kMasked: {
      ChunkReader in(file, static_cast<std::uint64_t>(available));
      if (!DecodeMaskedRows(in, source.biBitCount, format.masks, topDown, source.biWidth, section->Bits(),
                            section->Layout())) {
        return Fail(LoadFailure::kShortPixelData, "cut short");
      }
      break;
    }
    case Decoding::kRunLength: {
      ChunkReader in(file, static_cast<std::uint64_t>(available));
      const bool fourBit = source.biCompression == kBiRle4;
      switch (DecodeRunLength(in, fourBit, source.biWidth, section->Bits(), section->Layout())) {
        case RunLengthResult::kDecoded: break;
        case RunLengthResult::kEndsEarly: return Fail(LoadFailure::kShortPixelData, "cut short");
        case RunLengthResult::kOverruns:
          return Fail(LoadFailure::kBadRunLength, fourBit ? "RLE4 data beyond the last row" : "RLE8 data beyond the last row");
      }
      break;
    }
    case Decoding::kNone: break;
  }
  if (!AdoptSection(std::move(section))) return Fail(LoadFailure::kNoMemory, "not enough memory");
  return 1;
}

}  // namespace spotwise
