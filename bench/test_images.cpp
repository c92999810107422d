/*
 * Paints test pictures from one seeded random sequence and packs them into a BMP file held in
 * memory. MakeTestBmp sizes the buffer, writes the headers and, for an indexed picture, the colour
 * table, then has one Painter fill the pixel rows. The Painter's constructor and its row methods
 * draw from the same generator, so a draw added, dropped or moved changes the bytes that follow
 * it.
 */
#include "bench/test_images.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "platform/bmp_structs.h"

namespace spotwise::bench {
namespace {

// SplitMix64: tiny, fast, and the same sequence everywhere.
struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
};

// Blue in a photo or scan needs the upper limit: at fx = fy = 1023 it comes to 40 + 179 + 63 = 282
// before grain and is held at 255, where a bare cast would wrap to 26.
std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Paints rows top first, so the random sequence runs in reading order, as
// blue, green, red triples.
class Painter {
 public:
  Painter(const std::string& kind, int width, int height, std::uint64_t seed)
      : kind_(kind), width_(width), height_(height), random_{seed} {
    if (kind_ == "segmented") {
      // Bubbles of three colours on a grey background; centres and radii
      // from the seed, sizes relative to the picture.
      const std::int64_t scale = std::min(width, height);
      for (int i = 0; i < 40; ++i) {
        Bubble b;
        b.cx = static_cast<std::int64_t>(random_.Next() % static_cast<std::uint64_t>(width));
        b.cy = static_cast<std::int64_t>(random_.Next() % static_cast<std::uint64_t>(height));
        // From 2 % to 9.9 % of the shorter side: 60 to 297 pixels for 4000 x 3000. Multiplying
        // before dividing keeps the fraction.
        b.r = scale * static_cast<std::int64_t>(20 + random_.Next() % 80) / 1000;
        b.colour = static_cast<int>(random_.Next() % 3);
        bubbles_.push_back(b);
      }
    } else if (kind_ == "colors10" || kind_ == "colors1000") {
      colours_.resize(kind_ == "colors10" ? 10 : 1000);
      for (std::uint32_t& c : colours_) c = static_cast<std::uint32_t>(random_.Next() & 0xffffff);
    }
  }

  // One 8-bit index per pixel: a diagonal gradient with grain.
  void IndexRow(int y, std::uint8_t* out) {
    const int fy = static_cast<int>(static_cast<std::int64_t>(y) * 1024 / height_);
    for (int x = 0; x < width_; ++x) {
      const int fx = static_cast<int>(static_cast<std::int64_t>(x) * 1024 / width_);
      // The far corner can reach 2046 / 8 + 7 = 262, which the cast wraps to 6, still an index
      // into the 256 entries.
      out[x] = static_cast<std::uint8_t>((fx + fy) / 8 + static_cast<int>(random_.Next() & 7));
    }
  }

