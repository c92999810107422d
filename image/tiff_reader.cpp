// Reading TIFF pages with libtiff, in three steps like the BMP reader: the
// kind from the page's directory, the held block and the bounds of every
// strip or tile, then libtiff's decoding of each strip or tile and its
// samples copied into the held rows. Strips and tiles are independent, so a
// large page is decoded on several threads, each through a TIFF handle of
// its own over the same stream (a libtiff handle is not shared between
// threads; the stream's reads take turns).

#include "image/tiff_reader.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "image/held_block.h"
#include "platform/run_in_parallel.h"
#include "platform/usable_resources.h"

namespace spotwise {
namespace {

// The stream libtiff reads through, with the stream's position at the
// file's first byte as libtiff's offset 0.
struct TiffSession {
  ByteStream* file = nullptr;
  std::uint64_t base = 0;
  std::uint64_t size = 0;
  std::uint64_t at = 0;
  std::exception_ptr ioError;  // a read the system refused, raised again afterwards
  bool failed = false;         // libtiff reported an error
  // Taken around each read while several handles share the stream.
  std::mutex* streamTurn = nullptr;
};

tmsize_t OnRead(thandle_t handle, void* buffer, tmsize_t count) {
  auto* s = static_cast<TiffSession*>(handle);
  if (count < 0) return -1;
  std::unique_lock<std::mutex> turn;
  if (s->streamTurn) turn = std::unique_lock(*s->streamTurn);
  try {
    s->file->Seek(s->base + s->at);
    const std::size_t got = s->file->Read(buffer, static_cast<std::size_t>(count));
    s->at += got;
    return static_cast<tmsize_t>(got);
  } catch (...) {
    s->ioError = std::current_exception();
    return -1;
  }
}

tmsize_t OnWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t OnSeek(thandle_t handle, toff_t offset, int whence) {
  auto* s = static_cast<TiffSession*>(handle);
  std::uint64_t from = 0;
  if (whence == SEEK_CUR) from = s->at;
  if (whence == SEEK_END) from = s->size;
  if (offset > UINT64_MAX - from) return static_cast<toff_t>(-1);
  s->at = from + offset;
  return s->at;
}

int OnClose(thandle_t) { return 0; }
toff_t OnSize(thandle_t handle) { return static_cast<TiffSession*>(handle)->size; }
int OnMap(thandle_t, void**, toff_t*) { return 0; }
void OnUnmap(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char*, const char*, va_list) {
  static_cast<TiffSession*>(user)->failed = true;
  return 1;  // handled: nothing is printed
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff's process-wide handlers print to standard error; every message
// of ours goes to the handlers of each file instead.
void SilenceGlobalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

// One open TIFF, closed at the end of its scope.
class OpenTiff {
 public:
  // The TIFF whose first byte is at the stream's position.
  explicit OpenTiff(ByteStream& file) : OpenTiff(file, file.Position()) {}
  // The TIFF whose first byte is at base.
  OpenTiff(ByteStream& file, std::uint64_t base) {
    SilenceGlobalHandlers();
    session_.file = &file;
    session_.base = base;
    const std::uint64_t length = file.Length();
    session_.size = length > session_.base ? length - session_.base : 0;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return;
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &session_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &session_);
    // What libtiff allocates for itself (strip tables, codec state); the
    // pixels are ours.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, 256 << 20);
    // "m": read through the stream, never a mapping of the file.
    tiff_ = TIFFClientOpenExt("", "rm", &session_, OnRead, OnWrite, OnSeek, OnClose, OnSize, OnMap, OnUnmap, options);
    TIFFOpenOptionsFree(options);
  }
  ~OpenTiff() {
    if (tiff_) TIFFClose(tiff_);
    session_.file->Seek(session_.base);
  }
  OpenTiff(const OpenTiff&) = delete;
  OpenTiff& operator=(const OpenTiff&) = delete;

  TIFF* get() const { return tiff_; }
  TiffSession& session() { return session_; }
  // Raises a read error that libtiff's callbacks kept.
  void RethrowIoError() const {
    if (session_.ioError) std::rethrow_exception(session_.ioError);
  }

 private:
  TiffSession session_;
  TIFF* tiff_ = nullptr;
};

// How a page's samples become held pixels.
enum class TiffKind { kGrey, kGrey16, kPalette, kRgb8 };

struct TiffPage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samples = 1;
  bool planar = false;
  bool tiled = false;
  std::uint16_t compression = COMPRESSION_NONE;
  TiffKind kind = TiffKind::kGrey;
  std::uint16_t bits = 8;  // of a grey or palette sample: 1, 2, 4 or 8
};

struct CompressionKind {
  std::uint16_t compression;
  const char* name;
  std::int64_t ratio;  // 0: not read
};

constexpr CompressionKind kCompressions[] = {
    {COMPRESSION_NONE, "", 1},
    {COMPRESSION_LZW, "LZW", 4096},
    {COMPRESSION_ADOBE_DEFLATE, "Deflate", 1032},
    {COMPRESSION_DEFLATE, "Deflate", 1032},
    {COMPRESSION_PACKBITS, "PackBits", 64},
    {COMPRESSION_ZSTD, "ZSTD", 32768},
    {COMPRESSION_CCITTRLE, "CCITT", 0},
    {COMPRESSION_CCITTFAX3, "CCITT G3", 0},
    {COMPRESSION_CCITTFAX4, "CCITT G4", 0},
    {COMPRESSION_LZMA, "LZMA", 0},
    {COMPRESSION_JBIG, "JBIG", 0},
    {COMPRESSION_WEBP, "WebP", 0},
    {COMPRESSION_JXL, "JPEG XL", 0},
    {34712, "JPEG 2000", 0},
};

const CompressionKind* FindCompression(std::uint16_t compression) {
  const auto* found = std::find_if(std::begin(kCompressions), std::end(kCompressions),
                                   [&](const CompressionKind& c) { return c.compression == compression; });
  return found == std::end(kCompressions) ? nullptr : found;
}

LoadRefusal Named(const char* format, unsigned number = 0) {
  char words[LoadRefusal::kRoom];
  std::snprintf(words, sizeof words, format, number);
  return LoadRefusal::Of(LoadFailure::kUnsupportedLayout, words);
}

// Step 1: the kind the directory declares, and whether it is read.
LoadRefusal DecideKind(TIFF* tif, TiffPage& page) {
  std::uint16_t bits = 1, format = SAMPLEFORMAT_UINT, photometric = 0, planar = PLANARCONFIG_CONTIG;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &page.compression);
  const bool hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 1;
  page.planar = planar == PLANARCONFIG_SEPARATE;
  page.bits = bits;
  page.tiled = TIFFIsTiled(tif) != 0;

