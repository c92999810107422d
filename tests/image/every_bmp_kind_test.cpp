// Reading every BMP kind (ImageKinds::kEveryBmp): header sizes, palette depths,
// masks and run-length data, each checked pixel by pixel against what the
// file says, and the refusals that stay whatever the kinds.

#include <gtest/gtest.h>

#include <cstring>

#include "image/dib_image.h"

namespace spotwise {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Append16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Append32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One file: any header size (12 writes the core header), masks where the
// header size wants them, a colour table of `colors` entries (3 bytes each
// after a core header), then the pixel data.
struct Kind {
  std::uint32_t headerSize = 40;
  std::int32_t width = 1, height = 1;
  unsigned bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t clrUsed = 0;
  std::vector<std::uint32_t> masks;  // written after a 40-byte header, inside longer ones
  std::vector<RgbQuad> colors;
  Bytes pixels;
};

Bytes Build(const Kind& k) {
  Bytes header;
  Append32(header, k.headerSize);
  if (k.headerSize == 12) {
    Append16(header, static_cast<unsigned>(k.width));
    Append16(header, static_cast<unsigned>(k.height));
    Append16(header, 1);
    Append16(header, k.bits);
  } else {
    Append32(header, static_cast<std::uint32_t>(k.width));
    Append32(header, static_cast<std::uint32_t>(k.height));
    Append16(header, 1);
    Append16(header, k.bits);
    Append32(header, k.compression);
    Append32(header, static_cast<std::uint32_t>(k.pixels.size()));
    Append32(header, 2835);
    Append32(header, 2835);
    Append32(header, k.clrUsed);
    Append32(header, 0);
    for (std::uint32_t m : k.masks) Append32(header, m);
    header.resize(std::max<std::size_t>(header.size(), k.headerSize), 0);
  }
  for (const RgbQuad& q : k.colors) {
    header.insert(header.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed});
    if (k.headerSize != 12) header.push_back(0);
  }
  Bytes file = {'B', 'M'};
  Append32(file, static_cast<std::uint32_t>(14 + header.size() + k.pixels.size()));
  Append32(file, 0);
  Append32(file, static_cast<std::uint32_t>(14 + header.size()));
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), k.pixels.begin(), k.pixels.end());
  return file;
}

int Load(CDibImage& image, const Bytes& bytes, ImageKinds kinds = ImageKinds::kEveryBmp) {
  MemoryStream stream(bytes);
  return image.LoadFromStream(stream, kinds);
}

// Every pixel, top row first.
std::vector<PixelColor> Pixels(const CDibImage& image) {
  std::vector<PixelColor> out;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) out.push_back(image.ColorAt(x, y));
  return out;
}

constexpr PixelColor C(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return MakePixelColor(r, g, b); }
const std::vector<RgbQuad> kFour = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {9, 9, 9, 0}};  // red, green, blue, grey

