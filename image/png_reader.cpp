// Reading PNG files with libpng, in three steps like the BMP reader: the
// chunks and the kind from the file's own structure (a walk over the chunk
// headers, which reads no pixel data), the held block and the bounds, then
// libpng's decoding straight into the held rows.

#include "image/png_reader.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>

#include "image/held_block.h"

namespace spotwise {
namespace {

constexpr std::uint32_t ChunkType(const char (&name)[5]) {
  return std::uint32_t{static_cast<std::uint8_t>(name[0])} << 24 | std::uint32_t{static_cast<std::uint8_t>(name[1])} << 16 |
         std::uint32_t{static_cast<std::uint8_t>(name[2])} << 8 | std::uint32_t{static_cast<std::uint8_t>(name[3])};
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// What the chunk walk learns.
struct PngStructure {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int paletteEntries = 0;
  std::array<RgbQuad, 256> palette{};
  std::int64_t idatBytes = 0;
};

constexpr std::size_t kSignatureBytes = 8;

// Walks every chunk header from the signature to IEND. A chunk that runs
// past the end of the stream, or a stream that ends before IEND, is cut
// short; a first chunk that is not IHDR is damaged.
LoadRefusal WalkChunks(ByteStream& file, PngStructure& png) {
  const LoadRefusal cutShort = LoadRefusal::Of(LoadFailure::kShortPixelData);
  const LoadRefusal damaged = LoadRefusal::Of(LoadFailure::kDamagedData, "PNG");
  const std::uint64_t length = file.Length();
  std::uint64_t at = file.Position() + kSignatureBytes;
  bool first = true;
  for (;;) {
    std::uint8_t head[8];
    file.Seek(at);
    if (file.Read(head, sizeof head) != sizeof head) return cutShort;
    const std::uint32_t size = BigEndian32(head);
    const std::uint32_t type = BigEndian32(head + 4);
    if (size > 0x7fffffffu) return damaged;  // PNG's own limit on a chunk
    const std::uint64_t next = at + 12 + size;
    if (next > length) return cutShort;
    if (first != (type == ChunkType("IHDR"))) return damaged;
    first = false;
    if (type == ChunkType("IHDR")) {
      std::uint8_t data[13];
      if (size != sizeof data || file.Read(data, sizeof data) != sizeof data) return damaged;
      png.width = BigEndian32(data);
      png.height = BigEndian32(data + 4);
      png.bitDepth = data[8];
      png.colorType = data[9];
    } else if (type == ChunkType("PLTE")) {
      std::uint8_t data[768];
      if (size % 3 != 0 || size > sizeof data || file.Read(data, size) != size) return damaged;
      png.paletteEntries = static_cast<int>(size / 3);
      for (int i = 0; i < png.paletteEntries; ++i) {
        const std::uint8_t* rgb = data + 3 * i;
        png.palette[static_cast<std::size_t>(i)] = RgbQuad{rgb[2], rgb[1], rgb[0], 0};
      }
    } else if (type == ChunkType("IDAT")) {
      png.idatBytes += size;
    } else if (type == ChunkType("IEND")) {
      return {};
    }
    at = next;
  }
}

// How one kind is held, by colour type and bit depth.
struct PngKind {
  int colorType;
  unsigned bitDepths;  // bit n set: depth n is read
  unsigned heldBits;   // 8 (indices into greys or the palette) or 24
  unsigned channels;   // samples per pixel in the file
  const char* name;    // for the refusal of the depths not read
  bool values16;       // 16 bits are read, as values
};

constexpr unsigned Depths(std::initializer_list<int> depths) {
  unsigned set = 0;
  for (int d : depths) set |= 1u << d;
  return set;
}

constexpr PngKind kPngKinds[] = {
    {PNG_COLOR_TYPE_GRAY, Depths({1, 2, 4, 8, 16}), 8, 1, "grey", true},
    {PNG_COLOR_TYPE_GRAY_ALPHA, Depths({8, 16}), 8, 2, "grey and alpha", true},
    {PNG_COLOR_TYPE_PALETTE, Depths({1, 2, 4, 8}), 8, 1, "palette", false},
    {PNG_COLOR_TYPE_RGB, Depths({8}), 24, 3, "RGB", false},
    {PNG_COLOR_TYPE_RGB_ALPHA, Depths({8}), 24, 4, "RGBA", false},
};

LoadRefusal DecideKind(const PngStructure& png, const PngKind*& kind) {
  const auto* found = std::find_if(std::begin(kPngKinds), std::end(kPngKinds),
                                   [&](const PngKind& k) { return k.colorType == png.colorType; });
  if (found == std::end(kPngKinds) || png.bitDepth < 1 || png.bitDepth > 16) {
    return LoadRefusal::Of(LoadFailure::kDamagedData, "PNG");
  }
  if ((found->bitDepths >> png.bitDepth & 1) == 0) {
    char words[LoadRefusal::kRoom];
    std::snprintf(words, sizeof words, "%d-bit %s PNG", png.bitDepth, found->name);
    return LoadRefusal::Of(LoadFailure::kUnsupportedLayout, words);
  }
  kind = found;
  return {};
}

// What libpng's callbacks share with the reader.
struct PngSession {
  ByteStream* file = nullptr;
  std::exception_ptr ioError;  // a read the system refused, raised again afterwards
  bool cutShort = false;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

void OnPngRead(png_structp png, png_bytep data, std::size_t count) {
  auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
  std::size_t got = 0;
  try {
    got = session->file->Read(data, count);
  } catch (...) {
    session->ioError = std::current_exception();
  }
  if (got != count) {
    session->cutShort = true;
    png_error(png, "cut short");
  }
}

// Where libpng's rows go: the held block's rows, or the 16-bit values.
struct RowTarget {
  std::uint8_t* first = nullptr;
  std::int64_t stride = 0;
  std::int64_t rows = 0;
  std::int64_t rowBytes = 0;
  bool bottomUp = false;
  std::uint8_t* Row(std::int64_t y) const { return first + (bottomUp ? rows - 1 - y : y) * stride; }
};

// libpng's decoding into the target rows. Only plain values live here: an
// error jumps back out of libpng to the setjmp.
bool DecodeRows(png_structp png, png_infop info, const RowTarget& target, unsigned channels) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int type = png_get_color_type(png, info);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (type == PNG_COLOR_TYPE_PALETTE && depth < 8) png_set_packing(png);
  if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  if (type & PNG_COLOR_MASK_COLOR && type != PNG_COLOR_TYPE_PALETTE) png_set_bgr(png);
  if (depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The transforms leave exactly the held samples, or the file is not what
  // its walk said.
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(target.rowBytes) || png_get_channels(png, info) != channels) {
    png_error(png, "unexpected row size");
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (std::int64_t y = 0; y < target.rows; ++y) png_read_row(png, target.Row(y), nullptr);
  }
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

LoadRefusal ReadPng(ByteStream& file, DecodedImage& decoded) {
  const std::uint64_t base = file.Position();
  PngStructure png;
  const PngKind* kind = nullptr;
  LoadRefusal refusal = WalkChunks(file, png);
  if (!refusal) refusal = DecideKind(png, kind);
  if (refusal) return refusal;

  BitmapInfo held;
  refusal = PlanHeldBlock(png.width, png.height, kind->heldBits, held);
  if (refusal) return refusal;
  // The rows as Deflate's output: one filter byte and the packed samples
  // each (interlaced data has a few more filter bytes, never fewer).
  const std::int64_t rowBytes = (std::int64_t{png.width} * kind->channels * png.bitDepth + 7) / 8;
  if (png.height * (rowBytes + 1) > kPngMaxDeflateRatio * png.idatBytes) {
    return LoadRefusal::Of(LoadFailure::kSparseData);
  }
  if (png.colorType == PNG_COLOR_TYPE_PALETTE) {
    // An index past the palette shows black, as it does in libpng's own
    // expansion.
    std::copy(png.palette.begin(), png.palette.end(), held.bmiColors.begin());
  } else if (kind->heldBits == 8) {
    FillGreyTable(held);
  }

  DecodedImage image;
  refusal = AllocateSection(held, 0, image.section);
  const bool values = png.bitDepth == 16;
  if (!refusal && values) refusal = AllocateValues(std::uint64_t{png.width} * png.height, image.values);
  if (refusal) return refusal;
  RowTarget target;
  if (values) {
    target = {reinterpret_cast<std::uint8_t*>(image.values.data()), std::int64_t{png.width} * 2, png.height,
              std::int64_t{png.width} * 2, false};
  } else {
    const DibLayout& layout = image.section->Layout();
    target = {image.section->Bits(), layout.stride, layout.rows, layout.rowBytes, layout.bottomUp};
  }
  file.Seek(base);
  PngSession session;
  session.file = &file;
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, OnPngError, OnPngWarning);
  png_infop info = reader ? png_create_info_struct(reader) : nullptr;
  if (!info) {
    png_destroy_read_struct(&reader, nullptr, nullptr);
    return LoadRefusal::Of(LoadFailure::kNoMemory);
  }
  png_set_read_fn(reader, &session, OnPngRead);
  const bool read = DecodeRows(reader, info, target, values ? 1 : kind->heldBits / 8);
  png_destroy_read_struct(&reader, &info, nullptr);
  if (session.ioError) std::rethrow_exception(session.ioError);
  if (!read) return session.cutShort ? LoadRefusal::Of(LoadFailure::kShortPixelData)
                                     : LoadRefusal::Of(LoadFailure::kDamagedData, "PNG");
  if (values) ShowValuesAsGreys(image.values, *image.section);
  decoded = std::move(image);
  return {};
}

}  // namespace spotwise
