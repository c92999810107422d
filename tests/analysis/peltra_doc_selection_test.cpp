// The image list and the current image: selection, refusal, listing and
// opening through an open stream.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "analysis/document/peltra_doc.h"
#include "capturing_services.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::CapturingServices;

// Drives a document through selecting, listing, loading and saving, and reads the outcome from its
// public members and from the messages the services captured. The list of files and the current
// image are separate state: selecting leaves the list alone, and unlisting leaves the image alone.
// Loading through an archive is the one path here that changes both. A refused file still becomes
// current under its own path, with the error picture in place of its pixels.
class ImageSelectionTest : public ::testing::Test {
 protected:
  // Must stay declared before doc: members are initialised in order of declaration, and doc is
  // constructed with it.
  CapturingServices services;
  CPeltraDoc doc{services};
  testing::TempDir dir;
};

TEST_F(ImageSelectionTest, ANewDocumentHoldsNothing) {
  EXPECT_TRUE(doc.m_imageFiles.empty());
  EXPECT_EQ(doc.m_currentPath, "");
  EXPECT_EQ(doc.m_image.BitCount(), 0);
  EXPECT_EQ(doc.m_width, 0);
  EXPECT_EQ(doc.m_height, 0);
}

TEST_F(ImageSelectionTest, A24BitFileBecomesCurrentWithoutBeingListed) {
  const std::string path = testing::WriteBmp24(dir / "three.bmp", {{testing::kRed, testing::kGreen, testing::kBlue}});
  doc.SelectImage(path);
  EXPECT_TRUE(services.messages.empty());
  EXPECT_FALSE(doc.CurrentImageRefused());
  EXPECT_EQ(doc.m_currentPath, path);
  EXPECT_EQ(doc.m_width, 3);
  EXPECT_EQ(doc.m_height, 1);
  EXPECT_TRUE(doc.m_imageFiles.empty());
}

// Every file that is not a readable 24-bit BMP ends the same way: the
// message, the error picture and the requested path. The image selected
// before (3 x 1) must never stay current under the new path.
TEST_F(ImageSelectionTest, EveryUnusableFileGetsTheMessageAndTheErrorPicture) {
  auto truncated = testing::BuildBmp(testing::Bmp24({{testing::kRed, testing::kRed}, {testing::kRed, testing::kRed}}));
  // In a BMP a row of two 24-bit pixels is 6 bytes padded to 8, so cutting 3 bytes takes pixel
  // data and not padding alone.
  truncated.resize(truncated.size() - 3);
  testing::BmpParts coreHeader = testing::Bmp24({{testing::kRed}});
  coreHeader.info.biSize = 12;
  testing::BmpParts deep = testing::Bmp24({{testing::kRed}});
  deep.info.biBitCount = 32;
  // One pixel of 32 bits is 4 bytes, so the data agrees with the header and the depth alone is
  // unusual.
  deep.pixels.assign(4, 0);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;  // empty: no file at all
  } cases[] = {
      {"8-bit.bmp", testing::Bmp8Bytes()},
      {"32-bit.bmp", testing::BuildBmp(deep)},
      {"missing.bmp", {}},
      {"not-a-bmp.bmp", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"cut-short.bmp", truncated},
      {"core-header.bmp", testing::BuildBmp(coreHeader)},
  };
  const std::string good = testing::WriteBmp24(dir / "good.bmp", {{testing::kRed, testing::kGreen, testing::kBlue}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    if (!c.bytes.empty()) testing::WriteFile(path, c.bytes);
    // Selected anew in each round, so that 3 x 1 is current before the refusal; otherwise the
    // error picture of the round before would already satisfy the size checks. The messages are
    // cleared afterwards so that the comparison sees the refusal alone.
    doc.SelectImage(good);
    services.messages.clear();

    doc.SelectImage(path);
    EXPECT_EQ(services.messages, std::vector<std::string>{"Non compatible Bitmap\n" + path});
    EXPECT_TRUE(doc.CurrentImageRefused());
    EXPECT_EQ(doc.m_currentPath, path);
    // The error picture is itself 24-bit, so the bit count cannot tell a refused image from a good
    // one; CurrentImageRefused() does.
    EXPECT_EQ(doc.m_image.BitCount(), 24);
    EXPECT_EQ(doc.m_width, 287);
    EXPECT_EQ(doc.m_height, 50);
  }
  // A folder cannot be read as an image either.
  services.messages.clear();
  doc.SelectImage(dir.path());
  EXPECT_EQ(services.messages, std::vector<std::string>{"Non compatible Bitmap\n" + dir.path()});
  EXPECT_EQ(doc.m_width, 287);
}

// A stream whose reads the operating system refuses.
class FailingStream final : public ByteStream {
 public:
  std::uint64_t Position() const override { return 0; }
  // Position and length look like an ordinary stream of 1000 bytes, so the failure shows only when
  // something is read.
  std::size_t Read(void*, std::size_t) override { throw IoError(path_, "Input/output error"); }
  void Seek(std::uint64_t) override {}
  std::uint64_t Length() const override { return 1000; }
  const std::string& Path() const override { return path_; }

