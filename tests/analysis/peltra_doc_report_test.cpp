// The batch colour report, byte for byte, on one thread or several, and
// where it goes. The reports that cannot be written are the table in
// report_safety_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "analysis/report/color_report.h"
#include "analysis/document/peltra_doc.h"
#include "capturing_services.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::CapturingServices;
using testing::kBlue;
using testing::kGreen;
using testing::kRed;
using testing::kWhite;

// The lines of a report, without their CR LF; fails on a bare LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "text after the last CR LF: " << text.substr(at);
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The pixel total of one image's section.
long SectionTotal(const std::vector<std::string>& lines, const std::string& path) {
  long total = 0;
  auto at = std::find(lines.begin(), lines.end(), path);
  EXPECT_NE(at, lines.end()) << path;
  for (++at; at != lines.end() && at->rfind("RGB=", 0) == 0; ++at) total += std::stol(at->substr(at->find('\t') + 1));
  return total;
}

class ReportWriterTest : public ::testing::Test {
 protected:
  CapturingServices services;
  CPeltraDoc doc{services};
  testing::TempDir dir;
};

TEST_F(ReportWriterTest, TheWorkedExampleByteForByte) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{kRed, kRed}, {kBlue, kWhite}});
  const std::string b = testing::WriteBmp24(dir / "b.bmp", {{kRed}, {kGreen}});
  doc.AddImageFile(b);
  doc.AddImageFile(a);
  const std::string out = dir / "report.txt";
  ASSERT_TRUE(doc.WriteReport(out));

  const std::string expected =
      "Spotwise Report\r\n"
      "Per file:\r\n" +
      a + "\r\n"
      "RGB=255+0+0\t2\r\n"
      "RGB=0+0+255\t1\r\n"
      "RGB=255+255+255\t1\r\n" +
      b + "\r\n"
      "RGB=255+0+0\t1\r\n"
      "RGB=0+128+0\t1\r\n"
      "\r\n"
      "Table All Files:\r\n"
      "Color/Filename\t" + a + "\t" + b + "\t\r\n"
      "255+0+0\t2\t1\t\r\n"
      "0+128+0\t0\t1\t\r\n"
      "0+0+255\t1\t0\t\r\n"
      "255+255+255\t1\t0\t\r\n";
  EXPECT_EQ(testing::ReadFile(out), expected);
  EXPECT_EQ(services.statusTexts,
            (std::vector<std::string>{"Spotwise: analyzing " + a + " ...", "Spotwise: analyzing " + b + " ..."}));
  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(services.opened, std::vector<std::string>{out});
  EXPECT_EQ(doc.m_currentPath, b);
  EXPECT_EQ(doc.m_imageFiles.size(), 2u);
}

TEST_F(ReportWriterTest, AnEmptyListGivesFiveLinesAndStillOpens) {
  const std::string out = dir / "empty.txt";
  ASSERT_TRUE(doc.WriteReport(out));
  EXPECT_EQ(testing::ReadFile(out), "Spotwise Report\r\nPer file:\r\n\r\nTable All Files:\r\nColor/Filename\t\r\n");
  EXPECT_EQ(services.opened, std::vector<std::string>{out});
  EXPECT_TRUE(services.statusTexts.empty());
  EXPECT_EQ(doc.m_currentPath, "");
}

TEST_F(ReportWriterTest, AnExistingFileIsReplacedAndKeepsItsPermissions) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX permission bits (windows_files_test checks Windows attributes)";
#endif
  const std::string out = dir / "old.txt";
  testing::WriteFile(out, std::string(10000, 'x'));
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  ASSERT_TRUE(doc.WriteReport(out));
  EXPECT_EQ(testing::ReadFile(out), "Spotwise Report\r\nPer file:\r\n\r\nTable All Files:\r\nColor/Filename\t\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.txt"});
}

TEST_F(ReportWriterTest, PathsOrderByBytesAndAreWrittenUnchanged) {
  // Upper case before lower case; UTF-8 and a stray Latin-1 byte after ASCII.
  // (Windows names files in UTF-16, which only valid UTF-8 reaches.)
#if defined(_WIN32)
  const std::string last = "\xc3\xa9t\xc3\xa9.bmp";
#else
  const std::string last = "\xc3\xa9t\xe9.bmp";
#endif
  const std::string names[] = {"b.bmp", last, "Z.bmp", "a.bmp"};
  for (const std::string& name : names) doc.AddImageFile(testing::WriteBmp24(dir / name, {{kGreen}}));
  const std::string out = dir / "order.txt";
  ASSERT_TRUE(doc.WriteReport(out));
  const auto lines = Lines(testing::ReadFile(out));
  const std::vector<std::string> order = {dir / "Z.bmp", dir / "a.bmp", dir / "b.bmp", dir / last};
  ASSERT_EQ(lines.size(), 2 + 2 * 4 + 4u);
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(lines[2 + 2 * i], order[i]);
    EXPECT_EQ(lines[3 + 2 * i], "RGB=0+128+0\t1");
  }
  EXPECT_EQ(lines[12], "Color/Filename\t" + order[0] + "\t" + order[1] + "\t" + order[2] + "\t" + order[3] + "\t");
  EXPECT_EQ(lines[13], "0+128+0\t1\t1\t1\t1\t");
}

