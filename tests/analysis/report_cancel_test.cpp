// Stopping a report run from another thread: the points inside an image
// where a run leaves (reading the file, tallying its pixels), what a stopped
// report leaves behind, and the progress a run tells.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "analysis/counting/color_tally.h"
#include "analysis/document/peltra_doc.h"
#include "capturing_services.h"
#include "platform/byte_stream.h"
#include "platform/run_cancel.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::CapturingServices;
using testing::kBlue;
using testing::kRed;
using testing::kWhite;

class ReportStopTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearRunCancel(); }
  testing::TempDir dir;
};

// Pixels of a smooth picture in memory, with many colours.
struct PicturePixels {
  PicturePixels(int width, int height) : bytes(static_cast<std::size_t>(width) * 3 * height) {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 11));
    rows = PixelRows24{bytes.data(), width, height, std::int64_t{width} * 3};
  }
  std::vector<std::uint8_t> bytes;
  PixelRows24 rows;
};

TEST_F(ReportStopTest, ATallyStopsInsideTheImageAndLeavesItsTableClean) {
  const PicturePixels picture(4096, 4096);
  const std::vector<ColorHistogram::Entry> expected = TallyColorsBySorting(picture.rows);
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    RequestRunCancel();  // asked before it starts: not one band is counted
    EXPECT_THROW(TallyColorsInTable(picture.rows, threads), RunCancelled);
    ClearRunCancel();

    // Asked while it runs: the counts made so far must not reach the next
    // tally on this thread. Whether the request lands inside depends on
    // timing, so it is tried a few times; the table is checked every time.
    bool stoppedInside = false;
    for (int attempt = 0; attempt < 50 && !stoppedInside; ++attempt) {
      std::thread canceller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        RequestRunCancel();
      });
      try {
        TallyColorsInTable(picture.rows, threads);
      } catch (const RunCancelled&) {
        stoppedInside = true;
      }
      canceller.join();
      ClearRunCancel();
      ASSERT_EQ(TallyColorsInTable(picture.rows, threads), expected);
    }
    EXPECT_TRUE(stoppedInside);
  }
  ReleaseTallyTable();
}

TEST_F(ReportStopTest, AFileReadStopsWhenAsked) {
  testing::WriteFile(dir / "bytes", std::vector<std::uint8_t>(100, 42));
  const auto file = FileStream::Open(dir / "bytes");
  ASSERT_TRUE(file);
  std::uint8_t buffer[100];
  RequestRunCancel();
  EXPECT_THROW(file->Read(buffer, sizeof buffer), RunCancelled);
  ClearRunCancel();
  EXPECT_EQ(file->Read(buffer, sizeof buffer), sizeof buffer);
}

// Tells each reported image, and asks the run to stop after one of them.
class RecordingProgress final : public ReportProgress {
 public:
  RecordingProgress(const CapturingServices& services, std::optional<std::size_t> stopAfter)
      : services_(services), stopAfter_(stopAfter) {}
  void ImageReported(std::size_t index) override {
    reported.push_back(index);
    statusTextsThen.push_back(services_.statusTexts.size());
    if (stopAfter_ == index) RequestRunCancel();
  }
  std::vector<std::size_t> reported;
  std::vector<std::size_t> statusTextsThen;  // how many status texts were given by then

 private:
  const CapturingServices& services_;
  std::optional<std::size_t> stopAfter_;
};

TEST_F(ReportStopTest, ProgressTellsEveryImageInListOrder) {
  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    CapturingServices services;
    CPeltraDoc doc(services);
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"})
      doc.AddImageFile(testing::WriteBmp24(dir / name, {{kRed, kBlue}}));
    RecordingProgress progress(services, std::nullopt);
    ASSERT_TRUE(doc.WriteReport(dir / "out.txt", jobs, {}, &progress));
    EXPECT_EQ(progress.reported, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(progress.statusTextsThen, (std::vector<std::size_t>{1, 2, 3, 4}));
  }
}

TEST_F(ReportStopTest, AStoppedReportKeepsTheOldOneAndOpensNothing) {
  const std::string first = testing::WriteBmp24(dir / "1.bmp", {{kRed}});
  const std::string refused = dir / "2-palette.bmp";
  testing::WriteFile(refused, testing::Bmp8Bytes());
  const std::string third = testing::WriteBmp24(dir / "3.bmp", {{kWhite}});
  const std::string alsoRefused = dir / "4-palette.bmp";
  testing::WriteFile(alsoRefused, testing::Bmp8Bytes());
  const std::string out = dir / "out.txt";
  const std::string old = "an older report\r\n";
  testing::WriteFile(out, old);
  const auto namesBefore = dir.Names();

  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    CapturingServices services;
    CPeltraDoc doc(services);
    for (const std::string& path : {first, refused, third, alsoRefused}) doc.AddImageFile(path);
    RecordingProgress progress(services, 1);
    EXPECT_FALSE(doc.WriteReport(out, jobs, {}, &progress));
    ClearRunCancel();
    EXPECT_EQ(progress.reported, (std::vector<std::size_t>{0, 1}));
    // What came before the stop was told; nothing after it.
    EXPECT_EQ(services.messages, std::vector<std::string>{"Non compatible Bitmap\n" + refused});
    EXPECT_EQ(services.statusTexts.size(), 2u);
    EXPECT_TRUE(services.opened.empty());
    EXPECT_EQ(testing::ReadFile(out), old);
    EXPECT_EQ(dir.Names(), namesBefore) << "no temporary file left behind";
  }
}

// Asks the run to stop at its first status text: inside the first image.
class StopAtFirstStatus final : public DesktopServices {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void SetStatusText(const std::string&) override { RequestRunCancel(); }
  bool OpenWithDefaultProgram(const std::string& path) override {
    opened.push_back(path);
    return true;
  }
  std::vector<std::string> messages;
  std::vector<std::string> opened;
};

// Asked before it starts, or from the first image on: no message, no
// report, no temporary file.
TEST_F(ReportStopTest, AStoppedRunWritesNothingAndSaysNothing) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{kRed}});
  const std::string b = testing::WriteBmp24(dir / "b.bmp", {{kBlue}});
  const std::string out = dir / "report.txt";
  testing::WriteFile(out, std::string("old"));
  for (const int jobs : {1, 3}) {
    for (const bool fromTheStart : {true, false}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs) + (fromTheStart ? ", from the start" : ", during the run"));
      if (fromTheStart) RequestRunCancel();
      StopAtFirstStatus services;
      CPeltraDoc doc(services);
      doc.AddImageFile(a);
      doc.AddImageFile(b);
      EXPECT_FALSE(doc.WriteReport(out, jobs));
      ClearRunCancel();
      EXPECT_TRUE(services.messages.empty());
      EXPECT_TRUE(services.opened.empty());
      EXPECT_EQ(testing::ReadFile(out), "old");
      EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.bmp", "b.bmp", "report.txt"}));
    }
  }
}

}  // namespace
}  // namespace spotwise
