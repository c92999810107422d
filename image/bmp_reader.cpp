// Reading BMP files into a CDibImage, in three steps: decide the kind from
// the headers (image/bmp_kinds.h says which kinds a load reads), check the
// layout and sizes against what the stream holds, decode.
//
// Every check that can refuse a file runs before the pixel block is
// allocated, and none of them trusts a header field beyond what the stream
// really holds: a 200-byte file never makes us allocate gigabytes. A file of
// a kind the load does not read is refused as soon as its headers are read.

#include <algorithm>
#include <bit>

#include "image/bmp_format.h"
#include "image/bmp_kinds.h"
#include "image/bmp_pixel_decoding.h"
#include "image/bmp_reader.h"
#include "image/held_block.h"

namespace spotwise {
namespace {

// Set bits in one run: a mask with gaps has no one reading that decoders
// agree on.
bool Contiguous(std::uint32_t mask) {
  if (mask == 0) return true;
  const std::uint32_t bits = mask >> std::countr_zero(mask);
  return (bits & (bits + 1)) == 0;
}

// Step 1: the kind the headers declare, and whether this load reads it.
LoadRefusal DecideKind(const BmpFormat& format, ImageKinds kinds, BmpDecoding& decoding) {
  // Alpha is ignored, so only the colour masks must be sound.
  const bool gaps = HasFileMasks(format.info.biCompression) &&
                    !std::all_of(format.masks.begin(), format.masks.begin() + 3, Contiguous);
  if (const auto read = BmpDecodingIn(kinds, format)) {
    if (gaps) return LoadRefusal::Of(LoadFailure::kMaskWithGaps);
    decoding = *read;
    return {};
  }
  // A kind this load does not read is named, and it says when every BMP
  // kind reads it.
  const bool everyKindReads = BmpDecodingIn(ImageKinds::kEveryBmp, format) && !gaps;
  LoadRefusal refusal = LoadRefusal::Of(everyKindReads ? LoadFailure::kOtherKind : LoadFailure::kUnsupportedLayout);
  DescribeBmpKind(format, refusal.subject.data(), refusal.subject.size());
  if (everyKindReads) refusal.readBy = ReadingSwitch::kEveryBmpKind;
  return refusal;
}

// Pixels that one byte of run-length data may stand for (see the check).
constexpr std::int64_t kRunLengthPixelsPerByte = 4096;

// What step 2 settles: how the block is held and where its data lies.
struct PixelPlan {
  BitmapInfo held{};            // header and colour table of the held block
  DibLayout file{};             // the block as the file stores it
  bool topDown = false;         // the file stores its top row first
  std::uint64_t start = 0;      // where the pixel data starts in the stream
  std::int64_t available = 0;   // bytes from there to the end of the stream
  std::int64_t required = 0;    // bytes an uncompressed block must have
  std::size_t toRead = 0;       // bytes read straight into the block
};

// Step 2: the block as stored and as held, and the sizes the stream must
// hold for it.
LoadRefusal PlanPixels(const BmpFormat& format, BmpDecoding decoding, ImageKinds kinds, std::uint64_t base,
                       std::uint64_t length, PixelPlan& plan) {
  if (format.file.bfSize < format.file.bfOffBits) return LoadRefusal::Of(LoadFailure::kBadPixelOffset);
  const std::int64_t declared = std::int64_t{format.file.bfSize} - format.file.bfOffBits;

  // The block as the file stores it, and as it is held: bottom-up, palette
  // images by their indices, everything else as 24 bits. INT32_MIN cannot
  // be negated and is refused along with every layout we cannot hold.
  const BitmapInfoHeader& source = format.info;
  BitmapInfoHeader stored = source;
  stored.biCompression = kBiRgb;
  const DibLayoutResult fileLayout = DescribeDibLayout(stored);
  if (fileLayout.refusal) return LoadRefusal::Of(LoadFailure::kUnsupportedLayout, fileLayout.refusal);
  plan.file = fileLayout.layout;
  plan.topDown = source.biHeight < 0;
  BitmapInfoHeader& header = plan.held.bmiHeader;
  header = stored;
  header.biSize = BitmapInfoHeader::kSize;
  header.biHeight = static_cast<std::int32_t>(plan.file.rows);
  header.biBitCount = static_cast<std::uint16_t>(HeldBitCount(decoding, source.biBitCount));
  const DibLayoutResult heldLayout = DescribeDibLayout(header);
  if (heldLayout.refusal) return LoadRefusal::Of(LoadFailure::kUnsupportedLayout, heldLayout.refusal);
  std::copy_n(format.table.begin(), format.tableEntries, plan.held.bmiColors.begin());
  if (ReadsDeclaredHeaders(kinds)) {
    // Indices beyond a short table show as the grey of their number, as
    // common decoders show them.
    for (int i = format.tableEntries; i < ColorTableEntries(header.biBitCount); ++i) {
      const auto grey = static_cast<std::uint8_t>(i);
      plan.held.bmiColors[static_cast<std::size_t>(i)] = RgbQuad{grey, grey, grey, 0};
    }
  }

  plan.start = base + format.file.bfOffBits;
  plan.available = length > plan.start
                       ? static_cast<std::int64_t>(std::min<std::uint64_t>(length - plan.start, INT64_MAX))
                       : 0;
  // An uncompressed image is complete when every pixel byte is there: the
  // block less the padding of its last row, which some writers leave out. A
  // bfSize that understates the data is forgiven when the file holds the
  // bytes; one that claims more than the file holds is not.
  const DibLayout& from = plan.file;
  const bool runLength = decoding == BmpDecoding::kRunLength;
  plan.required = runLength ? 0 : from.blockSize - (from.stride - from.rowBytes);
  const std::int64_t needed = std::max(declared, plan.required);
  if (plan.available < needed) return LoadRefusal::Of(LoadFailure::kShortPixelData);
  // Run-length data may leave pixels unset, but a few bytes must not make us
  // allocate and count gigabytes: a run covers at most 255 pixels in two
  // bytes, a row end one row, so real files hold far more than a byte for
  // every kRunLengthPixelsPerByte pixels (a row of 8192 pixels is two bytes
  // at the most). Checked before allocating, like the bytes of any block.
  if (runLength && from.rows * source.biWidth > plan.available * kRunLengthPixelsPerByte) {
    return LoadRefusal::Of(LoadFailure::kSparseData);
  }

  const bool stores = decoding == BmpDecoding::kStored;
  header.biSizeImage = stores && declared >= plan.required ? static_cast<std::uint32_t>(declared)
                                                           : static_cast<std::uint32_t>(heldLayout.layout.blockSize);
  // Stored pixels are read straight into the block; extra bytes after it
  // are left unread.
  plan.toRead = stores ? static_cast<std::size_t>(std::min(needed, from.blockSize)) : std::size_t{0};
  return {};
}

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

// Step 3: the pixel data into the block, from the stream's position at its
// start.
LoadRefusal DecodePixels(ByteStream& file, const BmpFormat& format, BmpDecoding decoding, const PixelPlan& plan,
                         DibSection& section) {
  const BitmapInfoHeader& source = format.info;
  // Where the data ends first, the file is cut short (or shrank after its
  // length was taken).
  const LoadRefusal cutShort = LoadRefusal::Of(LoadFailure::kShortPixelData);
  switch (decoding) {
    case BmpDecoding::kStored:
      if (file.Read(section.Bits(), plan.toRead) < static_cast<std::size_t>(plan.required)) return cutShort;
      if (plan.topDown) StoreTopDownRows(section.Bits(), section.Layout());
      return {};
    case BmpDecoding::kMasked: {
      ChunkReader in(file, static_cast<std::uint64_t>(plan.available));
      const bool read = DecodeMaskedRows(in, source.biBitCount, format.masks, plan.topDown, source.biWidth,
                                         section.Bits(), section.Layout());
      return read ? LoadRefusal{} : cutShort;
    }
    case BmpDecoding::kRunLength: {
      ChunkReader in(file, static_cast<std::uint64_t>(plan.available));
      switch (DecodeRunLength(in, source.biCompression == kBiRle4, source.biWidth, section.Bits(), section.Layout())) {
        case RunLengthResult::kDecoded: return {};
        case RunLengthResult::kEndsEarly: return cutShort;
        case RunLengthResult::kOverruns: break;
      }
      LoadRefusal refusal = LoadRefusal::Of(LoadFailure::kBadRunLength);
      NameBmpCompression(source.biCompression, refusal.subject.data(), refusal.subject.size());
      return refusal;
    }
  }
  return cutShort;
}

// Below this a block is read: a small block in memory used again costs
// less than mapping and unmapping its pages for every image.
constexpr std::int64_t kFileViewMinBytes = std::int64_t{4} << 20;

// Whether the pixel block is the file's bytes as they stand: stored
// bottom-up, every byte of the block in the file (the last row's padding
// too, as a view must not reach past the end of the file).
bool FileHoldsBlockAsHeld(BmpDecoding decoding, const PixelPlan& plan) {
  return decoding == BmpDecoding::kStored && !plan.topDown && plan.file.blockSize >= kFileViewMinBytes &&
         plan.available >= plan.file.blockSize;
}

}  // namespace

LoadRefusal ReadBmp(ByteStream& file, ImageKinds kinds, std::unique_ptr<DibSection>& section, PixelSource source) {
  const std::uint64_t base = file.Position();
  BmpFormat format;
  BmpDecoding decoding{};
  PixelPlan plan;
  LoadRefusal refusal = ReadBmpFormat(file, kinds, format);
  if (!refusal) refusal = DecideKind(format, kinds, decoding);
  if (!refusal) refusal = PlanPixels(format, decoding, kinds, base, file.Length(), plan);
  if (refusal) return refusal;

  if (source == PixelSource::kFileViewWhenLarge && FileHoldsBlockAsHeld(decoding, plan)) {
    if (auto view = file.MapRange(plan.start, static_cast<std::size_t>(plan.file.blockSize))) {
      return SectionOverFile(plan.held, std::move(view), section);
    }
  }
  refusal = AllocateSection(plan.held, plan.toRead, section);
  if (refusal) return refusal;
  file.Seek(plan.start);
  return DecodePixels(file, format, decoding, plan, *section);
}

}  // namespace spotwise
