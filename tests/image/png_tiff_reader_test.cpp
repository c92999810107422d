// The PNG and TIFF readers on files built here byte by byte: what each kind
// holds, the refusals with their words, the bounds checked before the pixel
// block is allocated (cut short, declared pixels past what the data can
// hold), and the page names of a stack.

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "image/image_files.h"
#include "image/png_reader.h"
#include "image/tiff_pages.h"
#include "image/tiff_reader.h"
#include "temp_dir.h"

namespace spotwise {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

Bytes Deflate(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  out.resize(size);
  return out;
}

void PutChunk(Bytes& png, const char* type, const Bytes& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  png.insert(png.end(), typed.begin(), typed.end());
  Put32(png, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A PNG of the given header whose IDAT holds `raw` (filter bytes included)
// deflated, or `idat` as given.
Bytes Png(std::uint32_t width, std::uint32_t height, int depth, int colorType, const Bytes& raw,
          const Bytes& palette = {}, const Bytes* idat = nullptr) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  Put32(ihdr, width);
  Put32(ihdr, height);
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colorType), 0, 0, 0});
  PutChunk(png, "IHDR", ihdr);
  if (!palette.empty()) PutChunk(png, "PLTE", palette);
  PutChunk(png, "IDAT", idat ? *idat : Deflate(raw));
  PutChunk(png, "IEND", {});
  return png;
}

// A little-endian baseline TIFF: one strip of `data` after the directory,
// with the given tags (SHORT or LONG values, one each unless a count is
// given with its values in extra words).
struct Tag {
  std::uint16_t tag;
  std::uint32_t value;
};
Bytes Tiff(std::vector<Tag> tags, const Bytes& data, std::int64_t byteCount = -1) {
  constexpr std::uint16_t kStripOffsets = 273, kStripByteCounts = 279;
  tags.push_back({kStripOffsets, 0});
  tags.push_back({kStripByteCounts, static_cast<std::uint32_t>(byteCount < 0 ? data.size() : byteCount)});
  std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
  Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xffff);
    put16(v >> 16);
  };
  const auto dataAt = static_cast<std::uint32_t>(8 + 2 + tags.size() * 12 + 4);
  put16(static_cast<std::uint32_t>(tags.size()));
  for (const Tag& t : tags) {
    put16(t.tag);
    put16(4);  // LONG
    put32(1);
    put32(t.tag == kStripOffsets ? dataAt : t.value);
  }
  put32(0);  // no next directory
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

constexpr std::uint16_t kWidth = 256, kHeight = 257, kBits = 258, kCompression = 259, kPhotometric = 262,
                        kSamples = 277, kRowsPerStrip = 278, kSampleFormat = 339;

std::vector<Tag> GreyTags(std::uint32_t w, std::uint32_t h, std::uint32_t compression = 1) {
  return {{kWidth, w}, {kHeight, h}, {kBits, 8}, {kCompression, compression}, {kPhotometric, 1}, {kSamples, 1},
          {kRowsPerStrip, h}};
}

std::vector<Tag> With(std::vector<Tag> tags, std::uint16_t tag, std::uint32_t value) {
  for (Tag& t : tags) {
    if (t.tag == tag) {
      t.value = value;
      return tags;
    }
  }
  tags.push_back({tag, value});
  return tags;
}

int Load(CDibImage& image, const Bytes& bytes, ImageKinds kinds = ImageKinds::kEveryImage) {
  MemoryStream stream(bytes);
  return image.LoadFromStream(stream, kinds);
}

// Grey rows 0 1 2 / 3 4 5 with their filter bytes.
const Bytes kGreyRows = {0, 0, 1, 2, 0, 3, 4, 5};