 private:
  std::string path_ = "/media/card/scan.bmp";
};

TEST_F(ImageSelectionTest, AReadErrorIsRefusedLikeAnIncompatibleFile) {
  FailingStream stream;
  // The IoError has to be turned into the message inside SelectImage; if it escaped, the test
  // would fail.
  doc.SelectImage(stream.Path(), &stream);
  EXPECT_EQ(services.messages, std::vector<std::string>{"Non compatible Bitmap\n/media/card/scan.bmp"});
  EXPECT_EQ(doc.m_currentPath, "/media/card/scan.bmp");
  EXPECT_EQ(doc.m_width, 287);
  EXPECT_EQ(doc.m_height, 50);
}

TEST_F(ImageSelectionTest, ListingOrdersByBytesAndKeepsEachPathOnce) {
  // Six calls leave five entries, as B.bmp comes twice. Bytes compare as unsigned: B (0x42), Z
  // (0x5A), a (0x61), b (0x62), then 0xC3, which would come first if taken as a signed char.
  for (const char* path : {"/i/b.bmp", "/i/B.bmp", "/i/\xc3\xa9.bmp", "/i/a.bmp", "/i/B.bmp", "/i/Z.bmp"})
    doc.AddImageFile(path);
  EXPECT_EQ(std::vector<std::string>(doc.m_imageFiles.begin(), doc.m_imageFiles.end()),
            (std::vector<std::string>{"/i/B.bmp", "/i/Z.bmp", "/i/a.bmp", "/i/b.bmp", "/i/\xc3\xa9.bmp"}));
  // Removing a path that is not listed changes nothing, so the five entries drop to four through
  // the second call alone.
  doc.RemoveImageFile("/i/absent.bmp");
  doc.RemoveImageFile("/i/b.bmp");
  EXPECT_EQ(doc.m_imageFiles.size(), 4u);
  EXPECT_EQ(doc.m_imageFiles.count("/i/b.bmp"), 0u);
}

TEST_F(ImageSelectionTest, UnlistingKeepsTheCurrentImage) {
  const std::string path = testing::WriteBmp24(dir / "two.bmp", {{testing::kRed, testing::kBlue}});
  doc.AddImageFile(path);
  doc.AddImageFile(dir / "other.bmp");
  doc.SelectImage(path);
  // The argument is the document's own member, so removal must not alter that string; the path is
  // compared again below.
  doc.RemoveImageFile(doc.m_currentPath);
  EXPECT_EQ(doc.m_imageFiles.size(), 1u);
  doc.RemoveAllImageFiles();
  EXPECT_TRUE(doc.m_imageFiles.empty());
  EXPECT_EQ(doc.m_currentPath, path);
  EXPECT_EQ(doc.m_width, 2);
  EXPECT_EQ(doc.m_height, 1);
  // Pixel (1, 0) is the single blue one, so a count of 1 shows that the pixels are still there and
  // not just the size.
  EXPECT_EQ(doc.CountColorAt(1, 0), 1);
}

TEST_F(ImageSelectionTest, OpeningReadsThroughTheOpenStreamThenLists) {
  // The BMP starts at byte 5 of the stream; nothing exists at its path.
  std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
  const auto bmp = testing::BuildBmp(testing::Bmp24({{testing::kRed, testing::kRed}, {testing::kGreen, testing::kRed}}));
  bytes.insert(bytes.end(), bmp.begin(), bmp.end());
  MemoryStream stream(bytes, "/nowhere/opened.bmp");
  // Loading has to start at the stream's current position; from byte 0 it would meet the five
  // filler bytes instead of a BMP header.
  stream.Seek(5);
  DocumentArchive loading{false, &stream};
  doc.Serialize(loading);
  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(doc.m_currentPath, "/nowhere/opened.bmp");
  EXPECT_EQ(doc.m_width, 2);
  EXPECT_EQ(doc.m_height, 2);
  // The first pixel is red, as are three of the four. An image read upside down would have green
  // there and give 1.
  EXPECT_EQ(doc.CountColorAt(0, 0), 3);
  EXPECT_EQ(std::vector<std::string>(doc.m_imageFiles.begin(), doc.m_imageFiles.end()),
            std::vector<std::string>{"/nowhere/opened.bmp"});
}

TEST_F(ImageSelectionTest, SavingWritesNothing) {
  const std::string path = testing::WriteBmp24(dir / "kept.bmp", {{testing::kBlue}});
  const std::string before = testing::ReadFile(path);
  doc.SelectImage(path);
  auto file = FileStream::Open(path);
  ASSERT_TRUE(file);
  // The flag is true for storing and false for loading. The stream is open on the image file
  // itself, so a write through it would show in the comparison with the earlier contents.
  DocumentArchive storing{true, file.get()};
  doc.Serialize(storing);
  EXPECT_EQ(testing::ReadFile(path), before);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.bmp"});
  // Unlike loading, storing does not list the stream's path.
  EXPECT_TRUE(doc.m_imageFiles.empty());
  EXPECT_EQ(doc.m_currentPath, path);
}

}  // namespace
}  // namespace spotwise