  if (page.compression == COMPRESSION_JPEG || page.compression == COMPRESSION_OJPEG) {
    return LoadRefusal::Of(LoadFailure::kLossy);
  }
  if (format == SAMPLEFORMAT_IEEEFP) return Named("floating-point samples");
  if (format != SAMPLEFORMAT_UINT) return Named("signed or complex samples");
  if (page.samples > 4) return Named("%u samples (more than 4)", page.samples);
  if (page.samples == 0) return LoadRefusal::Of(LoadFailure::kDamagedData, "TIFF");
  if (!hasPhotometric) return Named("TIFF without a colour model");
  if (photometric == PHOTOMETRIC_SEPARATED) return Named("CMYK");

  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      if (!(bits == 8 || bits == 16 || (page.samples == 1 && (bits == 1 || bits == 2 || bits == 4)))) {
        return Named("%u-bit grey TIFF", bits);
      }
      page.kind = bits == 16 ? TiffKind::kGrey16 : TiffKind::kGrey;
      break;
    case PHOTOMETRIC_PALETTE:
      if (page.samples != 1 || !(bits == 1 || bits == 2 || bits == 4 || bits == 8)) {
        return Named("%u-bit palette TIFF", bits);
      }
      page.kind = TiffKind::kPalette;
      break;
    case PHOTOMETRIC_RGB:
      if (bits != 8 || page.samples < 3) return Named("%u-bit RGB TIFF", bits);
      page.kind = TiffKind::kRgb8;
      break;
    case PHOTOMETRIC_YCBCR: return Named("YCbCr TIFF");
    default: return Named("TIFF colour model %u", photometric);
  }

  const CompressionKind* compression = FindCompression(page.compression);
  if (!compression) return Named("TIFF compression %u", page.compression);
  if (compression->ratio == 0 || !TIFFIsCODECConfigured(page.compression)) {
    char words[LoadRefusal::kRoom];
    std::snprintf(words, sizeof words, "%s compression", compression->name);
    return LoadRefusal::Of(LoadFailure::kUnsupportedLayout, words);
  }
  return {};
}

