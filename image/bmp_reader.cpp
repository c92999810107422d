// Reading Windows BMP files into a CDibImage.
//
// Every check that can refuse a file runs before the pixel block is
// allocated, and none of them trusts a header field beyond what the stream
// really holds: a 200-byte file never makes us allocate gigabytes.

#include <algorithm>
#include <array>

#include "image/dib_image.h"
#include "platform/resource_error.h"

namespace spotwise {
namespace {

template <std::size_t N>
bool ReadExactly(ByteStream& file, std::array<std::uint8_t, N>& out) {
  return file.Read(out.data(), N) == N;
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

}  // namespace

int CDibImage::LoadFromFile(const std::string& path) {
  auto file = FileStream::Open(path);
  if (!file) return Fail(LoadFailure::kCannotOpen);
  return LoadFromStream(*file);
}

int CDibImage::LoadFromStream(ByteStream& file) {
  m_lastFailure = LoadFailure::kNone;
  const std::uint64_t base = file.Position();

  std::array<std::uint8_t, BitmapFileHeader::kSize> fileBytes;
  if (!ReadExactly(file, fileBytes)) return Fail(LoadFailure::kShortFileHeader);
  const BitmapFileHeader fileHeader = DecodeFileHeader(fileBytes);
  if (fileHeader.bfType != kBmpMagic) return Fail(LoadFailure::kNotBmp);

  std::array<std::uint8_t, BitmapInfoHeader::kSize> infoBytes;
  if (!ReadExactly(file, infoBytes)) return Fail(LoadFailure::kShortInfoHeader);
  BitmapInfo info{};
  info.bmiHeader = DecodeInfoHeader(infoBytes);
  BitmapInfoHeader& header = info.bmiHeader;
  // The 12-byte core header and the 108- and 124-byte extended ones are not read.
  if (header.biSize != BitmapInfoHeader::kSize) return Fail(LoadFailure::kUnsupportedHeader);

  // The colour table directly follows the header, whatever bfOffBits says;
  // biClrUsed is not consulted.
  const int entries = NumColorEntries(header.biBitCount);
  std::array<std::uint8_t, kMaxColorEntries * RgbQuad::kSize> table;
  const std::size_t tableBytes = static_cast<std::size_t>(entries) * RgbQuad::kSize;
  if (file.Read(table.data(), tableBytes) != tableBytes) return Fail(LoadFailure::kShortColorTable);
  for (std::size_t i = 0; i < static_cast<std::size_t>(entries); ++i) {
    info.bmiColors[i] = DecodeRgbQuad(std::span<const std::uint8_t, RgbQuad::kSize>(table.data() + i * RgbQuad::kSize, RgbQuad::kSize));
  }

  if (fileHeader.bfSize < fileHeader.bfOffBits) return Fail(LoadFailure::kBadPixelOffset);
  const std::int64_t declared = std::int64_t{fileHeader.bfSize} - fileHeader.bfOffBits;

  // A top-down file is held bottom-up like any other; INT32_MIN cannot be
  // negated and is refused along with every layout we cannot hold.
  const bool topDown = header.biHeight < 0;
  DibLayoutResult described = DescribeDibLayout(header);
  if (described.refusal) return Fail(LoadFailure::kUnsupportedLayout);
  const DibLayout layout = described.layout;
  if (topDown) header.biHeight = -header.biHeight;

  // The image is complete when every pixel byte is there: the block less the
  // padding of its last row, which some writers leave out. A bfSize that
  // understates the data is forgiven when the file holds the bytes; one that
  // claims more than the file holds is not.
  const std::int64_t required = layout.blockSize - (layout.stride - layout.rowBytes);
  const std::int64_t needed = std::max(declared, required);
  const std::uint64_t pixelStart = base + fileHeader.bfOffBits;
  const std::uint64_t length = file.Length();
  const std::int64_t available =
      length > pixelStart ? static_cast<std::int64_t>(std::min<std::uint64_t>(length - pixelStart, INT64_MAX)) : 0;
  if (available < needed) return Fail(LoadFailure::kShortPixelData);

  header.biSizeImage = declared >= required ? static_cast<std::uint32_t>(declared)
                                            : static_cast<std::uint32_t>(layout.blockSize);

  // Read straight into the block; extra bytes after it are left unread.
  const auto toRead = static_cast<std::size_t>(std::min(needed, layout.blockSize));
  std::unique_ptr<DibSection> section;
  try {
    section = DibSection::Create(info, toRead);
  } catch (const ResourceError&) {
    return Fail(LoadFailure::kNoMemory);
  }
  file.Seek(pixelStart);
  if (file.Read(section->Bits(), toRead) < static_cast<std::size_t>(required)) {
    // The file shrank after its length was taken.
    return Fail(LoadFailure::kShortPixelData);
  }
  if (topDown) StoreTopDownRows(section->Bits(), section->Layout());
  if (!AdoptSection(std::move(section))) return Fail(LoadFailure::kNoMemory);
  return 1;
}

}  // namespace spotwise
