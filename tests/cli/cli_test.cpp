// spotwise-cli as a script sees it: exit statuses, standard output and
// standard error, the report file, and what it hands to the desktop's opener.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../analysis/sample_images.h"
#include "analysis/peltra_doc.h"
#include "capturing_services.h"
#include "run_process.h"

namespace spotwise {
namespace {

using testing::kBlue;
using testing::kGreen;
using testing::kRed;
using testing::kWhite;
using testing::ProcessOptions;
using testing::ProcessResult;

ProcessResult Cli(std::vector<std::string> args, const ProcessOptions& options = {}) {
  args.insert(args.begin(), SPOTWISE_CLI_PATH);
  return testing::RunProcess(std::move(args), options);
}

class CliTest : public ::testing::Test {
 protected:
  // An xdg-open of our own, first on the PATH, that notes what it was given.
  ProcessOptions WithRecordingOpener() {
    const std::string bin = dir / "bin";
    ::mkdir(bin.c_str(), 0755);
    testing::WriteFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + OpenedLog() + "\"\n");
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    ProcessOptions options;
    options.extraEnvironment = {"PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")};
    return options;
  }
  std::string OpenedLog() const { return dir / "opened.log"; }
  std::string Opened() const {
    struct stat info {};
    return ::stat(OpenedLog().c_str(), &info) == 0 ? testing::ReadFile(OpenedLog()) : "";
  }

  testing::TempDir dir;
};

TEST_F(CliTest, AWrongCommandLineIsAUsageErrorWithAOneLineReason) {
  const std::string image = testing::WriteBmp24(dir / "image.bmp", {{kRed}});
  const struct Case {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{}, "no command given"},
      {{"frob"}, "unknown command frob"},
      {{"-x"}, "unknown option -x"},
      {{"count", image, "1"}, "count needs IMAGE X Y"},
      {{"count", image, "1", "2", "3"}, "count needs IMAGE X Y"},
      {{"count", image, "12abc", "0"}, "X is not a whole number: 12abc"},
      {{"count", image, "", "0"}, "X is not a whole number: "},
      {{"count", image, "+1", "0"}, "X is not a whole number: +1"},
      {{"count", image, "0x1", "0"}, "X is not a whole number: 0x1"},
      {{"count", image, "1.5", "0"}, "X is not a whole number: 1.5"},
      {{"count", image, "0", "2147483648"}, "Y is out of range: 2147483648"},
      {{"count", image, "-2147483649", "0"}, "X is out of range: -2147483649"},
      {{"count", "--open", image, "0", "0"}, "unknown option --open"},
      {{"report", dir / "out.txt"}, "report needs OUTPUT and at least one IMAGE"},
      {{"count", "--jobs", "2", image, "0", "0"}, "unknown option --jobs"},
      {{"report", "--jobs", "0", dir / "out.txt", image}, "--jobs needs a whole number from 1 to 1024, not 0"},
      {{"report", "--jobs=two", dir / "out.txt", image}, "--jobs needs a whole number from 1 to 1024, not two"},
      {{"report", dir / "out.txt", image, "--jobs"}, "--jobs needs a number"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += " '" + a + "'";
    SCOPED_TRACE(joined);
    const ProcessResult r = Cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "spotwise-cli: " + c.reason + " (see spotwise-cli --help)\n");
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"image.bmp"}) << "no report written";
}

TEST_F(CliTest, HelpAndVersion) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"report", "--help"}, {"count", "--help"}}) {
    const ProcessResult help = Cli(args);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: spotwise-cli report [--open] [--jobs N] OUTPUT IMAGE...\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
  }
  const ProcessResult version = Cli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "1.0.0.1\n");
}

