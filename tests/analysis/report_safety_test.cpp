// The report is never lost: whatever step of writing it fails (creating the
// temporary file, a write, fsync, close, the rename, or the process dying
// half-way), an existing report stays byte for byte as it was, the user gets a
// message naming the file and the reason, nothing is opened, and no temporary
// file is left behind. And a name full of shell syntax is just a name.
//
// Faults are injected by this test program itself: it defines close, fsync,
// rename, write and pread, which pass straight to the system calls unless a
// test arms them for files in one folder. Every run that arms a fault, lowers
// a limit or drops privileges happens in a forked child, so nothing leaks into
// the other tests; the child sends back what the document did.

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/interrupt_cleanup.h"
#include "analysis/document/peltra_doc.h"
#include "capturing_services.h"
#include "sample_images.h"

// --- Fault injection ---

namespace {

// What the armed functions do; plain data, so it is valid at any time.
struct FaultPlan {
  char folder[4096];  // faults apply only to files directly in this folder
  bool failFsync;
  bool failClose;
  bool failRename;
  long killAfterBytes;  // >= 0: SIGKILL once this many bytes were written
  char readPath[4096];  // pread of this file fails once it reaches readFailsAt
  long readFailsAt;
  int killSignal;  // raised at killAfterBytes; 0 for SIGKILL
};
FaultPlan g_fault{{}, false, false, false, -1, {}, -1, 0};
long g_bytesWritten = 0;

std::string PathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

bool InArmedFolder(const std::string& path) {
  const std::size_t length = std::strlen(g_fault.folder);
  return length > 0 && path.size() > length && path.compare(0, length, g_fault.folder) == 0 &&
         path[length] == '/' && path.find('/', length + 1) == std::string::npos;
}

// A regular file open for writing in the armed folder: the report's
// temporary file (the tests write nothing else there while armed).
bool IsArmedOutput(int fd) {
  if (g_fault.folder[0] == '\0') return false;
  struct stat info {};
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
         InArmedFolder(PathOf(fd));
}

}  // namespace