TEST(PngTiffReaderTest, GreyValuesCountAsTheirGreyAndPaletteIndicesAsTheirEntry) {
  CDibImage image;
  ASSERT_EQ(Load(image, Png(3, 2, 8, 0, kGreyRows)), 1) << image.LastRefusalReason();
  EXPECT_EQ(image.BitCount(), 8);
  EXPECT_EQ(image.ColorAt(2, 0), MakePixelColor(2, 2, 2));
  EXPECT_EQ(image.ColorAt(0, 1), MakePixelColor(3, 3, 3));

  // A palette of two entries; index 5 lies past it and shows black.
  ASSERT_EQ(Load(image, Png(3, 2, 8, 3, {0, 0, 1, 5, 0, 1, 1, 0}, {10, 20, 30, 40, 50, 60})), 1);
  EXPECT_EQ(image.ColorAt(0, 0), MakePixelColor(10, 20, 30));
  EXPECT_EQ(image.ColorAt(1, 0), MakePixelColor(40, 50, 60));
  EXPECT_EQ(image.ColorAt(2, 0), MakePixelColor(0, 0, 0));

  // The top row first, held bottom-up like a BMP.
  ASSERT_EQ(Load(image, Tiff(GreyTags(3, 2), {0, 1, 2, 3, 4, 5})), 1) << image.LastRefusalReason();
  EXPECT_EQ(image.ColorAt(1, 0), MakePixelColor(1, 1, 1));
  EXPECT_EQ(image.ColorAt(2, 1), MakePixelColor(5, 5, 5));
  // Min-is-white as stored: nothing is inverted.
  ASSERT_EQ(Load(image, Tiff(With(GreyTags(3, 2), kPhotometric, 0), {0, 1, 2, 3, 4, 5})), 1);
  EXPECT_EQ(image.ColorAt(2, 1), MakePixelColor(5, 5, 5));
}

TEST(PngTiffReaderTest, SixteenBitGreyIsHeldAsItsValuesBesideGreysThatOnlyShowThem) {
  CDibImage image;
  // Values 1, 300, 65535 / 300, 300, 1 (big-endian in the PNG).
  ASSERT_EQ(Load(image, Png(3, 2, 16, 0, {0, 0, 1, 1, 44, 255, 255, 0, 1, 44, 1, 44, 0, 1})), 1)
      << image.LastRefusalReason();
  ASSERT_TRUE(image.HoldsSampleValues());
  EXPECT_EQ(std::vector<std::uint16_t>(image.SampleValues().begin(), image.SampleValues().end()),
            (std::vector<std::uint16_t>{1, 300, 65535, 300, 300, 1}));
  EXPECT_EQ(image.ValueAt(2, 0), 65535);
  EXPECT_EQ(image.ValueAt(3, 0), 0);  // outside
  // Shown stretched from the smallest value (black) to the largest (white).
  EXPECT_EQ(image.ColorAt(0, 0), MakePixelColor(0, 0, 0));
  EXPECT_EQ(image.ColorAt(2, 0), MakePixelColor(255, 255, 255));

  // The same values from a TIFF, in the machine's order whatever the file's.
  ASSERT_EQ(Load(image, Tiff(With(GreyTags(3, 2), kBits, 16), {1, 0, 44, 1, 255, 255, 44, 1, 44, 1, 1, 0})), 1)
      << image.LastRefusalReason();
  EXPECT_EQ(std::vector<std::uint16_t>(image.SampleValues().begin(), image.SampleValues().end()),
            (std::vector<std::uint16_t>{1, 300, 65535, 300, 300, 1}));

  // An 8-bit image loaded after it holds no values.
  ASSERT_EQ(Load(image, Png(3, 2, 8, 0, kGreyRows)), 1);
  EXPECT_FALSE(image.HoldsSampleValues());
  EXPECT_EQ(image.ValueAt(0, 0), 0);
}

struct RefusalCase {
  const char* name;
  Bytes bytes;
  ImageKinds kinds;
  LoadFailure failure;
  const char* reason;
  ReadingSwitch readBy = ReadingSwitch::kNone;
};