TEST_F(CliTest, CountPrintsThePixelsOfTheColourAtXY) {
  const testing::Rows rows = {{kRed, kRed, kBlue}, {kWhite, kRed, kWhite}};
  const struct Query {
    const char* x;
    const char* y;
    const char* out;
  } queries[] = {{"0", "0", "3\n"}, {"2", "0", "1\n"}, {"0", "1", "2\n"}, {"1", "1", "3\n"},
                 {"3", "0", "0\n"}, {"0", "2", "0\n"}, {"-1", "0", "0\n"}, {"0", "-2147483648", "0\n"},
                 {"2147483647", "0", "0\n"}, {"007", "0", "0\n"}};
  for (bool topDown : {false, true}) {
    const std::string image = testing::WriteBmp24(dir / (topDown ? "down.bmp" : "up.bmp"), rows, topDown);
    for (const Query& q : queries) {
      SCOPED_TRACE(image + " " + q.x + " " + q.y);
      const ProcessResult r = Cli({"count", image, q.x, q.y});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, q.out);
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST_F(CliTest, CountRefusesWhatItCannotAnalyse) {
  const std::string palette = dir / "palette.bmp";
  testing::WriteFile(palette, testing::Bmp8Bytes());
  for (const std::string& image : {palette, dir / "missing.bmp", dir.path()}) {
    SCOPED_TRACE(image);
    const ProcessResult r = Cli({"count", image, "0", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Non compatible Bitmap " + image + "\n");
  }
}

TEST_F(CliTest, ReportIsTheDocumentsReportAndOpensNothingUnasked) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{kRed, kRed}, {kBlue, kWhite}});
  const std::string b = testing::WriteBmp24(dir / "B.bmp", {{kRed}, {kGreen}});
  const std::string refused = dir / "c.bmp";
  testing::WriteFile(refused, testing::Bmp8Bytes());
  const std::string out = dir / "report.txt";
  const ProcessResult r = Cli({"report", out, a, refused, b, a}, WithRecordingOpener());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Non compatible Bitmap " + refused + "\n");
  EXPECT_EQ(Opened(), "");

  // The same bytes the desktop program writes for the same list.
  testing::CapturingServices services;
  CPeltraDoc doc(services);
  for (const std::string& path : {b, refused, a}) doc.AddImageFile(path);
  ASSERT_TRUE(doc.WriteReport(dir / "expected.txt"));
  EXPECT_EQ(testing::ReadFile(out), testing::ReadFile(dir / "expected.txt"));
}

// Images analysed several at a time still give the report and the messages
// of one at a time, in list order.
TEST_F(CliTest, ReportIsTheSameForEveryJobCount) {
  std::vector<std::string> images;
  const testing::Rows pictures[] = {{{kRed, kRed}, {kBlue, kWhite}}, {{kGreen}}, {{kWhite, kWhite, kRed}}};
  for (int i = 0; i < 9; ++i) {
    const std::string name = dir / ("image" + std::to_string(i) + ".bmp");
    if (i % 4 == 1) {
      testing::WriteFile(name, testing::Bmp8Bytes());  // refused: a message and the error picture
    } else {
      testing::WriteBmp24(name, pictures[i % 3], /*topDown=*/i == 6);
    }
    images.push_back(name);
  }
  std::vector<std::string> args = {"report", "--jobs", "1", dir / "one.txt"};
  args.insert(args.end(), images.rbegin(), images.rend());
  const ProcessResult one = Cli(args);
  ASSERT_EQ(one.status, 0);
  EXPECT_EQ(one.err, "Non compatible Bitmap " + images[1] + "\nNon compatible Bitmap " + images[5] + "\n");
  for (const char* jobs : {"2", "3", "16"}) {
    SCOPED_TRACE(jobs);
    args[2] = jobs;
    args[3] = dir / ("jobs" + std::string(jobs) + ".txt");
    const ProcessResult many = Cli(args);
    EXPECT_EQ(many.status, 0);
    EXPECT_EQ(many.err, one.err);
    EXPECT_EQ(testing::ReadFile(args[3]), testing::ReadFile(dir / "one.txt"));
  }
}

TEST_F(CliTest, ReportOpensTheFinishedFileWhenAskedAndOnlyThen) {
  const std::string image = testing::WriteBmp24(dir / "image.bmp", {{kGreen}});
  ProcessOptions options = WithRecordingOpener();
  options.folder = dir.path();
  // A relative name lands in the working folder and reaches the opener as
  // one absolute path, so a leading '-' can never pass for an option.
  const ProcessResult written = Cli({"report", "--open", "--", "-counts.txt", image}, options);
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.err, "");
  EXPECT_EQ(testing::ReadFile(dir / "-counts.txt").rfind("Spotwise Report\r\n", 0), 0u);
  EXPECT_EQ(Opened(), dir / "-counts.txt\n");

  const std::string unwritable = dir / "no-such-folder/counts.txt";
  const ProcessResult failed = Cli({"report", unwritable, image, "--open"}, options);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "Cannot write the report " + unwritable + ": No such file or directory\n");
  EXPECT_EQ(Opened(), dir / "-counts.txt\n") << "nothing more opened";
}

TEST_F(CliTest, ProgressShowsOnATerminalOnly) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{kRed}});
  const std::string b = testing::WriteBmp24(dir / "b.bmp", {{kBlue}});
  ProcessOptions terminal;
  terminal.stderrOnTerminal = true;
  const ProcessResult r = Cli({"report", dir / "out.txt", b, a}, terminal);
  EXPECT_EQ(r.status, 0);
  const std::size_t first = r.err.find("(image 1 of 2) Spotwise: analyzing ");
  const std::size_t second = r.err.find("(image 2 of 2) Spotwise: analyzing ");
  EXPECT_NE(first, std::string::npos) << r.err;
  EXPECT_NE(second, std::string::npos) << r.err;
  EXPECT_LT(first, second);
  // The line is cleared at the end, leaving the terminal as it was.
  EXPECT_GE(r.err.size(), 4u);
  EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\033[K");

  const ProcessResult piped = Cli({"report", dir / "piped.txt", b, a});
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(testing::ReadFile(dir / "piped.txt"), testing::ReadFile(dir / "out.txt"));
}

}  // namespace
}  // namespace spotwise