TEST(EveryBmpKindTest, EachKindReadsAsItsPixelsShow) {
  struct Case {
    const char* name;
    Kind kind;
    std::vector<PixelColor> expected;  // top row first
  };
  // 24-bit, 2 x 1, the same pixels under every header size.
  const Bytes rgb24 = {30, 20, 10, 60, 50, 40, 0, 0};
  std::vector<Case> cases;
  for (std::uint32_t size : {12u, 40u, 52u, 56u, 108u, 124u}) {
    cases.push_back({"24-bit", Kind{size, 2, 1, 24, 0, 0, {}, {}, rgb24}, {C(10, 20, 30), C(40, 50, 60)}});
  }
  // Palettes: 1 bit (9 pixels, so the second byte of its padded word
  // counts too), 4 bits over two rows bottom-up, 8 bits; biClrUsed shortens
  // the table; a core header's 3-byte table.
  Kind one{40, 9, 1, 1, 0, 0, {}, {{0, 0, 0, 0}, {255, 255, 255, 0}}, {0xa5, 0x80, 0, 0}};
  cases.push_back({"1-bit", one, {C(255, 255, 255), 0, C(255, 255, 255), 0, 0, C(255, 255, 255), 0, C(255, 255, 255),
                                  C(255, 255, 255)}});
  cases.push_back({"4-bit", Kind{40, 3, 2, 4, 0, 4, {}, kFour, {0x30, 0x20, 0, 0, 0x01, 0x20, 0, 0}},
                   {C(255, 0, 0), C(0, 255, 0), C(0, 0, 255), C(9, 9, 9), C(255, 0, 0), C(0, 0, 255)}});
  cases.push_back({"8-bit, biClrUsed 4", Kind{40, 2, 1, 8, 0, 4, {}, kFour, {3, 1, 0, 0}}, {C(9, 9, 9), C(0, 255, 0)}});
  // An index past a short table shows as the grey of its number.
  cases.push_back({"8-bit index past the table", Kind{40, 2, 1, 8, 0, 2, {}, {kFour[0], kFour[1]}, {1, 77, 0, 0}},
                   {C(0, 255, 0), C(77, 77, 77)}});
  cases.push_back({"8-bit core header", Kind{12, 1, 1, 8, 0, 0, {}, std::vector<RgbQuad>(256, kFour[2]), {0, 0, 0, 0}},
                   {C(0, 0, 255)}});
  // 16 bits: 5-5-5 by default, widened as v * 255 / 31 rounded down
  // (4 -> 32, 17 -> 139); 5-6-5 through masks.
  cases.push_back({"16-bit 5-5-5", Kind{40, 2, 1, 16, 0, 0, {}, {}, {0x1f, 0x7c, 0x91, 0x10}},
                   {C(255, 0, 255), C(32, 32, 139)}});
  cases.push_back({"16-bit 5-6-5 masks", Kind{40, 1, 1, 16, 3, 0, {0xf800, 0x07e0, 0x001f}, {}, {0x20, 0x08, 0, 0}},
                   {C(8, 4, 0)}});
  // A 52-byte header holds three masks: blue is the last of them.
  cases.push_back({"16-bit 5-6-5 masks in a 52-byte header",
                   Kind{52, 1, 1, 16, 3, 0, {0xf800, 0x07e0, 0x001f}, {}, {0x21, 0x08, 0, 0}}, {C(8, 4, 8)}});
  // Alpha is ignored, so gaps in its mask do not matter.
  cases.push_back({"16-bit, an alpha mask with gaps",
                   Kind{56, 1, 1, 16, 6, 0, {0x0f00, 0x00f0, 0x000f, 0xa000}, {}, {0x21, 0xf3, 0, 0}}, {C(51, 34, 17)}});
  cases.push_back({"16-bit 4-4-4-4 in a 56-byte header",
                   Kind{56, 1, 1, 16, 6, 0, {0x0f00, 0x00f0, 0x000f, 0xf000}, {}, {0x21, 0xf3, 0, 0}},
                   {C(51, 34, 17)}});
  // 32 bits: blue, green, red, then alpha ignored; masks in any order.
  cases.push_back({"32-bit", Kind{40, 1, 1, 32, 0, 0, {}, {}, {30, 20, 10, 99}}, {C(10, 20, 30)}});
  cases.push_back({"32-bit RGBA masks, 124-byte header",
                   Kind{124, 1, 1, 32, 3, 0, {0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000}, {}, {10, 20, 30, 0}},
                   {C(10, 20, 30)}});
  cases.push_back({"32-bit 10-bit masks keep their top bits",
                   Kind{40, 1, 1, 32, 3, 0, {0x3ff00000, 0x000ffc00, 0x000003ff}, {}, {0xff, 0x03, 0x00, 0x20}},
                   {C(128, 0, 255)}});
  // RLE8, bottom row first: a run, a literal run of 3 (padded) whose last
  // pixel lies past the right edge and is dropped, end of line, a delta over
  // a pixel that stays entry 0, a run, end of bitmap.
  cases.push_back({"RLE8", Kind{40, 4, 2, 8, 1, 4, {}, kFour,
                                {2, 1, 0, 3, 3, 2, 1, 0, 0, 0, 0, 2, 1, 0, 3, 2, 0, 1}},
                   {C(255, 0, 0), C(0, 0, 255), C(0, 0, 255), C(0, 0, 255), C(0, 255, 0), C(0, 255, 0), C(9, 9, 9), C(0, 0, 255)}});
  // RLE4: a run alternates its two nibbles; a literal run of 3 nibbles.
  cases.push_back({"RLE4", Kind{40, 5, 1, 4, 2, 4, {}, kFour, {2, 0x13, 0, 3, 0x20, 0x30, 0, 1}},
                   {C(0, 255, 0), C(9, 9, 9), C(0, 0, 255), C(255, 0, 0), C(9, 9, 9)}});
  // A literal run of 5 nibbles takes three bytes and a padding byte; the
  // run of the row above starts right after them.
  cases.push_back({"RLE4 literal of 5", Kind{40, 5, 2, 4, 2, 4, {}, kFour, {0, 5, 0x01, 0x23, 0x00, 0, 0, 0, 5, 0x32, 0, 1}},
                   {C(9, 9, 9), C(0, 0, 255), C(9, 9, 9), C(0, 0, 255), C(9, 9, 9),
                    C(255, 0, 0), C(0, 255, 0), C(0, 0, 255), C(9, 9, 9), C(255, 0, 0)}});
  // An end of line or a delta may go past the last row before the end of
  // the bitmap, as long as no pixel follows there.
  const std::vector<PixelColor> blueOverGreen = {C(0, 0, 255), C(0, 0, 255), C(0, 255, 0), C(0, 255, 0)};
  cases.push_back({"RLE8, an end of line after the last row's",
                   Kind{40, 2, 2, 8, 1, 4, {}, kFour, {2, 1, 0, 0, 2, 2, 0, 0, 0, 0, 0, 1}}, blueOverGreen});
  cases.push_back({"RLE8, a delta past the last row",
                   Kind{40, 2, 2, 8, 1, 4, {}, kFour, {2, 1, 0, 0, 2, 2, 0, 2, 1, 3, 0, 1}}, blueOverGreen});

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", header " + std::to_string(c.kind.headerSize));
    CDibImage image;
    ASSERT_EQ(Load(image, Build(c.kind)), 1) << image.LastRefusalReason();
    EXPECT_EQ(image.Height(), c.kind.height);
    EXPECT_EQ(Pixels(image), c.expected);
    // Held as 24 bits or as palette indices, never as the file's other forms.
    EXPECT_TRUE(image.BitCount() == 24 || image.BitCount() == 8 || image.BitCount() == static_cast<int>(c.kind.bits));
    EXPECT_EQ(image.Info()->bmiHeader.biCompression, kBiRgb);
  }
}

