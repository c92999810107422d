// spotwise-cli as a script sees it: exit statuses, standard output and
// standard error, the report file, and what it hands to the desktop's opener.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <filesystem>

#include "analysis/document/peltra_doc.h"
#include "capturing_services.h"
#include "run_process.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::kBlue;
using testing::kGreen;
using testing::kRed;
using testing::kWhite;
using testing::ProcessOptions;
using testing::ProcessResult;

#if defined(_WIN32)
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

ProcessResult Cli(std::vector<std::string> args, const ProcessOptions& options = {}) {
  args.insert(args.begin(), SPOTWISE_CLI_PATH);
  return testing::RunProcess(std::move(args), options);
}

class CliTest : public ::testing::Test {
 protected:
  // An xdg-open of our own, first on the PATH, that notes what it was given.
  ProcessOptions WithRecordingOpener() {
    const std::string bin = dir / "bin";
    std::filesystem::create_directory(bin);
    testing::WriteFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + OpenedLog() + "\"\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms(0755));
    const char* path = std::getenv("PATH");
    ProcessOptions options;
    options.extraEnvironment = {"PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")};
    return options;
  }
  std::string OpenedLog() const { return dir / "opened.log"; }
  std::string Opened() const { return std::filesystem::exists(OpenedLog()) ? testing::ReadFile(OpenedLog()) : ""; }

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
      {{"report", dir / "out.txt", image, "-j"}, "-j needs a number"},
      {{"report", "--frob", dir / "out.txt", image}, "unknown option --frob"},
      {{"report", "-x", dir / "out.txt", image}, "unknown option -x"},
      {{"report", "--o", dir / "out.txt", image}, "ambiguous option --o (--output, --open)"},
      {{"report", "--open=yes", dir / "out.txt", image}, "--open takes no value"},
      {{"report", dir / "out.txt", "-"}, "- is no IMAGE (--files-from - reads a list from standard input)"},
      {{"report", dir / "out.txt", image, ""}, "empty IMAGE name"},
      {{"report", "", image}, "empty OUTPUT name"},
      {{"report", "-o", dir / "out.txt"}, "report needs OUTPUT and at least one IMAGE"},
      {{"report", "--open", "-", image}, "--open cannot open standard output"},
      {{"report", "-0", dir / "out.txt", image}, "--null needs --files-from"},
      {{"report", "--files-from", dir / "list.txt", dir / "out.txt"},
       "cannot read the list " + dir / "list.txt" + ": No such file or directory"},
      {{"report", "--help", dir / "out.txt"}, "extra operand " + dir / "out.txt" + " after --help"},
      {{"--help", "report"}, "extra operand report after --help"},
      {{"--version", "x"}, "extra operand x after --version"},
      {{"count", "-", "0", "0"}, "- is no IMAGE"},
      {{"count", "", "0", "0"}, "empty IMAGE name"},
      {{"count", image, "-x", "0"}, "unknown option -x"},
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
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"report", "--help"}, {"report", "-j", "2", "-h"}, {"count", "--help"}}) {
    const ProcessResult help = Cli(args);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: spotwise-cli report [OPTION]... OUTPUT IMAGE...\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
  }
  for (const char* spelling : {"--version", "-V", "--vers"}) {
    const ProcessResult version = Cli({spelling});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "spotwise-cli (Spotwise) 1.0.0.1\n");
  }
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
  // A file that cannot be opened is refused with the system's reason, the
  // words a script's user can act on.
  const struct {
    std::string image;
    std::string why;
  } cases[] = {
    {palette, "8-bit palette (--all-bmp reads it)"},
#if !defined(_WIN32)
    {dir / "missing.bmp", "No such file or directory"},
    {dir.path(), "Is a directory"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const ProcessResult r = Cli({"count", c.image, "0", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Non compatible Bitmap " + c.image + "\n  why: " + c.why + "\n");
    const ProcessResult report = Cli({"report", "-o", dir / "out.txt", c.image});
    EXPECT_EQ(report.status, 3);
    EXPECT_EQ(report.err, "Non compatible Bitmap " + c.image + "\n  why: " + c.why + "\n");
  }
}

#if !defined(_WIN32)
TEST_F(CliTest, AFailedWriteToStandardOutputNamesItAsGiven) {
  const std::string image = testing::WriteBmp24(dir / "a.bmp", {{kRed}});
  testing::WriteFile(dir / "shard.txt", Cli({"report", "-", image}).out);
  testing::ProcessOptions full;
  full.stdoutAppendsTo = "/dev/full";  // every write fails: no space left
  const ProcessResult report = Cli({"report", "-", image}, full);
  EXPECT_EQ(report.status, 1);
  EXPECT_EQ(report.err, "Cannot write the report -: No space left on device\n");
  const ProcessResult merge = Cli({"merge", "-", dir / "shard.txt"}, full);
  EXPECT_EQ(merge.status, 1);
  EXPECT_EQ(merge.err, "Cannot write the report -: No space left on device\n");
}
#endif

TEST_F(CliTest, ReportIsTheDocumentsReportAndOpensNothingUnasked) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{kRed, kRed}, {kBlue, kWhite}});
  const std::string b = testing::WriteBmp24(dir / "B.bmp", {{kRed}, {kGreen}});
  const std::string refused = dir / "c.bmp";
  testing::WriteFile(refused, testing::Bmp8Bytes());
  const std::string out = dir / "report.txt";
  const ProcessResult r = Cli({"report", out, a, refused, b, a}, WithRecordingOpener());
  EXPECT_EQ(r.status, 3) << "written, with an image refused";
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Non compatible Bitmap " + refused + "\n  why: 8-bit palette (--all-bmp reads it)\n");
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
  ASSERT_EQ(one.status, 3);
  const std::string why = "\n  why: 8-bit palette (--all-bmp reads it)\n";
  EXPECT_EQ(one.err, "Non compatible Bitmap " + images[1] + why + "Non compatible Bitmap " + images[5] + why);
  for (const char* jobs : {"2", "3", "16"}) {
    SCOPED_TRACE(jobs);
    args[2] = jobs;
    args[3] = dir / ("jobs" + std::string(jobs) + ".txt");
    const ProcessResult many = Cli(args);
    EXPECT_EQ(many.status, 3);
    EXPECT_EQ(many.err, one.err);
    EXPECT_EQ(testing::ReadFile(args[3]), testing::ReadFile(dir / "one.txt"));
  }
}