unsigned HeldBits(TiffKind kind) { return kind == TiffKind::kRgb8 ? 24 : 8; }

// One decoded strip or tile: where it lies in the page and how its bytes
// are laid out.
struct Piece {
  std::uint32_t x = 0, y = 0;         // top-left pixel in the page
  std::uint32_t width = 0, rows = 0;  // of the piece (a tile may overhang)
  std::uint32_t plane = 0;            // the sample of a planar page
  std::int64_t stride = 0;            // bytes per row of the piece
};

// How the page is cut into strips or tiles, numbered as libtiff numbers
// them: row of pieces by row, plane by plane.
struct Pieces {
  std::uint32_t pieceWidth = 0, pieceRows = 0;
  std::uint32_t across = 0, down = 0, planes = 1;
  std::int64_t stride = 0;
  std::uint64_t Count() const { return std::uint64_t{across} * down * planes; }
  Piece At(const TiffPage& page, std::uint64_t i) const {
    Piece piece;
    piece.plane = static_cast<std::uint32_t>(i / (std::uint64_t{across} * down));
    const std::uint64_t inPlane = i % (std::uint64_t{across} * down);
    piece.x = static_cast<std::uint32_t>(inPlane % across * pieceWidth);
    piece.y = static_cast<std::uint32_t>(inPlane / across * pieceRows);
    piece.width = pieceWidth;
    // A strip past the last row holds only the rows left; a tile is whole.
    piece.rows = page.tiled ? pieceRows : std::min(pieceRows, page.height - piece.y);
    piece.stride = stride;
    return piece;
  }
};

std::uint32_t CeilDiv(std::uint32_t a, std::uint32_t b) { return a / b + (a % b != 0); }

LoadRefusal CutIntoPieces(TIFF* tif, const TiffPage& page, Pieces& pieces) {
  const LoadRefusal damaged = LoadRefusal::Of(LoadFailure::kDamagedData, "TIFF");
  pieces.planes = page.planar ? page.samples : 1;
  if (page.tiled) {
    if (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &pieces.pieceWidth) != 1 ||
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &pieces.pieceRows) != 1 || pieces.pieceWidth == 0 ||
        pieces.pieceRows == 0) {
      return damaged;
    }
    pieces.stride = static_cast<std::int64_t>(TIFFTileRowSize64(tif));
  } else {
    pieces.pieceWidth = page.width;
    pieces.pieceRows = page.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &pieces.pieceRows);
    pieces.pieceRows = std::clamp<std::uint32_t>(pieces.pieceRows, 1, page.height);
    pieces.stride = static_cast<std::int64_t>(TIFFScanlineSize64(tif));
  }
  pieces.across = CeilDiv(page.width, pieces.pieceWidth);
  pieces.down = CeilDiv(page.height, pieces.pieceRows);
  const std::uint32_t striles = page.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  // A tile's rows must fit the scratch block as a strip's do.
  if (pieces.stride <= 0 || pieces.stride > kMaxDibBlockBytes / pieces.pieceRows || striles != pieces.Count()) {
    return damaged;
  }
  return {};
}

// Bytes a piece decodes to.
std::int64_t PieceBytes(const Piece& piece) { return piece.stride * piece.rows; }

