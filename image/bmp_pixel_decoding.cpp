#include "image/bmp_pixel_decoding.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace spotwise {

bool ChunkReader::Refill() {
  // Keep what is left, then read as much as fits and the data holds.
  std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk - end_, left_));
  const std::size_t got = room > 0 ? file_.Read(buffer_.data() + end_, room) : 0;
  // A stream that gives less than its length promised ends here.
  left_ = got < room ? 0 : left_ - got;
  end_ += got;
  return end_ > begin_;
}

std::span<const std::uint8_t> ChunkReader::Take(std::size_t count) {
  count = std::min(count, kChunk);
  if (end_ - begin_ < count) Refill();
  const std::size_t n = std::min(count, end_ - begin_);
  const std::uint8_t* start = buffer_.data() + begin_;
  begin_ += n;
  return {start, n};
}

bool ChunkReader::Skip(std::size_t count) {
  while (count > 0) {
    const std::size_t n = Take(count).size();
    if (n == 0) return false;
    count -= n;
  }
  return true;
}

namespace {

// One channel of a masked pixel.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int excess = 0;  // bits beyond 8, dropped from the bottom
  std::array<std::uint8_t, 256> widened{};

  explicit Channel(std::uint32_t m) : mask(m) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    const int width = std::bit_width(mask >> shift);
    excess = std::max(width - 8, 0);
    const std::uint32_t max = (std::uint32_t{1} << std::min(width, 8)) - 1;
    for (std::uint32_t v = 0; v <= max; ++v) widened[v] = static_cast<std::uint8_t>(v * 255 / max);
  }
  std::uint8_t Of(std::uint32_t pixel) const { return widened[((pixel & mask) >> shift >> excess) & 0xff]; }
};

}  // namespace

bool DecodeMaskedRows(ChunkReader& in, unsigned bitCount, const std::array<std::uint32_t, 4>& masks, bool topDown,
                      std::int64_t width, std::uint8_t* bits, const DibLayout& held) {
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
  const std::size_t bytesPerPixel = bitCount / 8;
  const std::int64_t rowBytes = width * static_cast<std::int64_t>(bytesPerPixel);
  const std::int64_t padding = BytesPerLine(width, bitCount) - rowBytes;
  const std::size_t piece = ChunkReader::kChunk / bytesPerPixel * bytesPerPixel;
  // The file's rows come in the file's order: its stored row r is the row
  // its own layout shows at r (the mapping is its own inverse).
  DibLayout file = held;
  file.bottomUp = !topDown;
  for (std::int64_t fileRow = 0; fileRow < held.rows; ++fileRow) {
    const std::int64_t shown = file.StoredRow(fileRow);
    std::uint8_t* out = bits + held.StoredRow(shown) * held.stride;
    for (std::int64_t left = rowBytes; left > 0;) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(piece)));
      const std::span<const std::uint8_t> got = in.Take(want);
      if (got.size() < want) return false;
      const std::uint8_t* p = got.data();
      for (std::size_t i = 0; i < want; i += bytesPerPixel, out += 3) {
        const std::uint32_t pixel = bytesPerPixel == 2
                                        ? std::uint32_t{p[i]} | std::uint32_t{p[i + 1]} << 8
                                        : std::uint32_t{p[i]} | std::uint32_t{p[i + 1]} << 8 |
                                              std::uint32_t{p[i + 2]} << 16 | std::uint32_t{p[i + 3]} << 24;
        out[0] = blue.Of(pixel);
        out[1] = green.Of(pixel);
        out[2] = red.Of(pixel);
      }
      left -= static_cast<std::int64_t>(want);
    }
    // Some writers leave out the last row's padding.
    if (fileRow + 1 < held.rows && !in.Skip(static_cast<std::size_t>(padding))) return false;
  }
  return true;
}

namespace {

// How many of `count` pixels from column x lie within the width: writers pad
// rows to whole words with runs past the right edge, which are dropped.
int Shown(std::int64_t x, int count, std::int64_t width) {
  return static_cast<int>(std::clamp<std::int64_t>(width - x, 0, count));
}

// The longest command: a literal run of 255 bytes, its two-byte opening and
// its padding byte.
constexpr std::size_t kLongestCommand = 258;

// Bytes of a buffer that holds at least one whole command: read without a
// check per byte.
struct UncheckedBytes {
  const std::uint8_t* data;
  std::size_t at = 0;
  int Next() { return data[at++]; }
  std::span<const std::uint8_t> Take(std::size_t count) {
    const std::span<const std::uint8_t> taken(data + at, count);
    at += count;
    return taken;
  }
  bool Skip(std::size_t count) {
    at += count;
    return true;
  }
};

enum class Step { kMore, kDecoded, kEndsEarly, kOverruns };

struct RunLengthState {
  bool fourBit;
  std::int64_t width;
  std::uint8_t* bits;
  const DibLayout& held;
  // y counts the file's rows, which run bottom-up, so the row shown at
  // StoredRow(y) of a bottom-up layout.
  std::int64_t x = 0, y = 0;
  std::uint8_t* row = nullptr;  // where row y is held, once it is known

