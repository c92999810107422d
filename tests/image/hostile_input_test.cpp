// Hostile files against the BMP reader: files cut short in their pixels or
// colour tables, streams that fail or shrink half-way, things that are not
// files, and headers that promise far more than the file holds. Each refusal
// must say why and keep the image held before; out-of-bounds reads show up
// in the sanitizer build. The table of refused header fields is in
// bmp_reader_test.cpp.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "address_space_headroom.h"
#include "bmp_loading.h"
#include "image/dib_image.h"
#include "temp_dir.h"

namespace spotwise {
namespace {

using testing::Bmp24;
using testing::BmpParts;
using testing::BuildBmp;
using testing::Load;
using testing::Put32;
using testing::Valid2x2;
namespace field = testing::field;

using HostileHeaderTest = testing::KeepsPreviousImage;

// The pixel data must reach the last pixel byte; only the last row's padding
// may be missing. One byte less is refused, at every depth.
TEST_F(HostileHeaderTest, PixelDataOneByteShortIsRefusedAtEveryDepth) {
  for (std::uint16_t bits : {1, 4, 8, 16, 24, 32}) {
    for (std::int32_t width : {1, 2, 3, 5}) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, width " << width);
      BmpParts parts;
      parts.info.biBitCount = bits;
      parts.info.biWidth = width;
      parts.info.biHeight = 3;
      parts.colors.resize(static_cast<std::size_t>(NumColorEntries(bits)));
      const auto stride = static_cast<std::size_t>(BytesPerLine(width, bits));
      const std::size_t lastRow = (static_cast<std::size_t>(width) * bits + 7) / 8;
      parts.pixels.assign(2 * stride + lastRow, 0x5a);
      CDibImage loads;
      EXPECT_EQ(Load(loads, BuildBmp(parts)), 1);
      parts.pixels.pop_back();
      ExpectRefused(BuildBmp(parts), LoadFailure::kShortPixelData);
    }
  }
}

TEST_F(HostileHeaderTest, ColourTablesCutShortAreRefused) {
  for (std::uint16_t bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    BmpParts parts;
    parts.info.biBitCount = bits;
    parts.colors.resize(static_cast<std::size_t>(NumColorEntries(bits)));
    parts.pixels.assign(4, 0);
    std::vector<std::uint8_t> bytes = BuildBmp(parts);
    bytes.resize(54 + parts.colors.size() * 4 - 1);  // the table's last byte is missing
    ExpectRefused(bytes, LoadFailure::kShortColorTable);
  }
}

// Odd offsets and counts that are not refused: the bytes at bfOffBits are
// the pixels, wherever that is, and biClrUsed is never consulted.
TEST(HostileHeaderLoadsTest, OffsetsIntoTheHeadersReadThoseBytesAsPixels) {
  std::vector<std::uint8_t> bytes = BuildBmp(Bmp24({{{30, 20, 10}}}));
  Put32(bytes, field::kBfOffBits, 0);
  CDibImage image;
  ASSERT_EQ(Load(image, bytes), 1);
  // The pixel is the file's first three bytes: 'B', 'M', then bfSize's low byte.
  EXPECT_EQ(image.GetPixel(0, 0), MakePixelColor(bytes[2], 'M', 'B'));

  Put32(bytes, field::kBfOffBits, field::kBiWidth);
  ASSERT_EQ(Load(image, bytes), 1);
  EXPECT_EQ(image.GetPixel(0, 0), MakePixelColor(0, 0, 1));  // biWidth = 1, little-endian

  // 8 bits: pixels from inside the colour table, which is still read whole.
  BmpParts indexed;
  indexed.info.biBitCount = 8;
  indexed.info.biWidth = 4;
  for (int i = 0; i < 256; ++i) indexed.colors.push_back(RgbQuad{static_cast<std::uint8_t>(i), 0, 0, 0});
  indexed.pixels.assign(4, 0);
  bytes = BuildBmp(indexed);
  Put32(bytes, field::kBfOffBits, 54 + 4 * 10);  // entry 10 onwards
  ASSERT_EQ(Load(image, bytes), 1);
  EXPECT_EQ(image.Bits()[0], 10);
  EXPECT_EQ(image.GetPalette().Entries().size(), 256u);

  Put32(bytes, field::kBfOffBits, 54 + 1024);
  Put32(bytes, field::kBiClrUsed, 0xffffffff);
  ASSERT_EQ(Load(image, bytes), 1);
  EXPECT_EQ(image.GetPalette().Entries().size(), 256u);
  EXPECT_EQ(image.GetPalette().Entries()[200].peBlue, 200);
}

// --- Streams that fail part-way ---

// Delivers the bytes of a file, then raises IoError once a read reaches
// byte `failAt` (a disk error, a file on a vanished network share).
class FailingStream final : public ByteStream {
 public:
  FailingStream(std::vector<std::uint8_t> bytes, std::size_t failAt) : inner_(std::move(bytes)), failAt_(failAt) {}
  std::uint64_t Position() const override { return inner_.Position(); }
  std::size_t Read(void* buffer, std::size_t count) override {
    if (count > 0 && inner_.Position() + count > failAt_) throw IoError("failing.bmp", "Input/output error");
    return inner_.Read(buffer, count);
  }
  void Seek(std::uint64_t offset) override { inner_.Seek(offset); }
  std::uint64_t Length() const override { return inner_.Length(); }
  const std::string& Path() const override { return inner_.Path(); }

