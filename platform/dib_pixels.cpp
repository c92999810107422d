/*
 * Unpacks stored pixels into device colours, taking stride and row order from DescribeDibLayout
 * and colours up to 8 bits from the header's table.
 */
#include "platform/dib_pixels.h"

#include "platform/dib_section.h"

namespace spotwise {

void ReadDibRow(const BitmapInfo& info, const std::uint8_t* bits, int row, int x, int count, DeviceColor* out) {
  const BitmapInfoHeader& h = info.bmiHeader;
  DibLayoutResult described = DescribeDibLayout(h);
  // A refused header leaves out unwritten, so the caller must not read it as filled.
  if (described.refusal) return;
  const DibLayout& layout = described.layout;
  const std::uint8_t* line = bits + layout.StoredRow(row) * layout.stride;
  auto fromTable = [&info](unsigned index) {
    const RgbQuad& q = info.bmiColors[index & 0xff];
    return MakePixelColor(q.rgbRed, q.rgbGreen, q.rgbBlue);
  };
  for (int i = 0; i < count; ++i) {
    const std::int64_t px = x + i;
    switch (h.biBitCount) {
      // The leftmost pixel sits in the highest bit: px 10 is bit 5 of byte 1.
      case 1: out[i] = fromTable((line[px / 8] >> (7 - px % 8)) & 1); break;
      case 4: out[i] = fromTable((line[px / 2] >> (px % 2 == 0 ? 4 : 0)) & 0xf); break;
      case 8: out[i] = fromTable(line[px]); break;
      case 16: {
        const unsigned v = line[2 * px] | line[2 * px + 1] << 8;
        // Copying the top bits into the low ones spans the full byte range: 31 gives 248 | 7 =
        // 255, 16 gives 132.
        auto widen = [](unsigned five) { return static_cast<std::uint8_t>(five << 3 | five >> 2); };
        out[i] = MakePixelColor(widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31));
        break;
      }
      case 24: out[i] = MakePixelColor(line[3 * px + 2], line[3 * px + 1], line[3 * px]); break;
      case 32: out[i] = MakePixelColor(line[4 * px + 2], line[4 * px + 1], line[4 * px]); break;
      default: out[i] = 0; break;
    }
  }
}

}  // namespace spotwise
