// Running out of memory during a report is a message, never an abort or a
// wrong result: whichever allocation of the run fails, the run ends with one
// message saying there was not enough memory, an old report stays byte for
// byte as it was, no temporary file is left, nothing is opened, and a valid
// image is never called incompatible. Or the run copes (a thread it could
// not start) and writes the very report it writes with memory to spare.
//
// The program fails one allocation at a time (failing_allocations.h): a test
// makes exactly the n-th allocation of a run fail, on whatever thread it
// happens, and tries every n.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/document/peltra_doc.h"
#include "failing_allocations.h"
#include "sample_images.h"

namespace spotwise {
namespace {

// Thousands of runs each sync a report to disk: in memory that costs
// nothing.
const bool kFoldersInMemory = [] {
  return ::access("/dev/shm", W_OK) == 0 && ::setenv("TMPDIR", "/dev/shm", 1) == 0;
}();

using testing::kBlue;
using testing::kGreen;
using testing::kRed;
using testing::kWhite;

// Records like CapturingServices; its own bookkeeping is not the run's, so
// its allocations never fail.
class Services final : public DesktopServices {
 public:
  void ShowMessage(const std::string& text) override {
    const testing::FailingAllocations::Pause pause;
    messages.push_back(text);
  }
  void SetStatusText(const std::string&) override {}
  bool OpenWithDefaultProgram(const std::string& path) override {
    const testing::FailingAllocations::Pause pause;
    opened.push_back(path);
    return true;
  }
  std::vector<std::string> messages;
  std::vector<std::string> opened;
};

struct RunResult {
  bool written = false;
  std::vector<std::string> messages;
  std::vector<std::string> opened;
  long allocations = 0;
};

RunResult Report(const std::vector<std::string>& images, const std::string& out, int jobs,
           const ReportThresholds& thresholds, long failAt) {
  Services services;
  CPeltraDoc doc(services);
  for (const std::string& image : images) doc.AddImageFile(image);
  std::string target = out;  // the caller's copy is not the run's
  testing::FailingAllocations::Arm(failAt);
  bool written = false;
  try {
    written = doc.WriteReport(std::move(target), jobs, thresholds);
  } catch (const std::bad_alloc&) {
    ADD_FAILURE() << "std::bad_alloc left the run";
  }
  const long allocations = testing::FailingAllocations::Disarm();
  return {written, services.messages, services.opened, allocations};
}

// Two rows of colours, one row of width pixels each; a few thousand colours
// for wide pictures.
testing::Rows Stripes(int width, std::uint8_t seed) {
  testing::Rows rows(2, std::vector<testing::Rgb>(static_cast<std::size_t>(width)));
  for (int x = 0; x < width; ++x) {
    rows[0][static_cast<std::size_t>(x)] = {seed, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8)};
    rows[1][static_cast<std::size_t>(x)] = x % 2 ? kWhite : kBlue;
  }
  return rows;
}

TEST(ReportMemoryTest, EveryAllocationOfARunMayFail) {
  testing::TempDir dir;
  const std::vector<std::string> small = {
      testing::WriteBmp24(dir / "a.bmp", {{kRed, kGreen}, {kBlue, kWhite}}),
      testing::WriteBmp24(dir / "b.bmp", Stripes(300, 7)),
      testing::WriteBmp24(dir / "top-down.bmp", Stripes(40, 9), /*topDown=*/true),
      dir / "refused.bmp",
  };
  testing::WriteFile(small.back(), testing::Bmp8Bytes());
  // At the counter table's threshold (2^21 pixels), in two colours, so the
  // table is read out quickly.
  testing::Rows rows(1024, std::vector<testing::Rgb>(2048, kGreen));
  rows[5][7] = kRed;
  const std::vector<std::string> large = {small[0], testing::WriteBmp24(dir / "large.bmp", rows)};

  // Small thresholds: the sections of more than 16 colours are streamed by
  // the writer, and the table is made on threads in parts.
  ReportThresholds thresholds;
  thresholds.tablePartText = 256;
  thresholds.sectionTextMaxColors = 16;
  struct Case {
    const char* name;
    const std::vector<std::string>& images;
    int jobs;
  };
  const Case cases[] = {
      {"small images, one thread", small, 1},
      {"small images, three workers", small, 3},
      {"the counter table", large, 1},
      {"the counter table on workers", large, 2},
  };
  const std::string out = dir / "report.txt";
  const std::string oldReport = "the report of last week\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult reference = Report(c.images, out, c.jobs, thresholds, 0);
    ASSERT_TRUE(reference.written);
    const std::string expected = testing::ReadFile(out);
    const std::vector<std::string> namesAfter = dir.Names();

    // Threads make the count vary a little from run to run.
    const long tries = reference.allocations + reference.allocations / 4 + 10;
    long failures = 0;
    for (long n = 1; n <= tries; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      testing::WriteFile(out, oldReport);
      const RunResult run = Report(c.images, out, c.jobs, thresholds, n);
      EXPECT_EQ(dir.Names(), namesAfter) << "a temporary file was left behind";
      if (run.written) {
        EXPECT_TRUE(testing::ReadFile(out) == expected) << "the report differs";
        EXPECT_EQ(run.messages, reference.messages);
        EXPECT_EQ(run.opened, std::vector<std::string>{out});
        continue;
      }
      ++failures;
      EXPECT_EQ(testing::ReadFile(out), oldReport);
      EXPECT_TRUE(run.opened.empty());
      ASSERT_FALSE(run.messages.empty());
      EXPECT_EQ(run.messages.back().rfind("Cannot write the report " + out + ":\nnot enough memory", 0), 0u)
          << run.messages.back();
      // Before it, only refusals the run with memory to spare shows too.
      for (std::size_t i = 0; i + 1 < run.messages.size(); ++i) {
        EXPECT_NE(std::find(reference.messages.begin(), reference.messages.end(), run.messages[i]),
                  reference.messages.end())
            << run.messages[i];
      }
      if (::testing::Test::HasFailure()) return;  // one broken site tells enough
    }
    EXPECT_GT(failures, reference.allocations / 2) << "the failures did not reach the run";
  }
}

// The message names the image whose analysis ran out of memory, in a run
// on one thread and on several alike.
TEST(ReportMemoryTest, TheMessageNamesTheImageThatCouldNotBeAnalysed) {
  testing::TempDir dir;
  const std::string small = testing::WriteBmp24(dir / "a.bmp", {{kRed}});
  testing::Rows rows(1024, std::vector<testing::Rgb>(2048, kBlue));
  const std::string large = testing::WriteBmp24(dir / "b.bmp", rows);
  const std::string out = dir / "report.txt";
  for (const int jobs : {1, 2}) {
    // Fail allocations one by one until the failure falls on the analysis
    // of the large image.
    bool named = false;
    for (long n = 1; n < 2000 && !named; ++n) {
      const RunResult run = Report({small, large}, out, jobs, {}, n);
      if (!run.written && run.messages.size() == 1)
        named = run.messages[0] == "Cannot write the report " + out + ":\nnot enough memory to analyse " + large;
    }
    EXPECT_TRUE(named) << "jobs " << jobs;
  }
}

}  // namespace
}  // namespace spotwise
