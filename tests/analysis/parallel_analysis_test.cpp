// Analysing images on worker threads gives, image by image, what one
// document analysing them in turn gives: the same histogram and the same
// messages and status texts, in the same order.

#include "analysis/document/parallel_analysis.h"

#include <gtest/gtest.h>

#include "analysis/report/color_report.h"
#include "analysis/document/peltra_doc.h"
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
          gotReasons.push_back(notice.text + (notice.everyKindReads ? " (every kind reads it)" : ""));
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

TEST_F(ParallelAnalysisTest, StopsCleanlyWhenNotEverythingIsTaken) {
  ParallelAnalysis parallel(paths, 4);
  EXPECT_FALSE(parallel.Take(0).histogram.empty());
  // Leaving the scope must stop and join the workers, not wait for a caller.
}

}  // namespace
}  // namespace spotwise