TEST_F(ReportWriterTest, ATopDownFileIsReportedAsItsBottomUpTwin) {
  const testing::Rows rows = {{kRed, kBlue, kBlue}, {kWhite, kWhite, kGreen}};
  const std::string image = dir / "twin.bmp";
  doc.AddImageFile(image);
  std::string reports[2];
  for (bool topDown : {false, true}) {
    testing::WriteBmp24(image, rows, topDown);
    ASSERT_TRUE(doc.WriteReport(dir / "twin.txt"));
    reports[topDown] = testing::ReadFile(dir / "twin.txt");
  }
  EXPECT_EQ(reports[1], reports[0]);
  EXPECT_EQ(SectionTotal(Lines(reports[1]), image), 6);
}

// Worker threads make the sections of images up to a number of colours and
// leave larger ones to the writer, which streams them; the table may be cut
// into parts. Neither shows in the text.
TEST_F(ReportWriterTest, AnyNumberOfJobsWritesTheSameBytes) {
  for (int colors : {1, 3, 4, 90}) {
    testing::Rows rows(3);
    for (int i = 0; i < colors; ++i)
      rows[static_cast<std::size_t>(i % 3)].push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(7 * i), 200});
    for (auto& row : rows) row.resize(rows[0].size(), kWhite);
    doc.AddImageFile(testing::WriteBmp24(dir / (std::to_string(colors) + ".bmp"), rows));
  }
  const std::string refused = dir / "palette.bmp";
  testing::WriteFile(refused, testing::Bmp8Bytes());
  doc.AddImageFile(refused);
  ASSERT_TRUE(doc.WriteReport(dir / "one.txt"));
  const std::string expected = testing::ReadFile(dir / "one.txt");
  const std::vector<std::string> expectedMessages = services.messages;
  ASSERT_EQ(expectedMessages.size(), 1u);

  ReportThresholds thresholds;
  thresholds.sectionTextMaxColors = 3;
  thresholds.tablePartText = 64;
  for (int jobs : {1, 2, 4}) {
    SCOPED_TRACE(jobs);
    services.messages.clear();
    const std::string out = dir / ("jobs" + std::to_string(jobs) + ".txt");
    ASSERT_TRUE(doc.WriteReport(out, jobs, thresholds));
    EXPECT_EQ(testing::ReadFile(out), expected);
    EXPECT_EQ(services.messages, expectedMessages);
  }
}

// A refused or unreadable file in the middle of a run: its message during the
// run, the error picture counted under its path, and the run goes on.
TEST_F(ReportWriterTest, RefusedFilesReportTheErrorPicture) {
  const std::string first = testing::WriteBmp24(dir / "1.bmp", {{kRed, kBlue}});
  const std::string refused = dir / "2-palette.bmp";
  testing::WriteFile(refused, testing::Bmp8Bytes());
  const std::string missing = dir / "3-gone.bmp";
  const std::string last = testing::WriteBmp24(dir / "4.bmp", {{kWhite}});
  for (const std::string& path : {first, refused, missing, last}) doc.AddImageFile(path);

  const std::string out = dir / "run.txt";
  ASSERT_TRUE(doc.WriteReport(out));
  EXPECT_EQ(services.messages,
            (std::vector<std::string>{"Non compatible Bitmap\n" + refused, "Non compatible Bitmap\n" + missing}));
  EXPECT_EQ(services.statusTexts.size(), 4u);
  const auto lines = Lines(testing::ReadFile(out));
  EXPECT_EQ(SectionTotal(lines, first), 2);
  EXPECT_EQ(SectionTotal(lines, refused), testing::kErrorPicturePixels);
  EXPECT_EQ(SectionTotal(lines, missing), testing::kErrorPicturePixels);
  EXPECT_EQ(SectionTotal(lines, last), 1);
  const auto table = std::find(lines.begin(), lines.end(), "Table All Files:");
  ASSERT_NE(table, lines.end());
  EXPECT_EQ(table[1], "Color/Filename\t" + first + "\t" + refused + "\t" + missing + "\t" + last + "\t");
  EXPECT_EQ(doc.m_currentPath, last);
  EXPECT_EQ(services.opened, std::vector<std::string>{out});
}

// A pipe or a device cannot be swapped for a new file: the report goes
// into it. The pipe is the test's own, so a fault here replaces nothing of
// the machine's (the suite may run as root).
TEST_F(ReportWriterTest, APipeIsWrittenNotReplaced) {
#if defined(_WIN32)
  GTEST_SKIP() << "a POSIX named pipe (windows_files_test writes to the NUL device)";
#else
  const std::string image = testing::WriteBmp24(dir / "image.bmp", {{kRed, kBlue}});
  doc.AddImageFile(image);
  ASSERT_TRUE(doc.WriteReport(dir / "expected.txt"));
  const std::string expected = testing::ReadFile(dir / "expected.txt");

  const std::string pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opened for reading first and without waiting, so the report's open does
  // not wait either; the report is far smaller than the pipe's buffer.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(doc.WriteReport(pipe));
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  ::close(reader);
  EXPECT_EQ(got, expected);
  struct stat info {};
  ASSERT_EQ(::stat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"expected.txt", "image.bmp", "pipe"}));
#endif
}

}  // namespace
}  // namespace spotwise