// Step 2: every strile within the file, and none declaring more than its
// compression can make of its bytes.
LoadRefusal CheckPieces(TIFF* tif, const TiffPage& page, const Pieces& pieces, std::uint64_t size) {
  const std::int64_t ratio = TiffMaxRatio(page.compression);
  for (std::uint64_t i = 0; i < pieces.Count(); ++i) {
    int error = 0;
    const auto strile = static_cast<std::uint32_t>(i);
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, strile, &error);
    const std::uint64_t count = error ? 0 : TIFFGetStrileByteCountWithErr(tif, strile, &error);
    if (error) return LoadRefusal::Of(LoadFailure::kDamagedData, "TIFF");
    if (offset > size || count > size - offset) return LoadRefusal::Of(LoadFailure::kShortPixelData);
    // Counts fit 63 bits here: they lie within the file.
    const std::int64_t bytes = PieceBytes(pieces.At(page, i));
    if (ratio == 1 && static_cast<std::int64_t>(count) < bytes) return LoadRefusal::Of(LoadFailure::kShortPixelData);
    if (static_cast<std::int64_t>(count) < (bytes + ratio - 1) / ratio) return LoadRefusal::Of(LoadFailure::kSparseData);
  }
  return {};
}

// A piece's samples into the held rows, clipped to the page.
void StorePiece(const TiffPage& page, const Piece& piece, const std::uint8_t* data, DecodedImage& image) {
  DibSection& section = *image.section;
  const std::uint32_t rows = std::min(piece.rows, page.height - piece.y);
  const std::uint32_t width = std::min(piece.width, page.width - piece.x);
  const std::uint32_t step = page.planar ? 1 : page.samples;
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint8_t* in = data + r * piece.stride;
    std::uint8_t* out = HeldRow(section, piece.y + r);
    switch (page.kind) {
      case TiffKind::kGrey:
      case TiffKind::kPalette:
        if (piece.plane != 0) break;
        if (page.bits == 8) {
          for (std::uint32_t x = 0; x < width; ++x) out[piece.x + x] = in[x * step];
        } else {
          // Packed from the high bits; a grey value widened to 8 bits as
          // PNG and Pillow widen it, a palette index as it is.
          const unsigned bits = page.bits, mask = (1u << bits) - 1;
          const unsigned scale = page.kind == TiffKind::kGrey ? 255 / mask : 1;
          for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t bit = std::size_t{x} * bits;
            const unsigned value = in[bit / 8] >> (8 - bits - bit % 8) & mask;
            out[piece.x + x] = static_cast<std::uint8_t>(value * scale);
          }
        }
        break;
      case TiffKind::kGrey16: {
        if (piece.plane != 0) break;
        // libtiff hands 16-bit samples over in the machine's order.
        std::uint16_t* values = image.values.data() + (std::size_t{piece.y} + r) * page.width + piece.x;
        for (std::uint32_t x = 0; x < width; ++x) std::memcpy(values + x, in + 2 * std::size_t{x} * step, 2);
        break;
      }
      case TiffKind::kRgb8:
        if (page.planar) {
          if (piece.plane > 2) break;  // extra samples
          std::uint8_t* o = out + 3 * std::size_t{piece.x} + (2 - piece.plane);
          for (std::uint32_t x = 0; x < width; ++x) o[3 * x] = in[x];
        } else {
          std::uint8_t* o = out + 3 * std::size_t{piece.x};
          for (std::uint32_t x = 0; x < width; ++x, in += step, o += 3) {
            o[0] = in[2];
            o[1] = in[1];
            o[2] = in[0];
          }
        }
        break;
    }
  }
}

bool Wanted(const TiffPage& page, const Piece& piece) {
  // Planes past the colour ones (alpha) are not even decoded.
  return piece.plane < (page.kind == TiffKind::kRgb8 ? 3u : 1u);
}

// A page of fewer decoded bytes than this for each thread is not worth
// another handle and thread.
constexpr std::int64_t kDecodedBytesPerThread = std::int64_t{1} << 20;
// What the further handles may hold together: each reads the page's tables
// of strip or tile offsets and byte counts again (16 bytes a piece, which a
// hostile file can make hundreds of megabytes), so a page of very many
// pieces gets fewer threads, or one, rather than that many copies.
constexpr std::uint64_t kFurtherHandlesBytes = std::uint64_t{64} << 20;

