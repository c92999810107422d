#pragma once

// Decoding pixel data that is not held as stored: 16- and 32-bit pixels
// through their masks into 24-bit rows, and run-length data into 8-bit
// indices. Both read the file in small pieces through a fixed buffer, so
// decoding allocates nothing, and neither reads past the bytes it is given.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_stream.h"
#include "platform/dib_section.h"

namespace spotwise {

// Sequential reads of at most `limit` bytes from a stream's position.
class ChunkReader {
 public:
  static constexpr std::size_t kChunk = 16384;
  ChunkReader(ByteStream& file, std::uint64_t limit) : file_(file), left_(limit) {}

  // The next min(count, kChunk) bytes; fewer only where the data ends.
  std::span<const std::uint8_t> Take(std::size_t count);
  // The next byte, or -1 where the data ends.
  int Next() { return begin_ < end_ ? buffer_[begin_++] : Refill() ? buffer_[begin_++] : -1; }
  // Passes over count bytes; false where the data ends first.
  bool Skip(std::size_t count);
  // The bytes read ahead, at least min(count, kChunk) unless the data ends
  // first; Advance passes over some of them.
  std::span<const std::uint8_t> Buffered(std::size_t count) {
    if (end_ - begin_ < count) Refill();
    return {buffer_.data() + begin_, end_ - begin_};
  }
  void Advance(std::size_t count) { begin_ += count; }

 private:
  bool Refill();

  ByteStream& file_;
  std::uint64_t left_;  // bytes not yet read from the stream
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::array<std::uint8_t, kChunk> buffer_;
};

// Fills a 24-bit block (blue, green, red as stored) from rows of 16- or
// 32-bit pixels. Each channel is cut out by its mask; one of fewer than 8
// bits is widened to 0-255 as v * 255 / max, rounded down, one of more keeps
// its top 8 bits; alpha is ignored. The file's rows are stored top row first
// when topDown. False when the data ends early.
bool DecodeMaskedRows(ChunkReader& in, unsigned bitCount, const std::array<std::uint32_t, 4>& masks, bool topDown,
                      std::int64_t width, std::uint8_t* bits, const DibLayout& held);

enum class RunLengthResult { kDecoded, kEndsEarly, kOverruns };

// Fills a zeroed 8-bit block from RLE8 or RLE4 data (bottom row first):
// runs, literal runs, end of line, delta and end of bitmap. Pixels the data
// never sets stay 0; pixels past the right edge (writers pad rows with them)
// are dropped. A run beyond the last row is refused (an end of line or a
// delta may go past it), and so is data that ends before its end-of-bitmap
// mark.
RunLengthResult DecodeRunLength(ChunkReader& in, bool fourBit, std::int64_t width, std::uint8_t* bits,
                                const DibLayout& held);

}  // namespace spotwise
