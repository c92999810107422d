// The report when a file call fails, through the file calls' own seam
// (platform/file_faults.h), so the same cases run on every system: each
// failing step of writing keeps the old report, leaves no temporary file and
// says why; a failing read is the user's message and the run goes on.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "analysis/document/peltra_doc.h"
#include "capturing_services.h"
#include "platform/file_faults.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using os::FileCall;
using testing::kBlue;
using testing::kRed;
using testing::kWhite;

#if defined(_WIN32)
constexpr os::ErrorCode kDiskFull = ERROR_DISK_FULL;
constexpr os::ErrorCode kReadFault = ERROR_READ_FAULT;
#else
constexpr os::ErrorCode kDiskFull = ENOSPC;
constexpr os::ErrorCode kReadFault = EIO;
#endif

class ReportFileFaultTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const FileCall call : {FileCall::kRead, FileCall::kWrite, FileCall::kFlush, FileCall::kClose, FileCall::kMove})
      os::FailFileCall(call, 0, 0);
  }
  testing::TempDir dir;
};

TEST_F(ReportFileFaultTest, EveryFailingStepKeepsTheOldReportAndSaysWhy) {
  const std::string image = testing::WriteBmp24(dir / "image.bmp", {{kRed, kBlue}});
  const std::string out = dir / "report.txt";
  const std::string old = "the old report\r\n";
  const struct Step {
    const char* name;
    FileCall call;
    int passing;  // calls of the kind before the report's own
  } steps[] = {{"a write", FileCall::kWrite, 0},
               {"the flush to disk", FileCall::kFlush, 0},
               {"the close", FileCall::kClose, 1},  // the image's file closes first
               {"the move over the old report", FileCall::kMove, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    testing::WriteFile(out, old);
    testing::CapturingServices services;
    CPeltraDoc doc(services);
    doc.AddImageFile(image);
    os::FailFileCall(step.call, step.passing, kDiskFull);
    EXPECT_FALSE(doc.WriteReport(out, /*jobs=*/1));
    EXPECT_EQ(services.messages, std::vector<std::string>{"Cannot write the report " + out + ":\n" + os::ErrorText(kDiskFull)});
    EXPECT_TRUE(services.opened.empty());
    EXPECT_EQ(testing::ReadFile(out), old);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"image.bmp", "report.txt"})) << "no temporary file left";
  }
}

TEST_F(ReportFileFaultTest, AFailingReadIsTheUsersMessageAndTheRunGoesOn) {
  const std::string failing = testing::WriteBmp24(dir / "a.bmp", {{kRed, kRed}, {kBlue, kBlue}});
  const std::string last = testing::WriteBmp24(dir / "b.bmp", {{kWhite}});
  // The first read of a run is the first image's header; the second, its
  // pixels: both end in the error picture.
  for (const int passing : {0, 1}) {
    SCOPED_TRACE(passing);
    const std::string out = dir / ("report-" + std::to_string(passing) + ".txt");
    testing::CapturingServices services;
    CPeltraDoc doc(services);
    doc.AddImageFile(failing);
    doc.AddImageFile(last);
    os::FailFileCall(FileCall::kRead, passing, kReadFault);
    ASSERT_TRUE(doc.WriteReport(out, /*jobs=*/1));
    EXPECT_EQ(services.messages, std::vector<std::string>{"Non compatible Bitmap\n" + failing});
    const std::string report = testing::ReadFile(out);
    EXPECT_EQ(report.find(failing + "\r\nRGB=255+0+0\t2\r\n"), std::string::npos) << "pixels of the unreadable file";
    EXPECT_NE(report.find(last + "\r\nRGB=255+255+255\t1\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace spotwise