TEST_F(CliTest, ReportOpensTheFinishedFileWhenAskedAndOnlyThen) {
#if defined(_WIN32)
  GTEST_SKIP() << "records what reaches xdg-open; Windows opens through the registry's file associations";
#endif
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
#if defined(_WIN32)
  GTEST_SKIP() << "needs a pseudo-terminal for standard error (POSIX)";
#endif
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

// Every way of saying the same thing writes the same report; options may
// stand anywhere, and "--" lets a name begin with a dash.
TEST_F(CliTest, OptionsFollowTheGnuConventions) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{kRed, kBlue}});
  const std::string b = testing::WriteBmp24(dir / "-b.bmp", {{kGreen}});
  ProcessOptions inFolder;
  inFolder.folder = dir.path();
  ASSERT_EQ(Cli({"report", "--jobs", "1", "expected.txt", "a.bmp", "./-b.bmp"}, inFolder).status, 0);
  const std::string expected = testing::ReadFile(dir / "expected.txt");
  const std::vector<std::vector<std::string>> spellings = {
      {"-j", "4", "out.txt", "a.bmp", "./-b.bmp"},
      {"-j4", "out.txt", "a.bmp", "./-b.bmp"},
      {"--jobs=4", "out.txt", "a.bmp", "./-b.bmp"},
      {"--jo", "4", "out.txt", "a.bmp", "./-b.bmp"},
      {"out.txt", "a.bmp", "-j", "2", "./-b.bmp"},
      {"-o", "out.txt", "a.bmp", "./-b.bmp"},
      {"-oout.txt", "a.bmp", "./-b.bmp"},
      {"--output=out.txt", "a.bmp", "./-b.bmp"},
      {"-fj2", "out.txt", "a.bmp", "./-b.bmp"},
      {"a.bmp", "--out", "out.txt", "./-b.bmp"},
      {"-j", "2", "--", "out.txt", "a.bmp", "-b.bmp"},  // the name "-b.bmp", written as given
  };
  for (const auto& spelling : spellings) {
    std::string joined;
    for (const auto& arg : spelling) joined += " " + arg;
    SCOPED_TRACE(joined);
    std::remove((dir / "out.txt").c_str());
    std::vector<std::string> args = {"report"};
    args.insert(args.end(), spelling.begin(), spelling.end());
    const ProcessResult r = Cli(args, inFolder);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string want = expected;
    if (spelling.back() == "-b.bmp") want.replace(want.find("./-b.bmp\r\n"), 8, "-b.bmp");
    if (spelling.back() == "-b.bmp") want.replace(want.find("./-b.bmp\t"), 8, "-b.bmp");
    EXPECT_EQ(testing::ReadFile(dir / "out.txt"), want);
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"-b.bmp", "a.bmp", "expected.txt", "out.txt"}));
}

