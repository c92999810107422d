// Fuzz target: the document on arbitrary bytes, the way a user meets them.
// The bytes become a listed file that is selected (by path and through an
// open stream), counted at a few points, tallied and written to a report.
// Whatever the bytes, the document must end up with a 24-bit image (the file
// or the error picture; also a palette image when every kind is read),
// counts must add up to its pixels, and the report must be written: first
// with the classic kind only, then with every BMP kind, then with every
// image kind (PNG, TIFF and the pages of a stack).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/counting/value_tally.h"
#include "analysis/document/peltra_doc.h"
#include "fuzz_checks.h"
#include "fuzz_scratch.h"
#include "null_services.h"

namespace {

using spotwise::fuzz::Require;

void CheckCurrentImage(const spotwise::CPeltraDoc& doc, const std::string& path) {
  // A TIFF stack opened shows its first page.
  Require(doc.m_currentPath == path || (doc.ReadsEveryImageKind() && doc.m_currentPath.rfind(path + "/page ", 0) == 0));
  const int bits = doc.m_image.BitCount();
  Require(bits == 24 || (doc.ReadsEveryBmpKind() && !doc.CurrentImageRefused() && (bits == 1 || bits == 4 || bits == 8)));
  Require(doc.m_width == doc.m_image.Width() && doc.m_height == doc.m_image.Height());
}

// Each count scans the whole image, so only a few points: corners, the
// middle, and points just outside or far outside.
void CheckCounts(const spotwise::CPeltraDoc& doc) {
  const std::int32_t w = doc.m_width, h = doc.m_height;
  const std::int64_t pixels = std::int64_t{w} * (h > 0 ? h : 0);
  const std::int32_t points[][2] = {{0, 0}, {w - 1, h - 1}, {w / 2, h / 2}, {-1, 0}, {w, 0}, {0, h}, {INT32_MIN, INT32_MAX}};
  for (const auto& p : points) {
    const std::int32_t count = doc.CountColorAt(p[0], p[1]);
    const bool inside = p[0] >= 0 && p[0] < w && p[1] >= 0 && p[1] < h;
    Require(inside ? count >= 1 && count <= pixels : count == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const spotwise::fuzz::Scratch scratch;
  const std::string image = scratch.Path("input.bmp");
  const std::string report = scratch.Path("report.txt");
  scratch.Write(image, data, size);

  spotwise::testing::NullServices services;
  spotwise::CPeltraDoc doc(services);
  doc.AddImageFile(image);
  for (spotwise::ImageKinds kinds :
       {spotwise::ImageKinds::kOnly24Bit, spotwise::ImageKinds::kEveryBmp, spotwise::ImageKinds::kEveryImage}) {
    doc.SetReadImageKinds(kinds);
    doc.SelectImage(image);
    CheckCurrentImage(doc, image);
    // Run-length data may declare up to 4096 pixels of entry 0 a byte;
    // counting them over and over would only slow the search, and the
    // reader's target checks such layouts.
    if (std::int64_t{doc.m_width} * doc.m_height > spotwise::fuzz::kEveryPixelLimit) continue;
    CheckCounts(doc);

    spotwise::ColorHistogram histogram;
    doc.BuildHistogram(histogram, services);
    std::int64_t total = 0;
    for (const auto& entry : histogram) {
      Require(entry.count >= 1);
      total += entry.count;
    }
    const std::int64_t pixels = std::int64_t{doc.m_width} * (doc.m_height > 0 ? doc.m_height : 0);
    if (!doc.CurrentImageRefused() && doc.m_image.HoldsSampleValues()) {
      // 16-bit values are counted by value, never as the colours that show
      // them.
      Require(total == 0);
      std::int64_t values = 0;
      for (const spotwise::ValueCount& v : spotwise::TallySampleValues(doc.m_image.SampleValues())) values += v.count;
      Require(values == pixels);
    } else {
      Require(total == pixels);
    }

    Require(doc.WriteReport(report));
    Require(scratch.StartsWith(report, "Spotwise Report\r\nPer file:\r\n"));

    // The same bytes through an open stream, as File > Open hands them over.
    spotwise::MemoryStream stream(std::vector<std::uint8_t>(data, data + size), image);
    spotwise::DocumentArchive archive{false, &stream};
    doc.Serialize(archive);
    CheckCurrentImage(doc, image);
  }
  return 0;
}