  // Fills 3 * width_ bytes and leaves the row's padding alone. The last branch takes segmented and
  // also any unknown kind, which has no bubbles and comes out plain grey.
  void Row(int y, std::uint8_t* out) {
    if (kind_ == "random") {
      for (int x = 0; x < width_; ++x) {
        const std::uint64_t v = random_.Next();
        out[3 * x] = static_cast<std::uint8_t>(v);
        out[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        out[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
      }
    } else if (!colours_.empty()) {
      for (int x = 0; x < width_; ++x) {
        const std::uint32_t c = colours_[random_.Next() % colours_.size()];
        out[3 * x] = static_cast<std::uint8_t>(c);
        out[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
        out[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
      }
    } else if (kind_ == "mask") {
      std::uint64_t bits = 0;
      // One draw serves 64 pixels, a bit each, and each row starts with a new draw: a row of 100
      // takes two and drops 28 bits.
      for (int x = 0; x < width_; ++x, bits >>= 1) {
        if (x % 64 == 0) bits = random_.Next();
        std::fill(out + 3 * x, out + 3 * x + 3, static_cast<std::uint8_t>((bits & 1) ? 255 : 0));
      }
    } else if (kind_ == "photo" || kind_ == "scan") {
      // A scan has a quarter of the grain of a photo, so fewer colours.
      const int bits = kind_ == "photo" ? 4 : 2;
      // Grain runs from -half to half - 1: -8 to 7 for a photo, -2 to 1 for a scan.
      const int mask = (1 << bits) - 1, half = 1 << (bits - 1);
      const int fy = static_cast<int>(static_cast<std::int64_t>(y) * 1024 / height_);
      for (int x = 0; x < width_; ++x) {
        const int fx = static_cast<int>(static_cast<std::int64_t>(x) * 1024 / width_);
        const std::uint64_t grain = random_.Next();
        const int n0 = static_cast<int>(grain & mask) - half;
        const int n1 = static_cast<int>((grain >> 4) & mask) - half;
        const int n2 = static_cast<int>((grain >> 8) & mask) - half;
        out[3 * x] = Clamp(40 + fy * 180 / 1024 + ((fx * fy) >> 14) + n2);
        out[3 * x + 1] = Clamp(20 + (fx + fy) * 100 / 1024 + n1);
        out[3 * x + 2] = Clamp(30 + fx * 200 / 1024 + n0);
      }
    } else {
      static const std::uint8_t kColours[4][3] = {{200, 200, 200}, {220, 40, 40}, {30, 180, 30}, {40, 60, 220}};
      for (int x = 0; x < width_; ++x) {
        int colour = -1;  // the background
        for (const Bubble& b : bubbles_) {
          const std::int64_t dx = x - b.cx, dy = y - b.cy;
          // No early exit: where bubbles overlap, the last in the list wins.
          if (dx * dx + dy * dy <= b.r * b.r) colour = b.colour;
        }
        const std::uint8_t* c = kColours[colour + 1];
        std::copy(c, c + 3, out + 3 * x);
      }
    }
  }

 private:
  struct Bubble {
    std::int64_t cx, cy, r;
    int colour;
  };
  std::string kind_;
  int width_, height_;
  SplitMix64 random_;
  std::vector<Bubble> bubbles_;
  std::vector<std::uint32_t> colours_;
};

}  // namespace

// Keep in step with the kinds Painter tells apart; MakeTestBmp does not call this and would paint
// an unlisted kind as plain grey.
bool IsTestImageKind(const std::string& kind) {
  return kind == "photo" || kind == "scan" || kind == "random" || kind == "segmented" || kind == "colors10" ||
         kind == "colors1000" || kind == "mask" || kind == "palette";
}

std::vector<std::uint8_t> MakeTestBmp(const std::string& kind, int width, int height, std::uint64_t seed) {
  const bool palette = kind == "palette";
  const std::uint16_t bits = palette ? 8 : 24;
  const std::size_t tableBytes = palette ? 4 * 256 : 0;
  // Rounded up to a multiple of 4, as BMP rows must be: 5 pixels of 24 bits are 15 bytes, stored
  // in 16.
  const std::size_t stride = (static_cast<std::size_t>(width) * (bits / 8) + 3) / 4 * 4;
  const std::size_t offBits = BitmapFileHeader::kSize + BitmapInfoHeader::kSize + tableBytes;
  const std::size_t block = stride * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> file(offBits + block, 0);

  const BitmapFileHeader fileHeader{kBmpMagic, static_cast<std::uint32_t>(offBits + block), 0, 0,
                                    static_cast<std::uint32_t>(offBits)};
  const BitmapInfoHeader info{40,   width, height, 1, bits, kBiRgb, static_cast<std::uint32_t>(block), 2835, 2835,
                              palette ? 256u : 0u, 0};
  EncodeFileHeader(fileHeader, std::span<std::uint8_t, BitmapFileHeader::kSize>(file.data(), BitmapFileHeader::kSize));
  EncodeInfoHeader(info, std::span<std::uint8_t, BitmapInfoHeader::kSize>(file.data() + BitmapFileHeader::kSize,
                                                                           BitmapInfoHeader::kSize));
  // 256 distinct colours (blue, green, red, reserved).
  std::uint8_t* table = file.data() + BitmapFileHeader::kSize + BitmapInfoHeader::kSize;
  // Runs no times for a 24-bit file, where table already points at the pixels. Blue is the index
  // itself, so entries differ even where red wraps: entry 31 has 257, stored as 1.
  for (std::size_t i = 0; i < tableBytes / 4; ++i) {
    table[4 * i] = static_cast<std::uint8_t>(i);
    table[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
    table[4 * i + 2] = static_cast<std::uint8_t>(i * 7 + 40);
  }
  Painter painter(kind, width, height, seed);
  std::uint8_t* pixels = file.data() + offBits;
  for (int y = 0; y < height; ++y) {
    // With a positive height BMP rows lie bottom-up, so y = 0 goes last in the file, while
    // painting still runs top first.
    std::uint8_t* row = pixels + static_cast<std::size_t>(height - 1 - y) * stride;
    if (palette) {
      painter.IndexRow(y, row);
    } else {
      painter.Row(y, row);
    }
  }
  return file;
}

bool WriteTestBmp(const std::string& path, const std::string& kind, int width, int height, std::uint64_t seed) {
  const std::vector<std::uint8_t> bytes = MakeTestBmp(kind, width, height, seed);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // fclose comes first so that the file is closed even after a short write, and because buffered
  // bytes may fail only then. A failed write can leave a partial file behind.
  return std::fclose(out) == 0 && written;
}

}  // namespace spotwise::bench