// A forgotten OUTPUT, or an OUTPUT that is one of the inputs, must not cost
// the user an image: anything but a missing file, an empty one or an old
// report is refused, unless forced.
TEST_F(CliTest, AnOutputThatWouldDestroyAnInputIsRefused) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{kRed}});
  const std::string b = testing::WriteBmp24(dir / "b.bmp", {{kBlue}});
  const std::string aBytes = testing::ReadFile(a);
  std::filesystem::create_hard_link(a, dir / "hard.bmp");
#if defined(_WIN32)
  const bool posix = false;  // no symbolic links without a privilege, no named pipes in folders
#else
  ASSERT_EQ(::symlink("a.bmp", (dir / "soft.bmp").c_str()), 0);
  const bool posix = true;
#endif
  testing::WriteFile(dir / "notes.txt", "my notes\n");
  // Its first line only begins with the report's.
  testing::WriteFile(dir / "card.txt", "Spotwise Report card\r\n");
  testing::WriteFile(dir / "list.txt", b + "\n");
  const struct Case {
    std::vector<std::string> args;
    std::string victim;
    std::string reason;
  } cases[] = {
      {{"report", a, b}, a, "OUTPUT " + a + " exists and is not a Spotwise report or table"},  // OUTPUT forgotten
      {{"report", a, a}, a, "OUTPUT " + a + " is also an input"},
      {{"report", dir / "hard.bmp", b, a}, a, "OUTPUT " + dir / "hard.bmp" + " is the same file as the input " + a},
      {{"report", dir / "soft.bmp", a}, a, "OUTPUT " + dir / "soft.bmp" + " is the same file as the input " + a},
      {{"report", dir / "notes.txt", a}, dir / "notes.txt", "OUTPUT " + dir / "notes.txt" + " exists and is not a Spotwise report or table"},
      {{"report", dir / "card.txt", a}, dir / "card.txt", "OUTPUT " + dir / "card.txt" + " exists and is not a Spotwise report or table"},
      {{"report", "--files-from", dir / "list.txt", dir / "list.txt"}, dir / "list.txt",
       "OUTPUT " + dir / "list.txt" + " is also an input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    if (!posix && c.args[1] == dir / "soft.bmp") continue;
    const std::string before = testing::ReadFile(c.victim);
    const ProcessResult r = Cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "spotwise-cli: " + c.reason + "; --force replaces it (see spotwise-cli --help)\n");
    EXPECT_EQ(testing::ReadFile(c.victim), before);
  }
  EXPECT_EQ(testing::ReadFile(a), aBytes);

  // What may be replaced: an old report, an empty file, a pipe or device;
  // and with --force anything. The pipe is the test's own, so a fault here
  // replaces nothing of the machine's (the suite may run as root); its
  // reader is open already, so the report's open does not wait.
  ASSERT_EQ(Cli({"report", dir / "old.txt", b}).status, 0);
  testing::WriteFile(dir / "empty.txt", "");