 private:
  MemoryStream inner_;
  std::size_t failAt_;
};

// Reports its full length but ends after `keep` bytes: a file truncated by
// another program between the length query and the reads.
class ShrinkingStream final : public ByteStream {
 public:
  ShrinkingStream(std::vector<std::uint8_t> bytes, std::size_t keep)
      : length_(bytes.size()), inner_((bytes.resize(keep), std::move(bytes))) {}
  std::uint64_t Position() const override { return inner_.Position(); }
  std::size_t Read(void* buffer, std::size_t count) override { return inner_.Read(buffer, count); }
  void Seek(std::uint64_t offset) override { inner_.Seek(offset); }
  std::uint64_t Length() const override { return length_; }
  const std::string& Path() const override { return inner_.Path(); }

 private:
  std::uint64_t length_;
  MemoryStream inner_;
};

using FailingStreamTest = testing::KeepsPreviousImage;

TEST_F(FailingStreamTest, ReadErrorAtAnyByteReachesTheCallerAndKeepsTheImage) {
  const std::vector<std::uint8_t> bytes = Valid2x2();
  for (std::size_t failAt = 0; failAt < bytes.size(); ++failAt) {
    SCOPED_TRACE(failAt);
    FailingStream stream(bytes, failAt);
    EXPECT_THROW(image_.LoadFromStream(stream), IoError);
    ExpectPreviousKept();
  }
}

TEST_F(FailingStreamTest, FileThatShrinksWhileReadIsRefused) {
  const std::vector<std::uint8_t> bytes = Valid2x2();
  for (std::size_t keep = 0; keep < bytes.size() - 2; ++keep) {  // the last row's padding may go
    SCOPED_TRACE(keep);
    ShrinkingStream stream(bytes, keep);
    EXPECT_EQ(image_.LoadFromStream(stream), 0);
    EXPECT_NE(image_.LastLoadFailure(), LoadFailure::kNone);
    ExpectPreviousKept();
  }
  ShrinkingStream paddingGone(bytes, bytes.size() - 2);
  EXPECT_EQ(image_.LoadFromStream(paddingGone), 1);
}

// --- Paths that are not BMP files ---

class NotAFileTest : public testing::KeepsPreviousImage {
 protected:
  void ExpectCannotOpen(const std::string& path) {
    EXPECT_EQ(image_.LoadFromFile(path), 0);
    EXPECT_EQ(image_.LastLoadFailure(), LoadFailure::kCannotOpen);
    ExpectPreviousKept();
  }
  testing::TempDir dir_;
};

TEST_F(NotAFileTest, FoldersFifosDevicesAndImpossiblePathsAreRefusedWithoutBlocking) {
  ExpectCannotOpen(dir_.path());
#if defined(_WIN32)
  ExpectCannotOpen("NUL");  // a device, endless as a file
  ExpectCannotOpen("CONIN$");
#else
  const std::string fifo = dir_ / "pipe.bmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ExpectCannotOpen(fifo);  // no writer: a blocking open would wait forever
  ExpectCannotOpen("/dev/zero");  // endless: read as a file it would never end
#endif
  ExpectCannotOpen(dir_ / "missing.bmp");
  ExpectCannotOpen("");
  ExpectCannotOpen("/" + std::string(5000, 'x') + ".bmp");  // longer than any path may be
}

TEST_F(NotAFileTest, FileTruncatedAfterOpeningIsRefused) {
  const std::string path = dir_ / "shrinks.bmp";
  testing::WriteFile(path, Valid2x2());
  auto stream = FileStream::Open(path);
  ASSERT_TRUE(stream);
  std::filesystem::resize_file(testing::FsPath(path), 60);
  EXPECT_EQ(image_.LoadFromStream(*stream), 0);
  EXPECT_EQ(image_.LastLoadFailure(), LoadFailure::kShortPixelData);
  ExpectPreviousKept();
}

// --- Memory: a header never buys an allocation the file does not back ---

using testing::kNoAddressSpaceLimit;

#if !defined(_WIN32)
using testing::WithAddressSpaceHeadroom;

constexpr std::uint64_t kHeadroom = 64ull << 20;  // far below any block these headers describe

// 100 when the stream loads, else the LoadFailure. The stream is made
// before the fork, so only the loader's own allocations meet the limit.
int LoadFailureFrom(MemoryStream& stream) {
  CDibImage image;
  return image.LoadFromStream(stream) ? 100 : static_cast<int>(image.LastLoadFailure());
}
#endif

TEST(HostileAllocationTest, HugeHeadersOverTinyBodiesAreRefusedWithoutAllocating) {
#if defined(_WIN32)
  GTEST_SKIP() << kNoAddressSpaceLimit;
#else
  struct Row {
    const char* name;
    std::int32_t width, height;
    std::uint16_t bits;
    LoadFailure why;
  };
  const Row rows[] = {
      {"30000 x 30000 at 24 bits (2.7 GB)", 30000, 30000, 24, LoadFailure::kUnsupportedLayout},
      {"20000 x 20000 at 24 bits (1.2 GB, holdable)", 20000, 20000, 24, LoadFailure::kShortPixelData},
      {"46340 x 46340 at 8 bits (2.1 GB, holdable)", 46340, 46340, 8, LoadFailure::kShortPixelData},
      {"2^27 x 1 at 32 bits (512 MiB row)", 1 << 27, 1, 32, LoadFailure::kShortPixelData},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BmpParts parts;
    parts.info.biWidth = row.width;
    parts.info.biHeight = row.height;
    parts.info.biBitCount = row.bits;
    parts.colors.resize(static_cast<std::size_t>(NumColorEntries(row.bits)));
    parts.pixels.assign(100, 0x33);
    MemoryStream stream(BuildBmp(parts));
    EXPECT_EQ(WithAddressSpaceHeadroom(kHeadroom, [&] { return LoadFailureFrom(stream); }), static_cast<int>(row.why));
  }
#endif
}

TEST(HostileAllocationTest, AllocationLimitCatchesABlockThatIsReallyThere) {
#if defined(_WIN32)
  GTEST_SKIP() << kNoAddressSpaceLimit;
#else
  // The check above would be empty if the limit did not bite: a 100 MB
  // picture the file does hold cannot load with 64 MiB of headroom (the
  // loader answers kNoMemory, or a sanitizer's allocator ends the child),
  // and loads with enough.
  BmpParts big;
  big.info.biWidth = 5000;
  big.info.biHeight = 6667;
  big.pixels.assign(static_cast<std::size_t>(BytesPerLine(5000, 24)) * 6667, 0x44);
  MemoryStream stream(BuildBmp(big));
  EXPECT_NE(WithAddressSpaceHeadroom(kHeadroom, [&] { return LoadFailureFrom(stream); }, true), 100);
  EXPECT_EQ(WithAddressSpaceHeadroom(kHeadroom + stream.Length(), [&] { return LoadFailureFrom(stream); }), 100);
#endif
}

}  // namespace
}  // namespace spotwise
