// Analysing images on worker threads gives, image by image, what one
// document analysing them in turn gives: the same histogram and the same
// messages and status texts, in the same order.

#include "analysis/document/parallel_analysis.h"

#include <gtest/gtest.h>

#include "address_space_headroom.h"
#include "analysis/report/color_report.h"
#include "analysis/document/peltra_doc.h"
#include "bmp_builder.h"
#include "capturing_services.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::kBlue;
using testing::kGreen;
using testing::kRed;
using testing::kWhite;

class ParallelAnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const testing::Rows pictures[] = {{{kRed, kRed}, {kBlue, kWhite}}, {{kGreen}}, {{kWhite, kRed, kRed}}};
    for (int i = 0; i < 7; ++i) {
      const std::string path = dir / ("image" + std::to_string(i) + ".bmp");
      if (i == 2) {
        testing::WriteFile(path, testing::Bmp8Bytes());  // refused
      } else if (i != 4) {                                // image4.bmp stays missing
        testing::WriteBmp24(path, pictures[i % 3], /*topDown=*/i == 5);
      }
      paths.push_back(path);
    }
  }

  testing::TempDir dir;
  std::vector<std::string> paths;
};

TEST_F(ParallelAnalysisTest, GivesWhatOneDocumentGivesInListOrder) {
  for (int jobs : {1, 2, 3, 16}) {
    SCOPED_TRACE(jobs);
    ParallelAnalysis parallel(paths, jobs);
    testing::CapturingServices services;
    CPeltraDoc doc(services);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::size_t messages = services.messages.size(), statuses = services.statusTexts.size(),
                        reasons = services.refusalReasons.size();
      const ColorHistogram expected = doc.AnalyzeImage(paths[i]);
      std::vector<std::string> expectedMessages(services.messages.begin() + static_cast<std::ptrdiff_t>(messages),
                                                services.messages.end());
      std::vector<std::string> expectedStatuses(services.statusTexts.begin() + static_cast<std::ptrdiff_t>(statuses),
                                                services.statusTexts.end());
      std::vector<std::string> expectedReasons(services.refusalReasons.begin() + static_cast<std::ptrdiff_t>(reasons),
                                               services.refusalReasons.end());

      const ImageAnalysis done = parallel.Take(i);
      EXPECT_EQ(done.histogram, expected) << paths[i];
      std::vector<std::string> gotMessages, gotStatuses, gotReasons;
      for (const ImageAnalysis::Notice& notice : done.notices) {
        if (notice.isRefusalReason) {
          gotReasons.push_back(notice.text + (notice.readBy == ReadingSwitch::kEveryBmpKind ? " (every kind reads it)" : ""));
        } else {
          (notice.isMessage ? gotMessages : gotStatuses).push_back(notice.text);
        }
      }
      EXPECT_EQ(gotMessages, expectedMessages);
      EXPECT_EQ(gotStatuses, expectedStatuses);
      EXPECT_EQ(gotReasons, expectedReasons);
      // A message comes before the status text, as the document shows them.
      if (!gotMessages.empty()) {
        EXPECT_TRUE(done.notices.front().isMessage);
      }
      ASSERT_TRUE(done.sectionLines.has_value());
      EXPECT_EQ(*done.sectionLines, ColorReport::SectionLines(expected));
    }
  }
}

TEST_F(ParallelAnalysisTest, LeavesTheSectionsOfImagesWithManyColoursToTheCaller) {
  ParallelAnalysis parallel(paths, 3, /*sectionTextMaxColors=*/2);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const ImageAnalysis done = parallel.Take(i);
    EXPECT_EQ(done.sectionLines.has_value(), done.histogram.size() <= 2) << paths[i];
  }
}

// A budget that holds one pixel block at a time: the workers take turns,
// and every image gives what it gives alone.
TEST_F(ParallelAnalysisTest, WorkersWaitForTheirTurnWithinThePixelBudget) {
  std::vector<std::string> list;
  for (int i = 0; i < 6; ++i) {
    list.push_back(dir / ("turn" + std::to_string(i) + ".bmp"));
    testing::Rows rows(100, std::vector<testing::Rgb>(100, i % 2 ? kRed : kBlue));
    rows[static_cast<std::size_t>(i)][0] = kWhite;
    testing::WriteBmp24(list.back(), rows);  // 30,000 bytes of pixels each
  }
  testing::CapturingServices services;
  CPeltraDoc doc(services);
  ParallelAnalysis parallel(list, 4, ReportThresholds{}.sectionTextMaxColors, ImageKinds::kOnly24Bit, /*pixelBlockBytes=*/40000);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(parallel.Take(i).histogram, doc.AnalyzeImage(list[i])) << list[i];
  }
}

// Blocks of 8 MB and more are kept for the next image, with their bytes in
// the budget. A worker that keeps one while it waits for its turn (it is
// ahead of the caller) must free it for the worker the caller waits for.
TEST_F(ParallelAnalysisTest, AKeptBlockDoesNotHoldUpTheImageTheCallerWaitsFor) {
  constexpr int kSide = 1700;  // 8.7 MB of pixels
  std::vector<std::string> list;
  for (int i = 0; i < 6; ++i) {
    list.push_back(dir / ("kept" + std::to_string(i) + ".bmp"));
    testing::WriteBmp24(list.back(), testing::Rows(kSide, std::vector<testing::Rgb>(kSide, i % 2 ? kRed : kGreen)));
  }
  const std::uint64_t block = std::uint64_t{kSide} * 3 * kSide;
  ParallelAnalysis parallel(list, 3, ReportThresholds{}.sectionTextMaxColors, ImageKinds::kOnly24Bit, block + block / 2);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ImageAnalysis done = parallel.Take(i);
    ASSERT_EQ(done.histogram.size(), 1u) << list[i];
    EXPECT_EQ(done.histogram.entries()[0].count, kSide * kSide);
  }
}