#if defined(_WIN32)
  const std::string pipe = kNullDevice;
#else
  const std::string pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
#endif
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"report", dir / "old.txt", a}, {"report", dir / "empty.txt", a}, {"report", pipe, a},
           {"report", "--force", dir / "notes.txt", a}, {"report", "-f", dir / "hard.bmp", b}}) {
    SCOPED_TRACE(args[args.size() - 2]);
    const ProcessResult r = Cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
#if !defined(_WIN32)
  ::close(reader);
  struct stat info {};
  ASSERT_EQ(::stat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe was replaced";
#endif
  EXPECT_EQ(testing::ReadFile(dir / "notes.txt").rfind("Spotwise Report\r\n", 0), 0u);
}

// "-" writes to standard output; /dev/stdout too, and never by replacing
// the file standard output is open on, which would lose its earlier lines.
TEST_F(CliTest, AReportToStandardOutputGoesToTheOpenStream) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{kRed, kWhite}});
  ASSERT_EQ(Cli({"report", dir / "expected.txt", a}).status, 0);
  const std::string expected = testing::ReadFile(dir / "expected.txt");

  const ProcessResult dash = Cli({"report", "-", a});
  EXPECT_EQ(dash.status, 0);
  EXPECT_EQ(dash.out, expected);
  EXPECT_EQ(dash.err, "");

  for (const char* name : {"-", "/dev/stdout", "/dev/fd/1"}) {
    SCOPED_TRACE(name);
#if defined(_WIN32)
    if (name == std::string("/dev/fd/1")) continue;  // no /dev/fd there
#endif
    const std::string log = dir / "log.txt";
    testing::WriteFile(log, "earlier line\n");
    ProcessOptions appending;
    appending.stdoutAppendsTo = log;
    const ProcessResult r = Cli({"report", "-o", name, a}, appending);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing::ReadFile(log), "earlier line\n" + expected);
  }
}

TEST_F(CliTest, ImagesComeFromListsAsWellAsOperands) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{kRed}});
  const std::string b = testing::WriteBmp24(dir / "b b.bmp", {{kBlue}});
#if defined(_WIN32)
  const std::string c = testing::WriteBmp24(dir / "c;c.bmp", {{kGreen}});  // no line break in a Windows name
#else
  const std::string c = testing::WriteBmp24(dir / "c\nc.bmp", {{kGreen}});  // only a NUL list can name it
#endif
  ASSERT_EQ(Cli({"report", dir / "abc.txt", a, b, c}).status, 0);
  ASSERT_EQ(Cli({"report", dir / "ab.txt", a, b}).status, 0);
  ASSERT_EQ(Cli({"report", dir / "none.txt", "--files-from", kNullDevice}).status, 0);
  testing::WriteFile(dir / "lines.txt", a + "\n\n" + b + "\n");
  // (Not "nul.txt": on Windows that is the NUL device.)
  testing::WriteFile(dir / "nul-ended.txt", std::string(a + '\0' + b + '\0' + c + '\0'));
  testing::WriteFile(dir / "partial.txt", b);  // no line end after the last path
  const struct Case {
    std::vector<std::string> args;
    std::string stdinFile;
    std::string expected;
  } cases[] = {
      {{"--files-from", dir / "lines.txt", dir / "out.txt"}, "/dev/null", "ab.txt"},
      {{"--files-from=" + dir / "nul-ended.txt", "--null", dir / "out.txt"}, "/dev/null", "abc.txt"},
      {{"-0", "--files-from", "-", dir / "out.txt"}, dir / "nul-ended.txt", "abc.txt"},
      {{"--files-from", "-", dir / "out.txt", a}, dir / "partial.txt", "ab.txt"},
      {{"--files-from", dir / "lines.txt", "--files-from", dir / "lines.txt", "-o", dir / "out.txt"}, "/dev/null",
       "ab.txt"},
      {{"--files-from", "-", dir / "out.txt"}, "/dev/null", "none.txt"},  // an empty list: the empty report
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args[1] + " " + k.expected);
    std::vector<std::string> args = {"report"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    ProcessOptions options;
    options.stdinFile = k.stdinFile;
    const ProcessResult r = Cli(args, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing::ReadFile(dir / "out.txt"), testing::ReadFile(dir / k.expected));
  }
}