  std::uint8_t* At(int shown) {
    if (shown <= 0) return nullptr;
    if (!row) {
      DibLayout file = held;
      file.bottomUp = true;
      row = bits + held.StoredRow(file.StoredRow(y)) * held.stride;
    }
    return row + x;
  }
  void NextRows(std::int64_t rows) {
    y += rows;
    if (rows) row = nullptr;
  }
};

// Decodes one command from `in` (a ChunkReader, or UncheckedBytes where a
// whole command is known to be there).
template <class Bytes>
Step DecodeCommand(Bytes& in, RunLengthState& s) {
  const int count = in.Next();
  const int value = in.Next();
  if (value < 0) return Step::kEndsEarly;
  if (count > 0) {
    if (s.y >= s.held.rows) return Step::kOverruns;
    const int shown = Shown(s.x, count, s.width);
    if (std::uint8_t* p = s.At(shown)) {
      if (!s.fourBit) {
        // Runs are mostly of one or two pixels: no call for those.
        const auto v = static_cast<std::uint8_t>(value);
        if (shown <= 2) {
          p[0] = v;
          p[shown - 1] = v;
        } else {
          std::memset(p, v, static_cast<std::size_t>(shown));
        }
      } else {
        const auto high = static_cast<std::uint8_t>(value >> 4), low = static_cast<std::uint8_t>(value & 15);
        for (int i = 0; i < shown; ++i) p[i] = i % 2 == 0 ? high : low;
      }
    }
    s.x += count;
    return Step::kMore;
  }
  switch (value) {
    // Moves may go past the last row (writers end it with one); only a
    // pixel there is refused.
    case 0:  // end of line
      s.x = 0;
      s.NextRows(1);
      return Step::kMore;
    case 1:  // end of bitmap
      return Step::kDecoded;
    case 2: {  // delta: move right and up
      const int dx = in.Next();
      const int dy = in.Next();
      if (dy < 0) return Step::kEndsEarly;
      s.x += dx;
      s.NextRows(dy);
      return Step::kMore;
    }
    default: {  // `value` pixels as they are, padded to a whole 16-bit word
      if (s.y >= s.held.rows) return Step::kOverruns;
      const int shown = Shown(s.x, value, s.width);
      const std::size_t bytes = s.fourBit ? static_cast<std::size_t>(value + 1) / 2 : static_cast<std::size_t>(value);
      const std::span<const std::uint8_t> got = in.Take(bytes);
      if (got.size() < bytes) return Step::kEndsEarly;
      if (std::uint8_t* p = s.At(shown)) {
        if (!s.fourBit) {
          std::memcpy(p, got.data(), static_cast<std::size_t>(shown));
        } else {
          for (int i = 0; i < shown; ++i) {
            const std::uint8_t b = got[static_cast<std::size_t>(i / 2)];
            p[i] = i % 2 == 0 ? static_cast<std::uint8_t>(b >> 4) : static_cast<std::uint8_t>(b & 15);
          }
        }
      }
      if (bytes % 2 == 1 && !in.Skip(1)) return Step::kEndsEarly;
      s.x += value;
      return Step::kMore;
    }
  }
}

}  // namespace

RunLengthResult DecodeRunLength(ChunkReader& in, bool fourBit, std::int64_t width, std::uint8_t* bits,
                                const DibLayout& held) {
  RunLengthState state{fourBit, width, bits, held};
  for (;;) {
    Step step = Step::kMore;
    const std::span<const std::uint8_t> ahead = in.Buffered(kLongestCommand);
    if (ahead.size() >= kLongestCommand) {
      // Most of the data: whole commands straight from the buffer.
      UncheckedBytes fast{ahead.data()};
      while (step == Step::kMore && fast.at + kLongestCommand <= ahead.size()) step = DecodeCommand(fast, state);
      in.Advance(fast.at);
    } else {
      step = DecodeCommand(in, state);  // near the end of the data
    }
    switch (step) {
      case Step::kMore: break;
      case Step::kDecoded: return RunLengthResult::kDecoded;
      case Step::kEndsEarly: return RunLengthResult::kEndsEarly;
      case Step::kOverruns: return RunLengthResult::kOverruns;
    }
  }
}

}  // namespace spotwise
