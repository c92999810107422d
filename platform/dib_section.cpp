#include "platform/dib_section.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>  // madvise, for large pages
#endif

#include "platform/resource_error.h"

namespace spotwise {

int ColorTableEntries(unsigned bitCount) {
  switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

std::int64_t BytesPerLine(std::int64_t width, std::int64_t bitCount) {
  return ((width * bitCount + 31) & ~std::int64_t{31}) / 8;
}

DibLayoutResult DescribeDibLayout(const BitmapInfoHeader& header) {
  DibLayoutResult result;
  switch (header.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: result.refusal = "unsupported bit count"; return result;
  }
  if (header.biCompression != kBiRgb) {
    result.refusal = "compressed pixel data";
    return result;
  }
  if (header.biWidth <= 0) {
    result.refusal = "width below 1";
    return result;
  }
  // INT32_MIN has no positive counterpart, so it cannot stand for a top-down
  // image of 2^31 rows.
  if (header.biHeight == 0 || header.biHeight == std::numeric_limits<std::int32_t>::min()) {
    result.refusal = "invalid height";
    return result;
  }
  const std::int64_t width = header.biWidth;
  const std::int64_t rows = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
  if (width * rows > kMaxDibPixels) {
    result.refusal = "too many pixels";
    return result;
  }
  const std::int64_t bits = width * header.biBitCount;
  const std::int64_t stride = BytesPerLine(width, header.biBitCount);
  const std::int64_t block = stride * rows;
  if (block > kMaxDibBlockBytes) {
    result.refusal = "pixel block too large";
    return result;
  }
  result.layout = DibLayout{stride, (bits + 7) / 8, rows, block, header.biHeight > 0};
  return result;
}

namespace {

// Blocks below this size are cheap to make; only larger ones are kept.
constexpr std::size_t kReusableBlockBytes = std::size_t{8} << 20;

struct SpareBlock {
  std::uint8_t* bits = nullptr;
  std::size_t capacity = 0;
  PixelBlockBudget::Reservation* reservation = nullptr;  // the block's bytes in a budget
  void Free() {
    std::free(bits);
    delete reservation;
    bits = nullptr;
    capacity = 0;
    reservation = nullptr;
  }
  // No destructor: a thread-local object with one registers it on first
  // use, which allocates, and glibc ends the program when that fails. The
  // last PixelBlockReuse of a thread frees the block.
};
thread_local int t_reuseScopes = 0;
thread_local SpareBlock t_spare;

// During a run (a report, whose workers each load their first image into
// fresh memory at the same time), a fresh large block is asked for in 2 MB
// pages: the first touch of 4 KB pages, one fault each, cost 8 workers more
// than their tallies (8 segmented 12 MP images: 84 -> 54 ms with --jobs 8).
// Outside a run blocks stay on ordinary pages, where the kernel never has to
// compact memory to find a large page while the user waits. Null when the
// memory cannot be had.
std::uint8_t* NewBlockOnHugePages(std::size_t size, std::size_t callerFills, std::size_t& capacity) {
#if defined(MADV_HUGEPAGE)
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  auto* bits = static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, rounded));
  if (!bits) return nullptr;
  ::madvise(bits, rounded, MADV_HUGEPAGE);  // a hint; ordinary pages if refused
  std::memset(bits + callerFills, 0, size - callerFills);
  capacity = rounded;
  return bits;
#else
  (void)size, (void)callerFills, (void)capacity;
  return nullptr;
#endif
}

}  // namespace

PixelBlockReuse::PixelBlockReuse() { ++t_reuseScopes; }

PixelBlockReuse::~PixelBlockReuse() {
  if (--t_reuseScopes == 0) t_spare.Free();
}

void PixelBlockReuse::FreeSpare() { t_spare.Free(); }

std::unique_ptr<DibSection> DibSection::Create(const BitmapInfo& info, std::size_t callerFills) {
  DibLayoutResult described = DescribeDibLayout(info.bmiHeader);
  if (described.refusal) throw ResourceError(described.refusal);
  const auto size = static_cast<std::size_t>(described.layout.blockSize);
  callerFills = std::min(callerFills, size);
  std::uint8_t* bits = nullptr;
  std::size_t capacity = size;
  std::unique_ptr<PixelBlockBudget::Reservation> reservation;
  if (t_spare.bits) {
    // The kept block serves when it is large enough and not wastefully
    // larger; otherwise it is not what this run needs and goes back (with
    // its bytes in the budget, before this block asks for its own).
    if (t_spare.capacity >= size && t_spare.capacity / 2 <= size) {
      bits = t_spare.bits;
      capacity = t_spare.capacity;
      reservation.reset(t_spare.reservation);
      t_spare = SpareBlock{};
      std::memset(bits + callerFills, 0, size - callerFills);
    } else {
      t_spare.Free();
    }
  }
  if (!bits) reservation = Reserve(size);
  if (!bits && t_reuseScopes > 0 && size >= kReusableBlockBytes) bits = NewBlockOnHugePages(size, callerFills, capacity);
  // calloc hands large blocks out as fresh zero pages, so zero-filling costs
  // nothing extra.
  if (!bits) bits = static_cast<std::uint8_t*>(std::calloc(size, 1));
  if (!bits) throw ResourceError("out of memory for the pixel block");
  try {
    return std::unique_ptr<DibSection>(new DibSection(info, described.layout, bits, capacity, std::move(reservation)));
  } catch (const std::bad_alloc&) {
    std::free(bits);
    throw;
  }
}

std::unique_ptr<PixelBlockBudget::Reservation> DibSection::Reserve(std::size_t size) {
  bool refused = false;
  auto reservation = PixelBlockBudget::ReserveOnThisThread(size, refused);
  if (refused) throw ResourceError("out of memory for the pixel block");
  return reservation;
}

std::unique_ptr<DibSection> DibSection::CreateOverFile(const BitmapInfo& info, std::unique_ptr<FileView> view) {
  DibLayoutResult described = DescribeDibLayout(info.bmiHeader);
  if (described.refusal) throw ResourceError(described.refusal);
  const auto size = static_cast<std::size_t>(described.layout.blockSize);
  if (!view || view->Size() < size) throw ResourceError("the file holds too few bytes for the pixel block");
  // The mapped pages count as a block of memory would: a report's workers
  // hold no more of them than the budget allows.
  auto reservation = Reserve(size);
  std::unique_ptr<DibSection> section(
      new DibSection(info, described.layout, view->Bytes(), view->Size(), std::move(reservation)));
  section->view_ = std::move(view);
  return section;
}

DibSection::DibSection(const BitmapInfo& info, const DibLayout& layout, std::uint8_t* bits, std::size_t capacity,
                       std::unique_ptr<PixelBlockBudget::Reservation> reservation)
    : info_(info), layout_(layout), bits_(bits), capacity_(capacity), reservation_(std::move(reservation)) {}

DibSection::~DibSection() {
  if (view_) return;  // the view unmaps itself
  if (t_reuseScopes > 0 && capacity_ >= kReusableBlockBytes) {
    t_spare.Free();
    t_spare.bits = bits_;
    t_spare.capacity = capacity_;
    t_spare.reservation = reservation_.release();
  } else {
    std::free(bits_);
  }
}

std::span<const RgbQuad> DibSection::ColorTable() const {
  return std::span<const RgbQuad>(info_.bmiColors.data(),
                                  static_cast<std::size_t>(ColorTableEntries(info_.bmiHeader.biBitCount)));
}

}  // namespace spotwise