// Started with a standard stream closed, the program must not write its
// messages into the report that takes the free descriptor.
TEST_F(CliTest, AClosedStandardStreamNeverLetsAMessageIntoTheReport) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{kRed}});
  const std::string refused = dir / "refused.bmp";
  testing::WriteFile(refused, testing::Bmp8Bytes());
  ASSERT_EQ(Cli({"report", dir / "expected.txt", a, refused}).status, 3);
  const std::string expected = testing::ReadFile(dir / "expected.txt");
  for (int fd = 0; fd <= 2; ++fd) {
    SCOPED_TRACE(fd);
    ProcessOptions closed;
    closed.closedDescriptor = fd;
    const std::string out = dir / ("closed" + std::to_string(fd) + ".txt");
    EXPECT_EQ(Cli({"report", "--jobs", "2", out, a, refused}, closed).status, 3);
    EXPECT_EQ(testing::ReadFile(out), expected);
  }
}

#if !defined(_WIN32)
// A standard stream the program was started without, when it is the one to
// read or write, fails as closed ("Bad file descriptor", as cat says), and
// the report it would have replaced stays; never does it pass for an empty
// list or swallow the output.
TEST_F(CliTest, AClosedStreamAskedForIsClosedNotEmpty) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{kRed}});
  ASSERT_EQ(Cli({"report", dir / "shard.txt", a}).status, 0);
  const std::string counts = dir / "counts.txt";
  const std::string old = testing::ReadFile(dir / "shard.txt");
  const struct Case {
    std::vector<std::string> args;
    int closed;
    int status;
    std::string err;
  } cases[] = {
      {{"report", "--files-from=-", counts}, 0, 2,
       "spotwise-cli: cannot read the list on standard input: Bad file descriptor (see spotwise-cli --help)\n"},
      {{"report", "--files-from=/dev/stdin", counts}, 0, 2,
       "spotwise-cli: cannot read the list /dev/stdin: Bad file descriptor (see spotwise-cli --help)\n"},
      {{"merge", "-0", "--files-from", "/dev/fd/0", counts}, 0, 2,
       "spotwise-cli: cannot read the list /dev/fd/0: Bad file descriptor (see spotwise-cli --help)\n"},
      {{"report", "-", a}, 1, 1, "Cannot write the report -: Bad file descriptor\n"},
      {{"report", "/dev/fd/1", a}, 1, 1, "Cannot write the report /dev/fd/1: Bad file descriptor\n"},
      {{"merge", "-", dir / "shard.txt"}, 1, 1, "Cannot write the report -: Bad file descriptor\n"},
      {{"count", a, "0", "0"}, 1, 1, "spotwise-cli: cannot write to standard output: Bad file descriptor\n"},
      {{"--version"}, 1, 1, "spotwise-cli: cannot write to standard output: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back() + ", descriptor " + std::to_string(c.closed) + " closed");
    testing::WriteFile(counts, old);
    ProcessOptions closed;
    closed.closedDescriptor = c.closed;
    const ProcessResult r = Cli(c.args, closed);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(testing::ReadFile(counts), old);
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.bmp", "counts.txt", "shard.txt"}));
  // Open on an empty file, standard input is an empty list.
  EXPECT_EQ(Cli({"report", "--files-from=-", counts}).status, 0);
}
#endif

// A list of lines that holds a NUL byte was written for -0 (find -print0):
// read by lines it would name one file that does not exist, and the report
// would lose every other image. It is refused, and so is a merge's.
TEST_F(CliTest, AListWithANulByteNeedsMinusZero) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{kRed}});
  const std::string b = testing::WriteBmp24(dir / "b.bmp", {{kBlue}});
  const std::string list = dir / "images.list";
  testing::WriteFile(list, std::string(a + '\0' + b + '\0'));
  const std::string refusal = "spotwise-cli: cannot read the list " + list +
                              ": it holds a NUL byte, which no path can (a list written by find -print0 is read with "
                              "-0) (see spotwise-cli --help)\n";
  for (const char* command : {"report", "merge"}) {
    SCOPED_TRACE(command);
    const ProcessResult r = Cli({command, "--files-from", list, dir / "out.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, refusal);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
  }
  const ProcessResult withZero = Cli({"report", "-0", "--files-from", list, dir / "out.txt"});
  EXPECT_EQ(withZero.status, 0) << withZero.err;
  ASSERT_EQ(Cli({"report", dir / "ab.txt", a, b}).status, 0);
  EXPECT_EQ(testing::ReadFile(dir / "out.txt"), testing::ReadFile(dir / "ab.txt"));
}

// A crafted file name must not reach a terminal as escape sequences; the
// report, and a message that goes to a file, keep its bytes.
TEST_F(CliTest, ControlBytesInNamesAreDefusedOnATerminalOnly) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows names hold no control bytes, and the terminal here is a POSIX pseudo-terminal";
#endif
  const std::string name = "\033]0;owned\a\033[2K\r.bmp";
  const std::string refused = dir / name;
  testing::WriteFile(refused, testing::Bmp8Bytes());
  const std::string shown = dir / "?]0;owned??[2K?.bmp";
  const std::string unwritable = dir / (name + "/out.txt");
  ProcessOptions terminal;
  terminal.stderrOnTerminal = true;

  const ProcessResult onTerminal = Cli({"report", dir / "out.txt", refused}, terminal);
  EXPECT_EQ(onTerminal.status, 3);
  EXPECT_NE(onTerminal.err.find("Non compatible Bitmap " + shown), std::string::npos) << onTerminal.err;
  EXPECT_EQ(onTerminal.err.find("\033]"), std::string::npos);
  EXPECT_NE(testing::ReadFile(dir / "out.txt").find(refused + "\r\n"), std::string::npos) << "the report keeps the bytes";

  const ProcessResult cannotWrite = Cli({"report", unwritable, dir / "out.txt"}, terminal);
  EXPECT_EQ(cannotWrite.status, 1);
  EXPECT_NE(cannotWrite.err.find("Cannot write the report " + dir / "?]0;owned??[2K?.bmp/out.txt"), std::string::npos)
      << cannotWrite.err;
  EXPECT_EQ(cannotWrite.err.find("\033]"), std::string::npos);

  const ProcessResult toFile = Cli({"report", dir / "out.txt", refused});
  EXPECT_EQ(toFile.err.rfind("Non compatible Bitmap " + refused + "\n", 0), 0u);

  // A right-to-left override and a single-byte CSI (8-bit terminals).
  const std::string reversing = dir / "\xe2\x80\xaegpj\x9b" "2J.bmp";
  testing::WriteFile(reversing, testing::Bmp8Bytes());
  const ProcessResult hidden = Cli({"report", dir / "out.txt", reversing}, terminal);
  EXPECT_NE(hidden.err.find("Non compatible Bitmap " + dir / "?gpj?2J.bmp"), std::string::npos) << hidden.err;
}