TEST(PngTiffReaderTest, RefusalsSayWhy) {
  const Bytes png = Png(3, 2, 8, 0, kGreyRows);
  Bytes noIend = png;
  noIend.resize(png.size() - 12);
  Bytes chunkPastTheEnd = png;
  chunkPastTheEnd.resize(png.size() - 20);
  Bytes badCrc = png;
  badCrc[png.size() - 12 - 5] ^= 0xff;  // the IDAT's checksum
  const Bytes rgb16 = Png(1, 1, 16, 2, {0, 1, 2, 3, 4, 5, 6});
  const Bytes tiff = Tiff(GreyTags(3, 2), {0, 1, 2, 3, 4, 5});
  const Bytes jpeg = {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0};
  const std::vector<RefusalCase> cases = {
      {"png without the switch", png, ImageKinds::kOnly24Bit, LoadFailure::kOtherKind, "PNG image",
       ReadingSwitch::kEveryImageKind},
      {"png with every BMP kind", png, ImageKinds::kEveryBmp, LoadFailure::kOtherKind, "PNG image",
       ReadingSwitch::kEveryImageKind},
      {"tiff without the switch", tiff, ImageKinds::kOnly24Bit, LoadFailure::kOtherKind, "TIFF image",
       ReadingSwitch::kEveryImageKind},
      {"jpeg", jpeg, ImageKinds::kEveryImage, LoadFailure::kLossy,
       "lossy: counts of a JPEG are not the colours that were saved"},
      {"png without IEND", noIend, ImageKinds::kEveryImage, LoadFailure::kShortPixelData, "cut short"},
      {"png chunk past the end", chunkPastTheEnd, ImageKinds::kEveryImage, LoadFailure::kShortPixelData, "cut short"},
      {"png bad checksum", badCrc, ImageKinds::kEveryImage, LoadFailure::kDamagedData, "damaged PNG data"},
      {"16-bit rgb png", rgb16, ImageKinds::kEveryImage, LoadFailure::kUnsupportedLayout, "16-bit RGB PNG"},
      {"tiff strip past the end", Tiff(GreyTags(3, 2), {0, 1, 2}, 6), ImageKinds::kEveryImage,
       LoadFailure::kShortPixelData, "cut short"},
      {"tiff strip shorter than its rows", Tiff(GreyTags(3, 2), {0, 1, 2}), ImageKinds::kEveryImage,
       LoadFailure::kShortPixelData, "cut short"},
      {"float tiff", Tiff(With(With(GreyTags(1, 1), kBits, 32), kSampleFormat, 3), {0, 0, 0, 0}),
       ImageKinds::kEveryImage, LoadFailure::kUnsupportedLayout, "floating-point samples"},
      {"five samples", Tiff(With(With(GreyTags(1, 1), kSamples, 5), kPhotometric, 2), {1, 2, 3, 4, 5}),
       ImageKinds::kEveryImage, LoadFailure::kUnsupportedLayout, "5 samples (more than 4)"},
      {"cmyk", Tiff(With(With(GreyTags(1, 1), kSamples, 4), kPhotometric, 5), {1, 2, 3, 4}), ImageKinds::kEveryImage,
       LoadFailure::kUnsupportedLayout, "CMYK"},
      {"jpeg in tiff", Tiff(GreyTags(1, 1, 7), {1}), ImageKinds::kEveryImage, LoadFailure::kLossy,
       "lossy: counts of a JPEG are not the colours that were saved"},
      {"16-bit rgb tiff", Tiff(With(With(With(GreyTags(1, 1), kBits, 16), kSamples, 3), kPhotometric, 2), {1, 2, 3, 4, 5, 6}),
       ImageKinds::kEveryImage, LoadFailure::kUnsupportedLayout, "16-bit RGB TIFF"},
      {"lzw tiff read in part", Tiff(GreyTags(3, 2, 5), {0x80, 0, 0, 0, 0, 0}), ImageKinds::kEveryImage,
       LoadFailure::kReadInPart, "TIFF read only in part"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    CDibImage image;
    ASSERT_EQ(Load(image, Png(1, 1, 8, 2, {0, 7, 8, 9}), ImageKinds::kEveryImage), 1);
    EXPECT_EQ(Load(image, c.bytes, c.kinds), 0);
    EXPECT_EQ(image.LastLoadFailure(), c.failure);
    EXPECT_STREQ(image.LastRefusalReason(), c.reason);
    EXPECT_EQ(image.SwitchThatReads(), c.readBy);
    EXPECT_EQ(image.ColorAt(0, 0), MakePixelColor(7, 8, 9));  // the image held before stays
  }
}

TEST(PngTiffReaderTest, DeclaringMorePixelsThanTheDataCanHoldIsRefusedBeforeAllocating) {
  // 40000 x 40000 grey is 1.6 GB of rows, within the pixel cap, from an
  // IDAT of a few bytes: no Deflate stream makes that much of so little.
  const Bytes tiny = Deflate(Bytes(100, 0));
  CDibImage image;
  EXPECT_EQ(Load(image, Png(40000, 40000, 8, 0, {}, {}, &tiny)), 0);
  EXPECT_EQ(image.LastLoadFailure(), LoadFailure::kSparseData);
  EXPECT_STREQ(image.LastRefusalReason(), "declares more pixels than its data can hold");
  // At the bound the file is read: 1032 bytes of rows per IDAT byte is what
  // Deflate can do, so real files lie well below it.
  const Bytes rows(2001 * 2001, 0);  // 2001 rows of a filter byte and 2000 pixels
  const Bytes packed = Deflate(rows);
  EXPECT_LT(std::int64_t(rows.size()), kPngMaxDeflateRatio * std::int64_t(packed.size()));
  EXPECT_EQ(Load(image, Png(2000, 2001, 8, 0, rows)), 1) << image.LastRefusalReason();

  // A TIFF strip declaring 10^8 bytes from 10 bytes of LZW.
  EXPECT_EQ(Load(image, Tiff(GreyTags(10000, 10000, 5), Bytes(10, 0))), 0);
  EXPECT_EQ(image.LastLoadFailure(), LoadFailure::kSparseData);
  EXPECT_EQ(TiffMaxRatio(5), 4096);
  EXPECT_EQ(TiffMaxRatio(7), 0);  // JPEG is not read
}

TEST(PngTiffReaderTest, PageNamesSortInPageOrderAndOnlyANameThatIsNoFileNamesAPage) {
  EXPECT_EQ(TiffPageName("a/stack.tif", 2, 12), "a/stack.tif/page 03");
  EXPECT_EQ(TiffPageName("s.tif", 0, 3), "s.tif/page 1");
  EXPECT_LT(TiffPageName("s.tif", 8, 10), TiffPageName("s.tif", 9, 10));
  struct Parse {
    const char* name;
    bool page;
    const char* path;
    std::uint32_t index;
  };
  for (const Parse& p : std::vector<Parse>{{"s.tif/page 03", true, "s.tif", 2},
                                           {"/x/s.tif/page 1", true, "/x/s.tif", 0},
                                           {"s.tif/page 0", false, "", 0},
                                           {"s.tif/page ", false, "", 0},
                                           {"s.tif/page 1x", false, "", 0},
                                           {"/page 1", false, "", 0},
                                           {"s.tif/page 99999999999", false, "", 0}}) {
    SCOPED_TRACE(p.name);
    const auto ref = ParseTiffPageName(p.name);
    ASSERT_EQ(ref.has_value(), p.page);
    if (ref) {
      EXPECT_EQ(ref->path, p.path);
      EXPECT_EQ(ref->page, p.index);
    }
  }

  testing::TempDir dir;
  // A stack of two 1 x 1 grey pages, 11 and 22, written by libtiff.
  const std::string path = dir / "stack.tif";
  TIFF* out = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  for (std::uint8_t value : {11, 22}) {
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 1);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    ASSERT_EQ(TIFFWriteScanline(out, &value, 0, 0), 1);
    ASSERT_EQ(TIFFWriteDirectory(out), 1);
  }
  TIFFClose(out);
  EXPECT_EQ(CountImagePages(path), 2u);

  CDibImage image;
  EXPECT_EQ(image.LoadFromFile(path, ImageKinds::kEveryImage), 0);
  EXPECT_STREQ(image.LastRefusalReason(), "stack of 2 pages: name one, FILE/page N");
  ASSERT_EQ(image.LoadFromFile(path + "/page 2", ImageKinds::kEveryImage), 1) << image.LastRefusalReason();
  EXPECT_EQ(image.ColorAt(0, 0), MakePixelColor(22, 22, 22));
  ASSERT_EQ(image.LoadFromFile(path + "/page 1", ImageKinds::kEveryImage), 1);
  EXPECT_EQ(image.ColorAt(0, 0), MakePixelColor(11, 11, 11));
  EXPECT_EQ(image.LoadFromFile(path + "/page 3", ImageKinds::kEveryImage), 0);
  EXPECT_EQ(image.LoadFromFile(path + "/page 2", ImageKinds::kOnly24Bit), 0);
  EXPECT_STREQ(image.LastRefusalReason(), "TIFF image");

  // A real file whose name looks like a page is that file: its folder is
  // no stack.
  std::filesystem::create_directories(testing::FsPath(dir / "looks.tif"));
  testing::WriteFile(dir / "looks.tif/page 1", Png(1, 1, 8, 0, {0, 99}));
  ASSERT_EQ(image.LoadFromFile(dir / "looks.tif/page 1", ImageKinds::kEveryImage), 1);
  EXPECT_EQ(image.ColorAt(0, 0), MakePixelColor(99, 99, 99));
  EXPECT_EQ(CountImagePages(dir / "looks.tif/page 1"), 1u);
}

}  // namespace
}  // namespace spotwise
