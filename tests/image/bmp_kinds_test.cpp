// The table of BMP kinds: which load reads which header size, compression
// and bit count, and how.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "image/bmp_kinds.h"

namespace spotwise {
namespace {

constexpr auto kStored = BmpDecoding::kStored;
constexpr auto kMasked = BmpDecoding::kMasked;
constexpr auto kRunLength = BmpDecoding::kRunLength;

// Each row describes one file format, and the test asks BmpDecodingIn for it once under each of
// the three kinds of load. The sign of the height is part of the question: an RLE8 file with
// height 1 decodes as run-length data, while the same file with height -1 is refused.
TEST(BmpKindsTest, EachLoadReadsItsKindsAndNoOthers) {
  struct Row {
    std::uint32_t headerSize;
    std::uint32_t compression;
    std::uint16_t bits;
    std::int32_t height;
    // uncompressed 40, only 24-bit, every BMP
    std::optional<BmpDecoding> uncompressed40, only24, every;
  };
  // An empty optional equals only another empty one, so a `no` column demands a refusal, not
  // merely some other decoding.
  const std::optional<BmpDecoding> no;
  // The same file can be read by two loads in different ways. A 40-byte header with 16
  // uncompressed bits is kStored for kUncompressed40 but kMasked for kEveryBmp, so the columns
  // must be kept apart when a row is changed.
  const Row rows[] = {
      {40, kBiRgb, 24, 1, kStored, kStored, kStored},
      {40, kBiRgb, 24, -1, kStored, kStored, kStored},
      {40, kBiRgb, 8, 1, kStored, no, kStored},
      {40, kBiRgb, 1, 1, kStored, no, kStored},
      {40, kBiRgb, 16, 1, kStored, no, kMasked},
      {40, kBiRgb, 32, 1, kStored, no, kMasked},
      {40, kBiRgb, 2, 1, no, no, no},
      {40, kBiBitfields, 16, 1, no, no, kMasked},
      {40, kBiAlphaBitfields, 32, 1, no, no, kMasked},
      {40, kBiBitfields, 24, 1, no, no, no},
      {40, kBiBitfields, 8, 1, no, no, no},
      {40, kBiRle8, 8, 1, no, no, kRunLength},
      {40, kBiRle8, 8, -1, no, no, no},  // run-length data has no top-down form
      {40, kBiRle8, 4, 1, no, no, no},
      {40, kBiRle4, 4, 1, no, no, kRunLength},
      {40, kBiJpeg, 24, 1, no, no, no},
      {40, kBiPng, 24, 1, no, no, no},
      {12, kBiRgb, 24, 1, no, no, kStored},
      {52, kBiBitfields, 16, 1, no, no, kMasked},
      {56, kBiRgb, 24, 1, no, no, kStored},
      {108, kBiRgb, 4, 1, no, no, kStored},
      {124, kBiRle8, 8, 1, no, no, kRunLength},
      {64, kBiRgb, 24, 1, no, no, no},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.headerSize) + "-byte header, compression " + std::to_string(row.compression) +
                 ", " + std::to_string(row.bits) + " bits, height " + std::to_string(row.height));
    // A fresh format for each row keeps the fields not set here at their defaults, with nothing
    // carried over from the row before.
    BmpFormat format;
    format.headerSize = row.headerSize;
    format.info.biCompression = row.compression;
    format.info.biBitCount = row.bits;
    format.info.biHeight = row.height;
    EXPECT_EQ(BmpDecodingIn(ImageKinds::kUncompressed40, format), row.uncompressed40);
    EXPECT_EQ(BmpDecodingIn(ImageKinds::kOnly24Bit, format), row.only24);
    EXPECT_EQ(BmpDecodingIn(ImageKinds::kEveryBmp, format), row.every);
  }
  // The refused sizes sit around the known ones: 16 and 64 fall between them and 125 is one past
  // the largest. A range check in place of an exact match would let 16 and 64 through.
  for (std::uint32_t size : {12u, 40u, 52u, 56u, 108u, 124u}) EXPECT_TRUE(IsKnownBmpHeaderSize(size)) << size;
  for (std::uint32_t size : {0u, 16u, 64u, 125u, 0xffffffffu}) EXPECT_FALSE(IsKnownBmpHeaderSize(size)) << size;
}