// Shards written by report merge into the single run's report, byte for
// byte: with refused images, an image in two shards, and an empty shard.
TEST_F(CliTest, MergedShardsAreTheSingleRun) {
  std::vector<std::string> images;
  const testing::Rows pictures[] = {{{kRed, kRed}, {kBlue, kWhite}}, {{kGreen}}, {{kWhite, kWhite, kRed}}};
  for (int i = 0; i < 7; ++i) {
    const std::string name = dir / ("image" + std::to_string(i) + ".bmp");
    if (i % 3 == 1) {
      testing::WriteFile(name, testing::Bmp8Bytes());
    } else {
      testing::WriteBmp24(name, pictures[i % 3]);
    }
    images.push_back(name);
  }
  std::vector<std::string> all = {"report", dir / "single.txt"};
  all.insert(all.end(), images.begin(), images.end());
  ASSERT_EQ(Cli(all).status, 3);
  ASSERT_EQ(Cli({"report", dir / "s1.txt", images[4], images[0], images[1]}).status, 3);
  ASSERT_EQ(Cli({"report", dir / "s2.txt", images[1], images[2], images[3]}).status, 3);  // image 1 again
  ASSERT_EQ(Cli({"report", dir / "s3.txt", "--files-from", kNullDevice}).status, 0);
  ASSERT_EQ(Cli({"report", dir / "s4.txt", images[6], images[5]}).status, 0);
  const std::string single = testing::ReadFile(dir / "single.txt");

  const ProcessResult merged = Cli({"merge", dir / "merged.txt", dir / "s4.txt", dir / "s3.txt", dir / "s2.txt", dir / "s1.txt"});
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.err, "");
  EXPECT_TRUE(testing::ReadFile(dir / "merged.txt") == single);

  testing::WriteFile(dir / "shards.list", dir / "s1.txt" + "\n" + dir / "s2.txt" + "\n" + dir / "s3.txt" + "\n");
  const ProcessResult toStdout = Cli({"merge", "--files-from", dir / "shards.list", "-", dir / "s4.txt"});
  EXPECT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_TRUE(toStdout.out == single);
}

