// A report counting large images straight from views of their files
// (CPeltraDoc::SetAnalyzeFromFileViews): the counts of a read, and a file
// cut short or rewritten while it is counted refused as changed, never a
// crash or a count of no one state of the file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

#include "analysis/document/peltra_doc.h"
#include "capturing_services.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::BmpParts;

// A 24-bit picture of many colours, 1024 x 1366: a block of just
// over 4 MB, large enough to be counted from a view.
std::vector<std::uint8_t> LargeBmp() {
  BmpParts parts;
  parts.info.biWidth = 1024;
  parts.info.biHeight = 1366;
  parts.pixels.resize(std::size_t{1024} * 3 * 1366);
  for (std::size_t i = 0; i < parts.pixels.size(); ++i) {
    const std::size_t pixel = i / 3, channel = i % 3;
    parts.pixels[i] = static_cast<std::uint8_t>(pixel * (1 + 6 * channel) + pixel / 1024);
  }
  return testing::BuildBmp(parts);
}

long Total(const ColorHistogram& histogram) {
  long total = 0;
  for (const auto& entry : histogram.entries()) total += entry.count;
  return total;
}

// Services that do something to the file at the moment the tally starts
// (after the load, before the first pixel is counted).
class ChangingServices final : public DesktopServices {
 public:
  void ShowMessage(const std::string& text) override { inner.ShowMessage(text); }
  void SetStatusText(const std::string& text) override {
    if (change) std::exchange(change, nullptr)();
    inner.SetStatusText(text);
  }
  bool OpenWithDefaultProgram(const std::string& path) override { return inner.OpenWithDefaultProgram(path); }
  void ShowRefusalReason(const std::string& reason, ReadingSwitch readBy) override {
    inner.ShowRefusalReason(reason, readBy);
  }
  std::function<void()> change;
  testing::CapturingServices inner;
};

class ReportFileViewsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::WriteFile(path, LargeBmp()); }
  ColorHistogram Analyze(bool views, int threads = 1) {
    CPeltraDoc doc(services);
    doc.SetAnalyzeFromFileViews(views);
    return doc.AnalyzeImage(path, threads);
  }
  testing::TempDir dir;
  const std::string path = dir / "large.bmp";
  ChangingServices services;
};

TEST_F(ReportFileViewsTest, CountsFromAViewAreTheCountsOfARead) {
  const ColorHistogram read = Analyze(false);
  ASSERT_EQ(Total(read), 1024L * 1366);
  ASSERT_GT(read.size(), 1000u);
  for (int threads : {1, 4}) {
    const ColorHistogram viewed = Analyze(true, threads);
    EXPECT_TRUE(std::equal(read.entries().begin(), read.entries().end(), viewed.entries().begin(),
                           viewed.entries().end(),
                           [](const auto& a, const auto& b) { return a.color == b.color && a.count == b.count; }))
        << threads << " threads";
  }
  EXPECT_TRUE(services.inner.refusalReasons.empty());
}

// What another program does to the file while it is counted; with a view
// the image is refused as changed (the error picture's counts), with a read
// the copy in memory is counted as it was read.
TEST_F(ReportFileViewsTest, AFileChangedWhileCountedFromItsViewIsRefused) {
  const std::string file = path;
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"cut short", [file] { ASSERT_EQ(::truncate(file.c_str(), 200), 0); }},
      {"cut to its headers", [file] { ASSERT_EQ(::truncate(file.c_str(), 54), 0); }},
      {"rewritten in place",
       [file] {
         const int fd = ::open(file.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::pwrite(fd, "\xff\xff\xff", 3, 3000000), 3);
         const struct timespec times[2] = {{0, UTIME_OMIT}, {1234567, 0}};
         ASSERT_EQ(::futimens(fd, times), 0);
         ::close(fd);
       }},
  };
  for (const auto& c : cases) {
    for (bool views : {true, false}) {
      SetUp();
      services.inner.refusalReasons.clear();
      services.change = c.change;
      const ColorHistogram histogram = Analyze(views, 4);
      if (views) {
        EXPECT_EQ(Total(histogram), testing::kErrorPicturePixels) << c.what;
        EXPECT_EQ(services.inner.refusalReasons, std::vector<std::string>{CPeltraDoc::kChangedReason}) << c.what;
      } else {
        EXPECT_EQ(Total(histogram), 1024L * 1366) << c.what << ", read";
        EXPECT_TRUE(services.inner.refusalReasons.empty()) << c.what << ", read";
      }
    }
  }
}

// The command line's count of one colour, the same way: from a view the
// count of a read, and nothing for a file changed while it was counted.
TEST_F(ReportFileViewsTest, TheCountOfOneColourFromAViewIsThatOfARead) {
  auto countAt = [this](bool views, std::int32_t x, std::int32_t y) {
    CPeltraDoc doc(services);
    doc.SetAnalyzeFromFileViews(views);
    return doc.CountColorOfFileAt(path, x, y);
  };
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1023, 1365}, std::pair{500, 700}, std::pair{1024, 0}}) {
    const std::optional<std::int32_t> read = countAt(false, x, y);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(countAt(true, x, y), read) << x << "," << y;
  }
  EXPECT_GT(*countAt(true, 0, 0), 0);
  EXPECT_TRUE(services.inner.refusalReasons.empty());

  const std::string file = path;
  for (bool views : {true, false}) {
    SetUp();
    services.inner.refusalReasons.clear();
    services.change = [file] { ASSERT_EQ(::truncate(file.c_str(), 200), 0); };
    const std::optional<std::int32_t> count = countAt(views, 0, 0);
    if (views) {
      EXPECT_EQ(count, std::nullopt);
      EXPECT_EQ(services.inner.refusalReasons, std::vector<std::string>{CPeltraDoc::kChangedReason});
    } else {
      EXPECT_GT(count.value_or(0), 0) << "read before the file was cut";
      EXPECT_TRUE(services.inner.refusalReasons.empty());
    }
  }
}

// A report of one job counts image after image from views, each given back
// (unmapped) beside the run while the next text is written: the report of
// a read, byte for byte, whatever the order of large and small images and
// however often one is listed.
TEST_F(ReportFileViewsTest, AReportOfImagesCountedFromViewsIsTheReportOfReads) {
  testing::WriteBmp24(dir / "small.bmp", {{testing::kRed, testing::kBlue}, {testing::kWhite, testing::kRed}});
  std::vector<std::uint8_t> other = LargeBmp();
  for (std::size_t i = 54; i < other.size(); i += 7) other[i] ^= 0x5a;
  testing::WriteFile(dir / "other.bmp", other);
  std::string reports[2];
  for (bool views : {false, true}) {
    CPeltraDoc doc(services);
    doc.SetAnalyzeFromFileViews(views);
    for (const char* name : {"large.bmp", "small.bmp", "other.bmp", "large.bmp"}) doc.AddImageFile(dir / name);
    const std::string out = dir / (views ? "viewed.txt" : "read.txt");
    ASSERT_TRUE(doc.WriteReport(out, 1));
    reports[views] = testing::ReadFile(out);
  }
  EXPECT_GT(reports[0].size(), 100000u);
  EXPECT_TRUE(reports[0] == reports[1]);
  EXPECT_TRUE(services.inner.refusalReasons.empty());
}

}  // namespace
}  // namespace spotwise