// The words leave out what is ordinary. A 40-byte header goes unmentioned, and "24-bit" is dropped
// once the header size says enough, so 124 bytes with 24 bits gives just "124-byte header". RLE4
// stands in for its bit count, and a compression without a name is shown by its number, as with 9.
TEST(BmpKindsTest, KindsAreNamedByWhatDiffersFromTheClassicOne) {
  struct Row {
    std::uint32_t headerSize;
    std::uint32_t compression;
    std::uint16_t bits;
    const char* words;
  };
  const Row rows[] = {
      {40, kBiRgb, 24, "24-bit"},
      {40, kBiRgb, 8, "8-bit palette"},
      {124, kBiRgb, 24, "124-byte header"},
      {40, kBiRle4, 4, "RLE4"},
      {108, kBiBitfields, 32, "32-bit with masks, 108-byte header"},
      {40, kBiRgb, 16, "16-bit"},
      {40, kBiBitfields, 24, "24-bit with masks"},
      {40, kBiPng, 24, "PNG inside"},
      {40, 9, 24, "compression 9"},
  };
  for (const Row& row : rows) {
    BmpFormat format;
    format.headerSize = row.headerSize;
    format.info.biCompression = row.compression;
    format.info.biBitCount = row.bits;
    // The longest text in the table, "32-bit with masks, 108-byte header", takes 34 characters and
    // its terminating zero, so it fits uncut.
    char words[48];
    DescribeBmpKind(format, words, sizeof words);
    EXPECT_STREQ(words, row.words);
  }
}

// The second argument of Of supplies the kind's name where the words need one: kOtherKind shows it
// alone, and kBadRunLength puts it before a fixed ending. The four short-data failures share one
// wording, so the text alone does not tell them apart.
TEST(LoadRefusalTest, TheWordsComeFromTheFailure) {
  struct Row {
    LoadRefusal refusal;
    const char* words;
  };
  const Row rows[] = {
      {LoadRefusal::Of(LoadFailure::kShortFileHeader), "cut short"},
      {LoadRefusal::Of(LoadFailure::kShortInfoHeader), "cut short"},
      {LoadRefusal::Of(LoadFailure::kShortColorTable), "cut short"},
      {LoadRefusal::Of(LoadFailure::kShortPixelData), "cut short"},
      {LoadRefusal::Of(LoadFailure::kSparseData), "declares more pixels than its data can hold"},
      {LoadRefusal::Of(LoadFailure::kMaskWithGaps), "colour mask with gaps"},
      {LoadRefusal::Of(LoadFailure::kNotBmp), "not a BMP"},
      {LoadRefusal::Of(LoadFailure::kOtherKind, "8-bit palette"), "8-bit palette"},
      {LoadRefusal::Of(LoadFailure::kBadRunLength, "RLE4"), "RLE4 data beyond the last row"},
      {LoadRefusal::Of(LoadFailure::kNone), ""},
  };
  for (const Row& row : rows) {
    char words[LoadRefusal::kRoom];
    WriteRefusalReason(row.refusal, words, sizeof words);
    EXPECT_STREQ(words, row.words);
  }
  // Cut to fit, never past the room given.
  char small[6];
  // Six bytes leave room for five characters and the terminating zero, so the cut falls right
  // after the space in "RLE8 data beyond the last row".
  WriteRefusalReason(LoadRefusal::Of(LoadFailure::kBadRunLength, "RLE8"), small, sizeof small);
  EXPECT_STREQ(small, "RLE8 ");
}

}  // namespace
}  // namespace spotwise