// The threads that decode a page: as many as asked (0: the processors not
// kept busy by others), no more than the pieces wanted, each with its share
// of bytes, and no more further handles than kFurtherHandlesBytes holds.
std::size_t DecodeThreads(int asked, const TiffPage& page, const Pieces& pieces) {
  std::uint64_t wanted = 0;
  std::int64_t bytes = 0;
  for (std::uint64_t i = 0; i < pieces.Count(); ++i) {
    const Piece piece = pieces.At(page, i);
    if (!Wanted(page, piece)) continue;
    ++wanted;
    // Each within the block size (CutIntoPieces); the sum is only wanted
    // up to what would keep every thread busy.
    bytes = std::min(bytes + PieceBytes(piece), kDecodedBytesPerThread << 12);
  }
  const std::uint64_t worth = static_cast<std::uint64_t>(std::max<std::int64_t>(1, bytes / kDecodedBytesPerThread));
  // No overflow: the count is libtiff's 32-bit count of pieces (CutIntoPieces).
  const std::uint64_t handleBytes = pieces.Count() * 16 + (std::uint64_t{64} << 10);
  const std::uint64_t room = 1 + kFurtherHandlesBytes / handleBytes;
  if (std::min({wanted, worth, room}) < 2) return 1;  // no need to ask for the processors
  const auto threads = static_cast<std::uint64_t>(asked > 0 ? asked : IdleUsableProcessors());
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(std::min({wanted, worth, room}), 1, threads));
}

// A second handle on the page the first describes, for another thread; null
// when it cannot be opened there or does not cut the page as the first
// does (a file changed under the reader).
std::unique_ptr<OpenTiff> OpenAgain(OpenTiff& first, std::uint32_t pageIndex, const Pieces& pieces,
                                    const TiffPage& page) {
  auto again = std::make_unique<OpenTiff>(*first.session().file, first.session().base);
  again->RethrowIoError();
  TIFF* tif = again->get();
  if (!tif || (pageIndex > 0 && TIFFSetDirectory(tif, pageIndex) != 1)) return nullptr;
  TiffPage described;
  Pieces cut;
  if (DecideKind(tif, described) || CutIntoPieces(tif, described, cut)) return nullptr;
  const bool same = described.width == page.width && described.height == page.height &&
                    described.samples == page.samples && described.planar == page.planar &&
                    described.tiled == page.tiled && described.compression == page.compression &&
                    described.kind == page.kind && described.bits == page.bits &&
                    cut.pieceWidth == pieces.pieceWidth && cut.pieceRows == pieces.pieceRows &&
                    cut.stride == pieces.stride && cut.Count() == pieces.Count();
  return same ? std::move(again) : nullptr;
}

// Step 3: each strip or tile decoded and stored, on up to `threads`
// threads. Pieces are handed out one at a time; each is stored in rows
// (or, for a planar page, samples) of its own, so the threads never write
// the same byte.
LoadRefusal DecodePieces(OpenTiff& open, std::uint32_t pageIndex, const TiffPage& page, const Pieces& pieces,
                         int threads, DecodedImage& image) {
  // The first decoder is the page's own handle; each further one brings
  // its own handle and scratch rows.
  struct Decoder {
    std::unique_ptr<OpenTiff> own;
    OpenTiff* tiff;
    std::vector<std::uint8_t> scratch;
  };
  const auto scratchBytes = static_cast<std::size_t>(pieces.stride * pieces.pieceRows);
  const std::size_t threadsWanted = DecodeThreads(threads, page, pieces);
  std::vector<Decoder> decoders;
  try {
    decoders.reserve(threadsWanted);
    decoders.push_back({nullptr, &open, std::vector<std::uint8_t>(scratchBytes)});
  } catch (const std::bad_alloc&) {
    return LoadRefusal::Of(LoadFailure::kNoMemory);
  }
  try {
    while (decoders.size() < threadsWanted) {
      std::unique_ptr<OpenTiff> again = OpenAgain(open, pageIndex, pieces, page);
      if (!again) break;
      decoders.push_back({std::move(again), nullptr, std::vector<std::uint8_t>(scratchBytes)});
      decoders.back().tiff = decoders.back().own.get();
    }
  } catch (const std::bad_alloc&) {
    // No memory for one more decoder: those made do the work.
  }
  std::mutex streamTurn;
  if (decoders.size() > 1) {
    for (Decoder& decoder : decoders) decoder.tiff->session().streamTurn = &streamTurn;
  }
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> incomplete{false};
  RunInParallel(decoders.size(), [&](std::size_t t) {
    OpenTiff& user = *decoders[t].tiff;
    TIFF* tif = user.get();
    std::uint8_t* buffer = decoders[t].scratch.data();
    while (!incomplete.load(std::memory_order_relaxed)) {
      const std::uint64_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= pieces.Count()) return;
      const Piece piece = pieces.At(page, i);
      if (!Wanted(page, piece)) continue;
      const auto bytes = static_cast<tmsize_t>(PieceBytes(piece));
      const auto strile = static_cast<std::uint32_t>(i);
      const tmsize_t got = page.tiled ? TIFFReadEncodedTile(tif, strile, buffer, bytes)
                                      : TIFFReadEncodedStrip(tif, strile, buffer, bytes);
      if (got != bytes || user.session().failed || user.session().ioError) {
        incomplete = true;
        return;
      }
      StorePiece(page, piece, buffer, image);
    }
  });
  for (Decoder& decoder : decoders) {
    decoder.tiff->session().streamTurn = nullptr;
    decoder.tiff->RethrowIoError();
  }
  if (incomplete) return LoadRefusal::Of(LoadFailure::kReadInPart, "TIFF");
  return {};
}

}  // namespace

