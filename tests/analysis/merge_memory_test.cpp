// Running out of memory during a merge is a message, never an abort: which
// ever allocation of the run fails, the merge either writes the very report
// it writes with memory to spare or ends with "not enough memory", an old
// output byte for byte as it was and no temporary file left.
//
// The program fails one allocation at a time (failing_allocations.h), every
// one of a run in turn, as report_memory_test does for the report.

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/report/color_report.h"
#include "analysis/report/report_files_merge.h"
#include "failing_allocations.h"
#include "platform/pixel_color.h"
#include "temp_dir.h"

namespace spotwise {
namespace {

// Thousands of runs each sync a report to disk: in memory that costs
// nothing.
const bool kFoldersInMemory = [] {
  return ::access("/dev/shm", W_OK) == 0 && ::setenv("TMPDIR", "/dev/shm", 1) == 0;
}();

std::string ReportOf(const std::vector<std::pair<std::string, ColorHistogram>>& images) {
  std::string text;
  ColorReport report([&text](std::string_view piece) { text += piece; });
  for (const auto& [path, histogram] : images) report.AddImage(path, histogram);
  report.Finish();
  return text;
}

ColorHistogram Colors(int count, std::uint32_t seed) {
  ColorHistogram histogram;
  std::mt19937 random(seed);
  for (int i = 0; i < count; ++i) histogram.Add(random() & 0xffffff, static_cast<int>(random() % 100) + 1);
  return histogram;
}

TEST(MergeMemoryTest, EveryAllocationOfAMergeMayFail) {
  testing::TempDir dir;
  const std::vector<std::string> shards = {dir / "shard0.txt", dir / "shard1.txt", dir / "shard2.txt"};
  testing::WriteFile(shards[0], ReportOf({{"/a.bmp", Colors(3, 1)}, {"/c.bmp", Colors(300, 2)}}));
  testing::WriteFile(shards[1], ReportOf({{"/b.bmp", Colors(200, 3)}, {"/c.bmp", Colors(300, 2)}}));
  testing::WriteFile(shards[2], ReportOf({}));
  // Small enough that these reports take the threaded table.
  const ReportMergeTuning threaded{64, 0, 512, 3, 2000};
  struct Case {
    const char* name;
    ReportMergeTuning tuning;
  };
  const Case cases[] = {{"one thread", {}}, {"the threaded table", threaded}};
  const std::string out = dir / "merged.txt";
  const std::string oldReport = "the merge of last week\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportFilesMergeOptions options;
    options.tuning = c.tuning;
    testing::FailingAllocations::Arm(0);
    const ReportFilesMerge reference = MergeReportFiles(shards, out, options);
    const long allocations = testing::FailingAllocations::Disarm();
    ASSERT_EQ(reference.result, ReportFilesMerge::Result::kWritten) << reference.message;
    const std::string expected = testing::ReadFile(out);
    const std::vector<std::string> namesAfter = dir.Names();

    // Threads make the count vary a little from run to run.
    const long tries = allocations + allocations / 4 + 10;
    long failures = 0;
    for (long n = 1; n <= tries; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      testing::WriteFile(out, oldReport);
      testing::FailingAllocations::Arm(n);
      ReportFilesMerge run;
      try {
        run = MergeReportFiles(shards, out, options);
      } catch (const std::bad_alloc&) {
        ADD_FAILURE() << "std::bad_alloc left the merge";
      }
      testing::FailingAllocations::Disarm();
      EXPECT_EQ(dir.Names(), namesAfter) << "a temporary file was left behind";
      if (run.result == ReportFilesMerge::Result::kWritten) {
        EXPECT_TRUE(testing::ReadFile(out) == expected) << "the merged report differs";
        continue;
      }
      ++failures;
      EXPECT_EQ(run.result, ReportFilesMerge::Result::kNoMemory) << run.message;
      EXPECT_EQ(testing::ReadFile(out), oldReport);
      // Empty only when the message itself found no memory.
      if (!run.message.empty()) {
        EXPECT_EQ(run.message, "Cannot write the report " + out + ": not enough memory");
      }
      if (::testing::Test::HasFailure()) return;  // one broken site tells enough
    }
    EXPECT_GT(failures, allocations / 2) << "the failures did not reach the merge";
  }
}

}  // namespace
}  // namespace spotwise