// An image whose pixels could never fit the budget stops the report as
// memory running out does (the report says "not enough memory"), instead
// of being listed without pixels.
TEST_F(ParallelAnalysisTest, AnImageLargerThanTheWholeBudgetIsLikeMemoryRunningOut) {
  const std::string large = dir / "large.bmp";
  testing::WriteBmp24(large, testing::Rows(40, std::vector<testing::Rgb>(40, kRed)));  // 4,800 bytes of pixels
  const std::vector<std::string> list = {paths[0], large};
  testing::CapturingServices services;
  CPeltraDoc doc(services);
  ParallelAnalysis parallel(list, 2, ReportThresholds{}.sectionTextMaxColors, ImageKinds::kOnly24Bit, /*pixelBlockBytes=*/1000);
  EXPECT_EQ(parallel.Take(0).histogram, doc.AnalyzeImage(paths[0]));
  EXPECT_THROW(parallel.Take(1), std::bad_alloc);
}

// Hostile run-length files (every BMP kind read): a few KB each that
// declare blocks far larger, within the 4096 pixels a byte of data may
// declare. Together they ask for more than the budget: they take turns and
// each is counted whole; one that alone asks for more than the whole budget
// is refused as memory running out, never left to the kernel to kill.
TEST_F(ParallelAnalysisTest, HostileRunLengthFilesTakeTurnsWithinThePixelBudget) {
  // Every row just ended (00 00), then the end of the bitmap (00 01): every
  // pixel is colour 0 of the table.
  auto declaring = [this](const std::string& name, std::int32_t width, std::int32_t height) {
    testing::BmpParts parts;
    parts.info = {40, width, height, 1, 8, 1, 0, 0, 0, 2, 0};
    parts.colors = {{10, 20, 30, 0}, {0, 0, 0, 0}};
    for (std::int32_t row = 0; row < height; ++row) parts.pixels.insert(parts.pixels.end(), {0, 0});
    parts.pixels.insert(parts.pixels.end(), {0, 1});
    testing::WriteFile(dir / name, testing::BuildBmp(parts));
    return dir / name;
  };
  constexpr std::int32_t kWidth = 4096, kHeight = 8192;  // 32 MiB of pixels from 16 KB
  constexpr std::uint64_t kBlock = std::uint64_t{kWidth} * kHeight;
  std::vector<std::string> list;
  for (int i = 0; i < 5; ++i) list.push_back(declaring("hostile" + std::to_string(i) + ".bmp", kWidth, kHeight));
  list.push_back(declaring("larger-than-the-budget.bmp", kWidth, 3 * kHeight));
  ParallelAnalysis parallel(list, 4, ReportThresholds{}.sectionTextMaxColors, ImageKinds::kEveryBmp,
                            2 * kBlock + kBlock / 2);
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    const ImageAnalysis done = parallel.Take(i);
    ASSERT_EQ(done.histogram.size(), 1u) << list[i];
    EXPECT_EQ(done.histogram.entries()[0].count, kWidth * kHeight);
  }
  EXPECT_THROW(parallel.Take(list.size() - 1), std::bad_alloc);
}

TEST_F(ParallelAnalysisTest, HostileRunLengthFilesTakeTurnsUnderAnAddressSpaceLimit) {
#if defined(_WIN32)
  GTEST_SKIP() << testing::kNoAddressSpaceLimit;
#elif defined(SPOTWISE_UNDER_ADDRESS_SANITIZER)
  GTEST_SKIP() << "AddressSanitizer keeps freed blocks mapped for a while, and ends a process whose mapping fails";
#else
  // As under `ulimit -v` with 768 MiB to spare: four workers, four files
  // that declare 256 MiB each. Blocks that the memory would hold find no
  // room to be mapped side by side; the default budget follows the limit,
  // so they are made one at a time and every file is counted whole.
  constexpr std::int32_t kWidth = 8192, kHeight = 32768;
  std::vector<std::string> list;
  for (int i = 0; i < 4; ++i) {
    testing::BmpParts parts;
    parts.info = {40, kWidth, kHeight, 1, 8, 1, 0, 0, 0, 2, 0};
    parts.colors = {{10, 20, 30, 0}, {0, 0, 0, 0}};
    for (std::int32_t row = 0; row < kHeight; ++row) parts.pixels.insert(parts.pixels.end(), {0, 0});
    parts.pixels.insert(parts.pixels.end(), {0, 1});
    const std::string path = dir / ("declares-256-mib-" + std::to_string(i) + ".bmp");
    testing::WriteFile(path, testing::BuildBmp(parts));
    list.push_back(path);
  }
  const int counted = testing::WithAddressSpaceHeadroom(std::uint64_t{768} << 20, [&] {
    ParallelAnalysis parallel(list, 4, ReportThresholds{}.sectionTextMaxColors, ImageKinds::kEveryBmp);
    int whole = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const ImageAnalysis done = parallel.Take(i);
      whole += done.histogram.size() == 1 && done.histogram.entries()[0].count == std::int64_t{kWidth} * kHeight;
    }
    return whole;
  });
  EXPECT_EQ(counted, 4);
#endif
}

TEST_F(ParallelAnalysisTest, StopsCleanlyWhenNotEverythingIsTaken) {
  ParallelAnalysis parallel(paths, 4);
  EXPECT_FALSE(parallel.Take(0).histogram.empty());
  // Leaving the scope must stop and join the workers, not wait for a caller.
}

}  // namespace
}  // namespace spotwise