extern "C" int fsync(int fd) {
  if (g_fault.failFsync && IsArmedOutput(fd)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int close(int fd) {
  const bool fail = g_fault.failClose && IsArmedOutput(fd);
  const long result = ::syscall(SYS_close, fd);
  if (fail && result == 0) {
    errno = EIO;  // what a network file system says when the data never arrived
    return -1;
  }
  return static_cast<int>(result);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  if (g_fault.failRename && InArmedFolder(to)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  if (g_fault.killAfterBytes >= 0 && IsArmedOutput(fd)) {
    if (g_bytesWritten + static_cast<long>(count) > g_fault.killAfterBytes) {
      ::raise(g_fault.killSignal ? g_fault.killSignal : SIGKILL);
    }
    g_bytesWritten += static_cast<long>(count);
  }
  return ::syscall(SYS_write, fd, buffer, count);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  if (g_fault.readPath[0] != '\0' && offset + static_cast<off_t>(count) > g_fault.readFailsAt &&
      PathOf(fd) == g_fault.readPath) {
    errno = EIO;
    return -1;
  }
  return ::syscall(SYS_pread64, fd, buffer, count, offset);
}

namespace spotwise {
namespace {

using testing::CapturingServices;
using testing::kBlue;
using testing::kGreen;
using testing::kRed;
using testing::kWhite;

void SetText(char (&field)[4096], const std::string& text) {
  std::snprintf(field, sizeof field, "%s", text.c_str());
}

// What one report run did, as seen from outside.
struct Outcome {
  bool finished = false;  // the child ran to its end (it was not killed)
  int signal = 0;         // the signal that ended it, if one did
  bool written = false;
  std::vector<std::string> messages;
  std::vector<std::string> statusTexts;
  std::string currentPath;  // the document's current image at the end
  std::vector<std::string> opened;
};

void PutText(std::string& out, const std::string& text) {
  const auto n = static_cast<std::uint32_t>(text.size());
  out.append(reinterpret_cast<const char*>(&n), sizeof n);
  out += text;
}

bool TakeText(const std::string& in, std::size_t& at, std::string& text) {
  std::uint32_t n = 0;
  if (at + sizeof n > in.size()) return false;
  std::memcpy(&n, in.data() + at, sizeof n);
  at += sizeof n;
  if (at + n > in.size()) return false;
  text = in.substr(at, n);
  at += n;
  return true;
}

// Runs a report over `images` into `out` in a forked child: `prepare` runs
// first in the child (arming faults, lowering limits, changing folder or
// user) and returns false to give up.
Outcome ReportInChild(const std::vector<std::string>& images, const std::string& out,
                      const std::function<bool()>& prepare) {
  int channel[2];
  if (::pipe(channel) != 0) return {};
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::syscall(SYS_close, channel[0]);
    if (!prepare()) ::_exit(3);
    CapturingServices services;
    CPeltraDoc doc(services);
    for (const std::string& image : images) doc.AddImageFile(image);
    const bool written = doc.WriteReport(out);
    g_fault = FaultPlan{{}, false, false, false, -1, {}, -1, 0};
    std::string answer(1, written ? 'W' : 'F');
    for (const auto* texts : {&services.messages, &services.statusTexts}) {
      PutText(answer, std::to_string(texts->size()));
      for (const std::string& text : *texts) PutText(answer, text);
    }
    PutText(answer, doc.m_currentPath);
    for (const std::string& o : services.opened) PutText(answer, o);
    const char* p = answer.data();
    for (std::size_t left = answer.size(); left > 0;) {
      const ssize_t n = ::syscall(SYS_write, channel[1], p, left);
      if (n <= 0) ::_exit(4);
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::syscall(SYS_close, channel[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::syscall(SYS_close, channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);

  Outcome outcome;
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) return outcome;
  outcome.finished = true;
  outcome.written = answer[0] == 'W';
  std::size_t at = 1;
  std::string count, text;
  for (auto* texts : {&outcome.messages, &outcome.statusTexts}) {
    if (!TakeText(answer, at, count)) return outcome;
    for (unsigned long i = 0, n = std::stoul(count); i < n && TakeText(answer, at, text); ++i) texts->push_back(text);
  }
  if (!TakeText(answer, at, outcome.currentPath)) return outcome;
  while (TakeText(answer, at, text)) outcome.opened.push_back(text);
  return outcome;
}

// In the child: become an ordinary user if we are root, so that permissions
// bite. False when that is not possible.
bool DropRootPrivileges() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 && ::geteuid() != 0;
}
constexpr uid_t kNobody = 65534;

// A device that refuses every write with ENOSPC, as /dev/full does: made in
// the test's own folder where the test may make devices (as root), so that a
// report that wrongly replaced it would replace nothing of the machine's.
// Without that right the machine's own is used, which such a process could
// never replace. Empty when neither is safe.
std::string FullDevice(const std::string& folder) {
  const std::string own = folder + "/full";
  if (::mknod(own.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    const int fd = ::open(own.c_str(), O_WRONLY | O_CLOEXEC);
    const bool full = fd >= 0 && ::write(fd, "x", 1) < 0 && errno == ENOSPC;
    if (fd >= 0) ::close(fd);
    if (full) return own;
    ::unlink(own.c_str());  // a folder whose devices do not open (nodev)
  }
  return ::geteuid() == 0 ? std::string() : std::string("/dev/full");
}

class ReportSafetyTest : public ::testing::Test {
 public:  // the rows of the failure table set up their folders through it
  void SetUp() override {
    // Open to all, so that a child that gave up root can still read the image.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    image = testing::WriteBmp24(dir / "image.bmp", {{kRed, kGreen}, {kBlue, kWhite}});
    ASSERT_EQ(::chmod(image.c_str(), 0644), 0);
    // A report the failing runs must leave alone: not what they would write.
    oldReport = "Spotwise Report\r\nPer file:\r\nthe report of last week\r\n" + std::string(3000, '.');
  }
  std::string MakeFolder(const std::string& name, mode_t mode = 0755) {
    const std::string folder = dir / name;
    EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
    return folder;
  }

  testing::TempDir dir;
  std::string image;
  std::string oldReport;
};

// The table of failures: a report that cannot be written is never a silent
// success. Each row prepares its own folder and output path (empty: the row
// cannot run here), says how the child is to fail, and which reason the
// message must give. A file that cannot be created is told before any image
// is analysed; any later failure after the whole run.
TEST_F(ReportSafetyTest, EveryFailingStepKeepsTheOldReportAndSaysWhy) {
  // The length of the report this run would write, to fail at its last byte.
  const std::string probe = dir / "probe.txt";
  ASSERT_TRUE(ReportInChild({image}, probe, [] { return true; }).written);
  const auto reportSize = static_cast<rlim_t>(testing::ReadFile(probe).size());
  ASSERT_EQ(::unlink(probe.c_str()), 0);

  const bool root = ::geteuid() == 0;
  struct Row {
    const char* name;
    std::function<std::string(ReportSafetyTest&)> setUp;  // returns the output path
    bool oldReportThere;
    std::function<bool(const std::string& out)> prepareChild;
    std::string reason;
    bool toldAtOnce;  // the file cannot even be created: no image is analysed
  };
  auto armed = [](auto arm) {
    return [arm](const std::string& out) {
      SetText(g_fault.folder, out.substr(0, out.rfind('/')));
      arm();
      return true;
    };
  };
  auto plainFolder = [](const char* name) {
    return [name](ReportSafetyTest& t) {
      const std::string out = t.MakeFolder(name) + "/report.txt";
      testing::WriteFile(out, t.oldReport);
      return out;
    };
  };
  auto fileSizeLimit = [](rlim_t bytes) {
    return [bytes](const std::string&) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{bytes, bytes};
      return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
  };
  const Row rows[] = {
      {"folder missing", [](ReportSafetyTest& t) { return t.dir / "no such folder/report.txt"; }, false,
       [](const std::string&) { return true; }, std::strerror(ENOENT), true},
      // Permissions do not stop root, but a file where a folder should be
      // stops everyone.
      {"a folder has the report's name",
       [](ReportSafetyTest& t) {
         const std::string out = t.MakeFolder("named") + "/report.txt";
         EXPECT_EQ(::mkdir(out.c_str(), 0755), 0);
         return out;
       },
       false, [](const std::string&) { return true; }, std::strerror(EISDIR), true},
      {"folder is a plain file",
       [](ReportSafetyTest& t) {
         testing::WriteFile(t.dir / "plain.txt", std::string("not a folder"));
         return t.dir / "plain.txt/report.txt";
       },
       false, [](const std::string&) { return true; }, std::strerror(ENOTDIR), true},
      {"read-only folder",
       [root](ReportSafetyTest& t) {
         const std::string folder = t.MakeFolder("read-only folder");
         const std::string out = folder + "/report.txt";
         testing::WriteFile(out, t.oldReport);
         if (root) {
           EXPECT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
         }
         EXPECT_EQ(::chmod(folder.c_str(), 0555), 0);
         return out;
       },
       true, [](const std::string&) { return DropRootPrivileges(); }, std::strerror(EACCES), true},
      {"read-only report in a writable folder",
       [root](ReportSafetyTest& t) {
         const std::string folder = t.MakeFolder("read-only file");
         const std::string out = folder + "/report.txt";
         testing::WriteFile(out, t.oldReport);
         if (root) {
           EXPECT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
           EXPECT_EQ(::chown(out.c_str(), kNobody, kNobody), 0);
         }
         EXPECT_EQ(::chmod(out.c_str(), 0444), 0);
         return out;
       },
       true, [](const std::string&) { return DropRootPrivileges(); }, std::strerror(EACCES), true},
      {"disk full at the first write", plainFolder("full early"), true, fileSizeLimit(100), std::strerror(EFBIG), false},
      {"disk full at the last byte", plainFolder("full"), true, fileSizeLimit(reportSize - 1), std::strerror(EFBIG), false},
      {"a device that is always full", [](ReportSafetyTest& t) { return FullDevice(t.MakeFolder("device")); }, false,
       [](const std::string&) { return true; }, std::strerror(ENOSPC), false},
      {"fsync fails", plainFolder("fsync"), true, armed([] { g_fault.failFsync = true; }), std::strerror(EIO), false},
      {"close fails", plainFolder("close"), true, armed([] { g_fault.failClose = true; }), std::strerror(EIO), false},
      {"rename fails", plainFolder("rename"), true, armed([] { g_fault.failRename = true; }), std::strerror(EIO), false},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string out = row.setUp(*this);
    if (out.empty()) {
      std::printf("row \"%s\" skipped: it cannot run safely here\n", row.name);
      continue;
    }
    const std::string folder = out.substr(0, out.rfind('/'));
    const bool folderThere = std::filesystem::is_directory(folder) && folder != "/dev";
    std::vector<std::string> namesBefore;
    if (folderThere) namesBefore = testing::TempDir::NamesIn(folder);

    const Outcome outcome = ReportInChild({image}, out, [&] { return row.prepareChild(out); });
    ASSERT_TRUE(outcome.finished) << "the child could not run the report";
    EXPECT_FALSE(outcome.written);
    ASSERT_EQ(outcome.messages.size(), 1u);
    const std::string& message = outcome.messages[0];
    const std::string prefix = "Cannot write the report " + out + ":\n";
    EXPECT_EQ(message.substr(0, prefix.size()), prefix);
    EXPECT_NE(message.find(row.reason, prefix.size()), std::string::npos) << message;
    EXPECT_TRUE(outcome.opened.empty());
    if (row.toldAtOnce) {
      EXPECT_TRUE(outcome.statusTexts.empty());
      EXPECT_EQ(outcome.currentPath, "");
    } else {
      EXPECT_EQ(outcome.statusTexts, std::vector<std::string>{"Spotwise: analyzing " + image + " ..."});
      EXPECT_EQ(outcome.currentPath, image);
    }
    if (row.oldReportThere) {
      ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);  // to look inside as anyone
      EXPECT_EQ(testing::ReadFile(out), oldReport);
    }
    if (folderThere) {
      EXPECT_EQ(testing::TempDir::NamesIn(folder), namesBefore) << "a temporary file was left behind";
    }
  }
}

// The process dies (killed, power cut) at any point of writing: the old
// report is intact; at worst a hidden temporary file is left beside it. An
// interrupt, a terminal hang-up or a kill that can be caught leaves not even
// that, and still ends the program by its signal.
TEST_F(ReportSafetyTest, DyingHalfWayNeverLeavesATornReport) {
  std::vector<std::string> images = {image};
  for (int i = 0; i < 20; ++i) {
    images.push_back(testing::WriteBmp24(dir / ("many-" + std::to_string(i) + ".bmp"),
                                         {{testing::Rgb{static_cast<std::uint8_t>(i), 1, 2}, kWhite}}));
  }
  for (int signal : {SIGKILL, SIGINT, SIGTERM, SIGHUP}) {
    for (long killAfter : {0L, 1L, 100L, 1000L}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + " after " + std::to_string(killAfter) + " bytes");
      const std::string folder = MakeFolder("killed-" + std::to_string(signal) + "-" + std::to_string(killAfter));
      const std::string out = folder + "/report.txt";
      testing::WriteFile(out, oldReport);
      const Outcome outcome = ReportInChild(images, out, [&] {
        RemoveTemporaryFilesOnInterrupt();
        SetText(g_fault.folder, folder);
        g_fault.killAfterBytes = killAfter;
        g_fault.killSignal = signal;
        return true;
      });
      EXPECT_FALSE(outcome.finished) << "the run should have been killed";
      EXPECT_EQ(outcome.signal, signal);
      EXPECT_EQ(testing::ReadFile(out), oldReport);
      for (const std::string& name : testing::TempDir::NamesIn(folder)) {
        const bool temporary = name.rfind(".report.txt.", 0) == 0 && name.size() > 16;
        EXPECT_TRUE(name == "report.txt" || (temporary && signal == SIGKILL)) << name;
      }
    }
  }
}

// A signal the program ignores (a run under nohup) stays ignored: the
// report is written.
TEST_F(ReportSafetyTest, AnIgnoredHangUpLetsTheReportFinish) {
  const std::string out = dir / "report.txt";
  const Outcome outcome = ReportInChild({image}, out, [&] {
    std::signal(SIGHUP, SIG_IGN);
    RemoveTemporaryFilesOnInterrupt();
    SetText(g_fault.folder, dir.path());
    g_fault.killAfterBytes = 10;
    g_fault.killSignal = SIGHUP;
    return true;
  });
  EXPECT_TRUE(outcome.finished);
  EXPECT_TRUE(outcome.written);
  EXPECT_EQ(testing::ReadFile(out).rfind("Spotwise Report\r\n", 0), 0u);
}

// The harness itself: with nothing armed, the child writes and opens the
// report and replaces the old one, so the failures above are real.
TEST_F(ReportSafetyTest, WithoutAFaultTheChildReplacesTheReport) {
  const std::string out = MakeFolder("control") + "/report.txt";
  testing::WriteFile(out, oldReport);
  const Outcome outcome = ReportInChild({image}, out, [] { return true; });
  ASSERT_TRUE(outcome.finished);
  EXPECT_TRUE(outcome.written);
  EXPECT_TRUE(outcome.messages.empty());
  EXPECT_EQ(outcome.opened, std::vector<std::string>{out});
  EXPECT_EQ(testing::ReadFile(out).rfind("Spotwise Report\r\nPer file:\r\n" + image + "\r\n", 0), 0u);
}

// A listed file whose disk fails part-way through reading it: its message
// during the run, the error picture under its path, and the run goes on.
TEST_F(ReportSafetyTest, AReadErrorMidFileReachesTheUserAndTheRunGoesOn) {
  const std::string small = testing::WriteBmp24(dir / "small.bmp", {{kRed, kRed, kRed, kRed}, {kBlue, kBlue, kBlue, kBlue}});
  // 36 MB of pixels: read in parts on several threads, so the error comes
  // from a part other than the first.
  testing::BmpParts large = testing::Bmp24({{kGreen}});
  large.info.biWidth = 4000;
  large.info.biHeight = 3000;
  large.pixels.assign(4000 * 3 * 3000, 0x40);
  const std::string big = dir / "big.bmp";
  testing::WriteFile(big, testing::BuildBmp(large));
  const std::string last = testing::WriteBmp24(dir / "last.bmp", {{kWhite}});
  const long smallLength = static_cast<long>(testing::ReadFile(small).size());
  const long bigLength = 54 + 4000L * 3 * 3000;
  const std::pair<std::string, long> cases[] = {
      {small, 0}, {small, 13}, {small, 14}, {small, 53}, {small, 54}, {small, 60}, {small, smallLength - 1},
      {big, 54 + 1}, {big, bigLength / 2}, {big, bigLength - 1},
  };
  for (const auto& [failing, failAt] : cases) {
    SCOPED_TRACE(failing + " at " + std::to_string(failAt));
    const std::string out = dir / ("read-error-" + std::to_string(failAt) + ".txt");
    const Outcome outcome = ReportInChild({image, failing, last}, out, [&, failAt = failAt, failing = failing] {
      SetText(g_fault.readPath, failing);
      g_fault.readFailsAt = failAt;
      return true;
    });
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.written);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"Non compatible Bitmap\n" + failing});
    EXPECT_EQ(outcome.opened, std::vector<std::string>{out});
    const std::string report = testing::ReadFile(out);
    EXPECT_NE(report.find(failing + "\r\nRGB="), std::string::npos) << "the error picture's colours";
    EXPECT_EQ(report.find("RGB=64+64+64"), std::string::npos) << "pixels of the unreadable file";
    EXPECT_NE(report.find(last + "\r\nRGB=255+255+255\t1\r\n"), std::string::npos);
  }
}

// Whatever is dropped is listed (folders, pipes, devices too). A report over
// such a list must neither hang nor fail: each gets its message and the
// error picture, and the report is written.
TEST_F(ReportSafetyTest, ListedThingsThatAreNotImagesNeverStopTheReport) {
  const std::string fifo = dir / "pipe.bmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open would wait forever
  const std::string folder = MakeFolder("folder.bmp");
  const std::string tooLong = dir / (std::string(5000, 'x') + ".bmp");
  const std::vector<std::string> odd = {fifo, folder, "/dev/zero", tooLong};
  CapturingServices services;
  CPeltraDoc doc(services);
  doc.AddImageFile(image);
  for (const std::string& path : odd) doc.AddImageFile(path);
  const std::string out = dir / "odd.txt";
  ASSERT_TRUE(doc.WriteReport(out));
  ASSERT_EQ(services.messages.size(), odd.size());
  for (const std::string& path : odd) {
    EXPECT_NE(std::find(services.messages.begin(), services.messages.end(), "Non compatible Bitmap\n" + path),
              services.messages.end())
        << path.substr(0, 80);
  }
  const std::string report = testing::ReadFile(out);
  EXPECT_NE(report.find(image + "\r\nRGB="), std::string::npos);
  EXPECT_NE(report.find(tooLong + "\r\nRGB="), std::string::npos);
}

// Names that mean something to a shell are written as exactly that file, and
// the opener is handed exactly that path: nothing is ever run.
TEST_F(ReportSafetyTest, ShellSyntaxInTheNameIsJustAName) {
  const std::string folder = MakeFolder("names");
  const std::string names[] = {
      "with space.txt", "quote\"d.txt",   "single'quote.txt", "semi;colon.txt", "$(touch pwned).txt",
      "`touch pwned`.txt", "-rf", "--help", "a|b&c>d<e.txt", "new\nline.txt", "back\\slash.txt", "*?[.txt",
      "caf\xc3\xa9.txt", " leading space.txt", "trailing space.txt ",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    CapturingServices services;
    CPeltraDoc doc(services);
    doc.AddImageFile(image);
    const std::string out = folder + "/" + name;
    ASSERT_TRUE(doc.WriteReport(out));
    EXPECT_EQ(services.opened, std::vector<std::string>{out});
    EXPECT_EQ(testing::ReadFile(out).rfind("Spotwise Report\r\n", 0), 0u);
  }
  std::vector<std::string> expected(std::begin(names), std::end(names));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(testing::TempDir::NamesIn(folder), expected) << "exactly these files and nothing else";
  EXPECT_NE(::access("pwned", F_OK), 0) << "a command ran";

  // A relative name with a leading dash, from the folder it names.
  const Outcome outcome = ReportInChild({image}, "-n report.txt", [&] { return ::chdir(folder.c_str()) == 0; });
  ASSERT_TRUE(outcome.finished);
  EXPECT_TRUE(outcome.written);
  EXPECT_EQ(outcome.opened, std::vector<std::string>{"-n report.txt"});
  EXPECT_EQ(testing::ReadFile(folder + "/-n report.txt").rfind("Spotwise Report\r\n", 0), 0u);
}

// Names that cannot be a file at all are refused with a message, and create
// nothing, not even a temporary file.
TEST_F(ReportSafetyTest, NamesThatAreNoFileAreRefused) {
  const std::string folder = MakeFolder("nothing here");
  MakeFolder("nothing here/sub");
  for (const std::string name : {"", ".", "..", "sub", "sub/", "missing/", "/"}) {
    SCOPED_TRACE("\"" + name + "\"");
    const Outcome outcome = ReportInChild({image}, name, [&] { return ::chdir(folder.c_str()) == 0; });
    ASSERT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.messages.size(), 1u);
    EXPECT_TRUE(outcome.opened.empty());
    EXPECT_EQ(testing::TempDir::NamesIn(folder), std::vector<std::string>{"sub"});
    EXPECT_TRUE(testing::TempDir::NamesIn(folder + "/sub").empty());
  }
}

}  // namespace
}  // namespace spotwise