std::int64_t TiffMaxRatio(std::uint16_t compression) {
  const CompressionKind* c = FindCompression(compression);
  return c ? c->ratio : 0;
}

std::uint32_t CountTiffPages(ByteStream& file) {
  OpenTiff open(file);
  if (!open.get()) {
    open.RethrowIoError();
    return 0;
  }
  // libtiff's count stops at a directory whose link to the next one is cut
  // off, though that directory itself reads (ReadTiff finds it): each page
  // that opens after the count is a page too, or it would be missing from
  // the list without a word.
  tdir_t pages = TIFFNumberOfDirectories(open.get());
  while (pages < kMaxTiffPages && TIFFSetDirectory(open.get(), pages) == 1) ++pages;
  open.RethrowIoError();
  return pages;
}

LoadRefusal ReadTiff(ByteStream& file, std::uint32_t page, int threads, DecodedImage& decoded) {
  OpenTiff open(file);
  TIFF* tif = open.get();
  open.RethrowIoError();
  if (!tif) return LoadRefusal::Of(LoadFailure::kDamagedData, "TIFF");
  if (page >= kMaxTiffPages || (page > 0 && TIFFSetDirectory(tif, page) != 1)) {
    open.RethrowIoError();
    return LoadRefusal::Of(LoadFailure::kDamagedData, "TIFF");
  }
  TiffPage described;
  LoadRefusal refusal = DecideKind(tif, described);
  if (refusal) return refusal;
  BitmapInfo held;
  refusal = PlanHeldBlock(described.width, described.height, HeldBits(described.kind), held);
  if (refusal) return refusal;
  Pieces pieces;
  refusal = CutIntoPieces(tif, described, pieces);
  if (refusal) return refusal;
  refusal = CheckPieces(tif, described, pieces, open.session().size);
  open.RethrowIoError();
  if (refusal) return refusal;

  if (described.kind == TiffKind::kPalette) {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || !red || !green || !blue) {
      return LoadRefusal::Of(LoadFailure::kDamagedData, "TIFF");
    }
    // libtiff holds 2^bits entries.
    for (std::size_t i = 0; i < (std::size_t{1} << described.bits); ++i) {
      held.bmiColors[i] = RgbQuad{static_cast<std::uint8_t>(blue[i] >> 8), static_cast<std::uint8_t>(green[i] >> 8),
                                  static_cast<std::uint8_t>(red[i] >> 8), 0};
    }
  } else if (described.kind != TiffKind::kRgb8) {
    FillGreyTable(held);
  }

  DecodedImage image;
  refusal = AllocateSection(held, 0, image.section);
  const bool values = described.kind == TiffKind::kGrey16;
  if (!refusal && values) refusal = AllocateValues(std::uint64_t{described.width} * described.height, image.values);
  if (!refusal) refusal = DecodePieces(open, page, described, pieces, threads, image);
  if (refusal) return refusal;
  if (values) ShowValuesAsGreys(image.values, *image.section);
  decoded = std::move(image);
  return {};
}

}  // namespace spotwise