TEST(EveryBmpKindTest, TopDownFilesOfEveryDecodingHoldTheirTopRowOnTop) {
  // Red above blue, one pixel wide.
  const Kind kinds[] = {
      Kind{40, 1, -2, 8, 0, 4, {}, kFour, {0, 0, 0, 0, 2, 0, 0, 0}},
      Kind{40, 1, -2, 16, 0, 0, {}, {}, {0x00, 0x7c, 0, 0, 0x1f, 0x00, 0, 0}},
      Kind{108, 1, -2, 32, 3, 0, {0xff0000, 0xff00, 0xff, 0}, {}, {0, 0, 255, 0, 255, 0, 0, 0}},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.bits);
    CDibImage image;
    ASSERT_EQ(Load(image, Build(k)), 1) << image.LastRefusalReason();
    EXPECT_EQ(Pixels(image), (std::vector<PixelColor>{C(255, 0, 0), C(0, 0, 255)}));
  }
}

TEST(EveryBmpKindTest, RefusalsNameTheirReason) {
  struct Case {
    const char* name;
    Bytes bytes;
    LoadFailure why;
    const char* reason;
  };
  auto rle8 = [](Bytes data, std::int32_t height = 2) { return Build(Kind{40, 2, height, 8, 1, 4, {}, kFour, data}); };
  Bytes cut = Build(Kind{124, 2, 1, 32, 0, 0, {}, {}, Bytes(8, 1)});
  cut.resize(cut.size() - 1);
  const std::vector<Case> cases = {
      {"a run beyond the last row", rle8({2, 1, 0, 0, 2, 1, 0, 0, 2, 1, 0, 1}), LoadFailure::kBadRunLength,
       "RLE8 data beyond the last row"},
      {"a run after a delta beyond the last row", rle8({0, 2, 0, 3, 1, 1, 0, 1}), LoadFailure::kBadRunLength,
       "RLE8 data beyond the last row"},
      {"a literal run after ends of line beyond the last row", rle8({0, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}),
       LoadFailure::kBadRunLength, "RLE8 data beyond the last row"},
      {"no end of bitmap", rle8({2, 1, 0, 0}), LoadFailure::kShortPixelData, "cut short"},
      {"a literal run cut short", rle8({0, 4, 1, 2}), LoadFailure::kShortPixelData, "cut short"},
      {"a top-down run-length file", rle8({0, 1}, -2), LoadFailure::kUnsupportedLayout, "RLE8"},
      // 40000 x 50000 pixels of entry 0 declared in two bytes: refused before
      // the 2 GB are allocated.
      {"a few bytes declaring gigabytes", Build(Kind{40, 40000, 50000, 8, 1, 4, {}, kFour, {0, 1}}),
       LoadFailure::kSparseData, "declares more pixels than its data can hold"},
      {"32-bit pixels cut short", cut, LoadFailure::kShortPixelData, "cut short"},
      // Set bits apart in a colour mask: decoders read that three ways.
      {"a red mask with gaps", Build(Kind{40, 1, 1, 16, 3, 0, {0x7c01, 0x03e0, 0x001e}, {}, {0, 0, 0, 0}}),
       LoadFailure::kMaskWithGaps, "colour mask with gaps"},
      {"a blue mask with gaps in a 124-byte header",
       Build(Kind{124, 1, 1, 32, 6, 0, {0xff0000, 0xff00, 0x0f0f, 0xff000000}, {}, {0, 0, 0, 0}}),
       LoadFailure::kMaskWithGaps, "colour mask with gaps"},
      {"2-bit", Build(Kind{40, 1, 1, 2, 0, 0, {}, std::vector<RgbQuad>(4), {0, 0, 0, 0}}),
       LoadFailure::kUnsupportedLayout, "2-bit"},
      {"JPEG inside", Build(Kind{40, 1, 1, 24, 4, 0, {}, {}, {0, 0, 0, 0}}), LoadFailure::kUnsupportedLayout,
       "JPEG inside"},
      {"masks on 8 bits", Build(Kind{40, 1, 1, 8, 3, 0, {1, 2, 3}, std::vector<RgbQuad>(256), {0, 0, 0, 0}}),
       LoadFailure::kUnsupportedLayout, "8-bit palette"},
      {"a 64-byte header", Build(Kind{64, 1, 1, 24, 0, 0, {}, {}, {0, 0, 0, 0}}), LoadFailure::kUnsupportedHeader,
       "64-byte header"},
      {"not a BMP", Bytes(60, 'x'), LoadFailure::kNotBmp, "not a BMP"},
      {"a short text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, LoadFailure::kNotBmp, "not a BMP"},
      {"a BMP cut inside its file header", Bytes{'B', 'M', 0, 0}, LoadFailure::kShortFileHeader, "cut short"},
      {"a core header cut short", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 1},
       LoadFailure::kShortInfoHeader, "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDibImage image;
    EXPECT_EQ(Load(image, c.bytes), 0);
    EXPECT_EQ(image.LastLoadFailure(), c.why);
    EXPECT_STREQ(image.LastRefusalReason(), c.reason);
    EXPECT_FALSE(image.EveryKindWouldRead());
  }
}

TEST(EveryBmpKindTest, OnlyTwentyFourBitRefusesOtherKindsFromTheirHeaders) {
  struct Case {
    Kind kind;
    const char* reason;
    bool everyKindReads;
  };
  const std::vector<Case> cases = {
      {Kind{40, 2, 1, 8, 0, 4, {}, kFour, {0, 1, 0, 0}}, "8-bit palette", true},
      {Kind{124, 2, 1, 24, 0, 0, {}, {}, Bytes(8, 0)}, "124-byte header", true},
      {Kind{40, 2, 2, 8, 1, 4, {}, kFour, {0, 1}}, "RLE8", true},
      {Kind{108, 1, 1, 32, 3, 0, {0xff0000, 0xff00, 0xff}, {}, Bytes(4, 0)}, "32-bit with masks, 108-byte header", true},
      {Kind{12, 1, 1, 4, 0, 0, {}, std::vector<RgbQuad>(16), {0, 0, 0, 0}}, "4-bit palette, 12-byte header", true},
      {Kind{40, 1, 1, 2, 0, 0, {}, std::vector<RgbQuad>(4), {0, 0, 0, 0}}, "2-bit", false},
      {Kind{40, 1, 1, 16, 3, 0, {0xf800, 0x07e0, 0x0015}, {}, {0, 0, 0, 0}}, "16-bit with masks", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    CDibImage image;
    EXPECT_EQ(Load(image, Build(c.kind), ImageKinds::kOnly24Bit), 0);
    EXPECT_STREQ(image.LastRefusalReason(), c.reason);
    EXPECT_EQ(image.EveryKindWouldRead(), c.everyKindReads);
    EXPECT_EQ(Load(image, Build(c.kind)), c.everyKindReads ? 1 : 0);  // and every kind reads it
  }
  // A 24-bit file with the 40-byte header is what it reads.
  CDibImage image;
  EXPECT_EQ(Load(image, Build(Kind{40, 2, 1, 24, 0, 0, {}, {}, Bytes(8, 7)}), ImageKinds::kOnly24Bit), 1);
  EXPECT_STREQ(image.LastRefusalReason(), "");
}

TEST(EveryBmpKindTest, AKindRefusedFromItsHeadersReadsNoPixels) {
  // 26000 x 27500 at 8 bits declared over a tiny body: refused as an 8-bit
  // palette before the size of the pixel data is even looked at; every
  // kind refuses it for the bytes it lacks, before allocating them.
  Kind huge{40, 26000, 27500, 8, 0, 0, {}, std::vector<RgbQuad>(256), Bytes(16, 0)};
  CDibImage image;
  EXPECT_EQ(Load(image, Build(huge), ImageKinds::kOnly24Bit), 0);
  EXPECT_EQ(image.LastLoadFailure(), LoadFailure::kOtherKind);
  EXPECT_EQ(Load(image, Build(huge)), 0);
  EXPECT_EQ(image.LastLoadFailure(), LoadFailure::kShortPixelData);
}

}  // namespace
}  // namespace spotwise
