#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/bmp_structs.h"
#include "platform/file_view.h"
#include "platform/pixel_block_budget.h"

namespace spotwise {

// Every pixel count must fit a signed 32-bit integer, so per-image counts can
// never overflow.
inline constexpr std::int64_t kMaxDibPixels = 0x7fffffff;
// Byte offsets into a block are signed 32-bit values as well.
inline constexpr std::int64_t kMaxDibBlockBytes = 0x7fffffff;

// Bytes per row of a pixel block: the bit width rounded up to whole 32-bit
// words. Worked in 64 bits, so no width overflows it.
std::int64_t BytesPerLine(std::int64_t width, std::int64_t bitCount);

// How the pixel block of a header is laid out.
struct DibLayout {
  std::int64_t stride = 0;    // bytes per row, padded to a multiple of 4
  std::int64_t rowBytes = 0;  // bytes per row that hold pixels (no padding)
  std::int64_t rows = 0;      // absolute height
  std::int64_t blockSize = 0; // stride * rows
  bool bottomUp = true;       // a positive biHeight: the top row is stored last

  // Where the row shown at displayedRow (0 is the top) is stored: the one
  // place that knows bottom-up from top-down.
  std::int64_t StoredRow(std::int64_t displayedRow) const { return bottomUp ? rows - 1 - displayedRow : displayedRow; }
  // The lowest stored row among the top `count` displayed rows, from which
  // those rows lie one stride apart in some order.
  std::int64_t FirstStoredRowOf(std::int64_t count) const { return bottomUp ? rows - count : 0; }
};

// The layout of the block a header describes, or the reason it cannot be
// held: a bit count other than 1, 4, 8, 16, 24 or 32, a compressed format,
// a width below 1, a height of 0 or INT32_MIN, more than kMaxDibPixels
// pixels, or a block larger than kMaxDibBlockBytes. All arithmetic is 64-bit.
struct DibLayoutResult {
  DibLayout layout;
  const char* refusal = nullptr;  // null when the header can be held
};
DibLayoutResult DescribeDibLayout(const BitmapInfoHeader& header);

// A pixel block laid out as a header describes, with the header and colour
// table it was created from. The block starts zero-filled.
class DibSection {
 public:
  // Throws ResourceError when the header cannot be held or memory runs out,
  // or when the block exceeds the whole pixel-block budget in force on the
  // thread (pixel_block_budget.h); waits while it does not fit beside the
  // blocks that budget already holds.
  // callerFills: how many bytes from the start the caller overwrites at once
  // (a loader reading the pixels straight in); a block used again (see
  // PixelBlockReuse) leaves them as they were instead of zeroing them first.
  static std::unique_ptr<DibSection> Create(const BitmapInfo& info, std::size_t callerFills = 0);
  // A block whose bytes are a view of the file it was loaded from
  // (file_view.h), as large as the header's block; it counts in the
  // thread's budget as Create's blocks do, and throws as Create does.
  static std::unique_ptr<DibSection> CreateOverFile(const BitmapInfo& info, std::unique_ptr<FileView> view);
  ~DibSection();
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;

  const BitmapInfoHeader& Header() const { return info_.bmiHeader; }
  // The colour-table entries the section was created with (2, 16 or 256 for
  // 1, 4 and 8 bits; none otherwise).
  std::span<const RgbQuad> ColorTable() const;
  const DibLayout& Layout() const { return layout_; }
  std::uint8_t* Bits() { return bits_; }
  const std::uint8_t* Bits() const { return bits_; }
  // Whether the block is a view of a file that has changed since it was
  // mapped (FileView::Changed): its pixels may not be the file's. False
  // for a block in memory of its own.
  bool FileChanged() const { return view_ && view_->Changed(); }
  // Whether the block is a view of a file (its pixels the file's pages).
  bool IsFileView() const { return view_ != nullptr; }

 private:
  DibSection(const BitmapInfo& info, const DibLayout& layout, std::uint8_t* bits, std::size_t capacity,
             std::unique_ptr<PixelBlockBudget::Reservation> reservation);
  static std::unique_ptr<PixelBlockBudget::Reservation> Reserve(std::size_t size);

  BitmapInfo info_;
  DibLayout layout_;
  std::uint8_t* bits_;
  std::size_t capacity_;  // bytes allocated, at least the block size
  // The block's bytes in the budget of the thread that made it, if any: it
  // goes with the block when the block is kept for reuse.
  std::unique_ptr<PixelBlockBudget::Reservation> reservation_;
  std::unique_ptr<FileView> view_;  // the bytes, when they are a file's
};

// While one of these lives on a thread, the last large pixel block freed on
// that thread is kept and used again for the next large one made there. A
// report loads image after image, and fresh memory costs more to touch than
// the pixels cost to read (bench/loader_bench); a reused block is already
// touched. The kept block is freed when the last such scope ends, so nothing
// is held outside a run.
class PixelBlockReuse {
 public:
  PixelBlockReuse();
  ~PixelBlockReuse();
  // Frees the block kept on the calling thread now (a thread that waits
  // for work while another waits for budget).
  static void FreeSpare();
  PixelBlockReuse(const PixelBlockReuse&) = delete;
  PixelBlockReuse& operator=(const PixelBlockReuse&) = delete;
};

// Number of colour-table entries for a bit count: 2, 16 or 256 for 1, 4 and
// 8 bits, 0 for every other value.
int ColorTableEntries(unsigned bitCount);

}  // namespace spotwise