TEST_F(CliTest, MergeRefusesWhatItCannotReadBack) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{kRed}});
  const std::string b = testing::WriteBmp24(dir / "b.bmp", {{kBlue}});
  ASSERT_EQ(Cli({"report", dir / "ra.txt", a}).status, 0);
  ASSERT_EQ(Cli({"report", dir / "rb.txt", b}).status, 0);
  std::string cut = testing::ReadFile(dir / "rb.txt");
  testing::WriteFile(dir / "cut.txt", cut.substr(0, cut.size() - 3));
  // The same path with other counts: the two shards did not see the same file.
  testing::WriteBmp24(dir / "a.bmp", {{kRed, kRed}});
  ASSERT_EQ(Cli({"report", dir / "ra2.txt", a}).status, 0);
  testing::WriteFile(dir / "old.txt", "keep me\n");

  const struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"merge", dir / "out.txt", dir / "cut.txt", dir / "ra.txt"}, 1,
       "spotwise-cli: cannot merge " + dir / "cut.txt" + ":8: cut short inside the table\n"},
      {{"merge", dir / "out.txt", dir / "ra.txt", dir / "ra2.txt"}, 1,
       "spotwise-cli: cannot merge " + a + ": its section in " + dir / "ra.txt" + " (line 3) differs from the one in " +
           dir / "ra2.txt" + " (line 3)\n"},
      {{"merge", dir / "out.txt", dir / "missing.txt"}, 1,
       "spotwise-cli: cannot read the report " + dir / "missing.txt" + ": No such file or directory\n"},
      {{"merge", dir / "out.txt", a}, 1, "spotwise-cli: cannot merge " + a + ":1: not a Spotwise report\n"},
      {{"merge", dir / "ra.txt", dir / "rb.txt", dir / "ra.txt"}, 2,
       "spotwise-cli: OUTPUT " + dir / "ra.txt" + " is also an input; --force replaces it (see spotwise-cli --help)\n"},
      {{"merge", dir / "old.txt", dir / "ra.txt"}, 2,
       "spotwise-cli: OUTPUT " + dir / "old.txt" +
           " exists and is not a Spotwise report or table; --force replaces it (see spotwise-cli --help)\n"},
      {{"merge", dir / "out.txt"}, 2, "spotwise-cli: merge needs OUTPUT and at least one REPORT (see spotwise-cli --help)\n"},
      {{"merge", dir / "out.txt", "-"}, 2,
       "spotwise-cli: - is no REPORT (--files-from - reads a list from standard input) (see spotwise-cli --help)\n"},
      {{"merge", "--jobs", "2", dir / "out.txt", dir / "ra.txt"}, 2,
       "spotwise-cli: unknown option --jobs (see spotwise-cli --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const ProcessResult r = Cli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(testing::ReadFile(dir / "old.txt"), "keep me\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.bmp", "b.bmp", "cut.txt", "old.txt", "ra.txt", "ra2.txt", "rb.txt"}));
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// A merge that runs out of memory says so and keeps the old report: under a
// sweep of address-space limits (the sanitizers need far more, and Windows
// has no such limit), every run that starts either writes the merge or
// says "not enough memory", exit 1, and leaves no temporary file.
TEST_F(CliTest, AMergeOutOfMemorySaysSoAndKeepsTheOldReport) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{kRed}});
  const std::string b = testing::WriteBmp24(dir / "b.bmp", {{kBlue, kGreen}});
  ASSERT_EQ(Cli({"report", dir / "ra.txt", a}).status, 0);
  ASSERT_EQ(Cli({"report", dir / "rb.txt", b}).status, 0);
  ASSERT_EQ(Cli({"report", dir / "single.txt", a, b}).status, 0);
  const std::string out = dir / "out.txt";
  const std::string old = "Spotwise Report\r\nthe merge of last week\r\n";
  const std::vector<std::string> names = {"a.bmp", "b.bmp", "out.txt", "ra.txt", "rb.txt", "single.txt"};
  int refused = 0;
  for (int megabytes = 4; megabytes <= 64; megabytes += 2) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    testing::WriteFile(out, old);
    const std::string limit = "--as=" + std::to_string(megabytes << 20);
    // Below some limit the program cannot even start: its libraries do not
    // load, or its static data finds no memory before main. Which of the two
    // comes first moves with the program's size; either way no merge ran.
    if (testing::RunProcess({"prlimit", limit, SPOTWISE_CLI_PATH, "--version"}).status != 0) continue;
    const ProcessResult r =
        testing::RunProcess({"prlimit", limit, SPOTWISE_CLI_PATH, "merge", out, dir / "ra.txt", dir / "rb.txt"});
    EXPECT_EQ(dir.Names(), names);
    if (r.status == 0) {
      EXPECT_TRUE(testing::ReadFile(out) == testing::ReadFile(dir / "single.txt"));
      continue;
    }
    ++refused;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot write the report " + out + ": not enough memory\n");
    EXPECT_EQ(testing::ReadFile(out), old);
  }
  EXPECT_GT(refused, 0) << "no limit reached the merge";
}
#endif

// Names outside ASCII reach the program as they are: on Windows they come
// from the UTF-16 command line, where the ANSI argv would have turned "Ω"
// into "O" and named another file.
TEST_F(CliTest, NamesOutsideAsciiNameTheRightFiles) {
  const std::string omega = testing::WriteBmp24(dir / "\u03a9-\u00fc.bmp", {{kRed, kRed}, {kBlue, kRed}});
  testing::WriteBmp24(dir / "O-u.bmp", {{kBlue}});  // the ANSI code page's guess
  const ProcessResult count = Cli({"count", omega, "0", "0"});
  EXPECT_EQ(count.status, 0);
  EXPECT_EQ(count.out, "3\n");
  EXPECT_EQ(count.err, "");

  const std::string out = dir / "\u00e9t\u00e9.txt";
  const ProcessResult report = Cli({"report", out, omega});
  EXPECT_EQ(report.status, 0);
  EXPECT_EQ(report.err, "");
  EXPECT_EQ(testing::ReadFile(out).rfind("Spotwise Report\r\nPer file:\r\n" + omega + "\r\nRGB=", 0), 0u);
}

}  // namespace
}  // namespace spotwise
