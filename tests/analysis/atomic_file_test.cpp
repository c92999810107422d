// What AtomicFile replaces and what it writes through: links, open streams,
// and the mode and owner a replaced file keeps. These are POSIX mechanisms;
// windows_files_test.cpp holds what Windows has instead.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "temp_dir.h"

namespace spotwise {
namespace {

bool WriteWhole(const std::string& path, std::string_view bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  return file.Commit();
}

std::string LinkTarget(const std::string& path) {
  char target[4096];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// A large file goes to the disk in steps while it is written (every few
// megabytes): each piece must land in its place, and a replaced file must
// lose none of its old bytes until the new one is whole.
TEST(AtomicFileTest, ALargeFileWrittenInManyPiecesArrivesWhole) {
  testing::TempDir dir;
  testing::WriteFile(dir / "big.txt", "old");
  std::string expected;
  AtomicFile file(dir / "big.txt");
  for (int piece = 0; expected.size() < (std::size_t{9} << 20); ++piece) {
    const std::string bytes(65536 + piece % 7, static_cast<char>('a' + piece % 26));
    file.Write(bytes);
    expected += bytes;
  }
  EXPECT_EQ(testing::ReadFile(dir / "big.txt"), "old");
  ASSERT_TRUE(file.Commit()) << file.Error();
  EXPECT_TRUE(testing::ReadFile(dir / "big.txt") == expected);
}

TEST(AtomicFileTest, LinksAreWrittenThroughDanglingOrNot) {
  testing::TempDir dir;
  ::mkdir((dir / "sub").c_str(), 0755);
  testing::WriteFile(dir / "sub/old.txt", "old");
  const struct Case {
    const char* link;
    const char* target;  // as the link holds it
    const char* written;  // the file that gets the bytes
  } cases[] = {
      {"to-old", "sub/old.txt", "sub/old.txt"},
      {"dangling", "sub/new.txt", "sub/new.txt"},
      {"sub/relative", "../made.txt", "made.txt"},
      {"chain", "dangling", "sub/new.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string link = dir / c.link;
    if (LinkTarget(link).empty()) {
      ASSERT_EQ(::symlink(c.target, link.c_str()), 0);
    }
    ASSERT_TRUE(WriteWhole(link, c.link));
    EXPECT_EQ(LinkTarget(link), c.target) << "the link stays a link";
    EXPECT_EQ(testing::ReadFile(dir / c.written), c.link);
  }

  // A loop of links names no file: refused, nothing replaced.
  ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
  AtomicFile loop(dir / "loop-a");
  loop.Write("x");
  EXPECT_FALSE(loop.Commit());
  EXPECT_EQ(loop.Error(), "Too many levels of symbolic links");
  EXPECT_EQ(LinkTarget(dir / "loop-a"), "loop-b");
}

// /dev/stdout and /dev/fd/N are links to what the stream is open on; that
// file must get the bytes at the stream's position, never be replaced.
TEST(AtomicFileTest, AnOpenStreamIsWrittenNotReplaced) {
  testing::TempDir dir;
  const std::string log = dir / "log.txt";
  testing::WriteFile(log, "earlier\n");
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  struct stat before {};
  ASSERT_EQ(::stat(log.c_str(), &before), 0);
  EXPECT_TRUE(AtomicFile::NamesOpenStream("/dev/fd/" + std::to_string(fd)));
  EXPECT_TRUE(WriteWhole("/dev/fd/" + std::to_string(fd), "report\n"));
  EXPECT_TRUE(WriteWhole("/proc/self/fd/" + std::to_string(fd), "again\n"));
  ::close(fd);
  EXPECT_EQ(testing::ReadFile(log), "earlier\nreport\nagain\n");
  struct stat after {};
  ASSERT_EQ(::stat(log.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  AtomicFile closed("/dev/fd/" + std::to_string(fd));
  EXPECT_FALSE(closed.Commit());
  EXPECT_EQ(closed.Error(), "Bad file descriptor");
  for (const char* name : {"/dev/fdx", "/dev/fd/", "/dev/fd/1x", "stdout"}) EXPECT_FALSE(AtomicFile::NamesOpenStream(name));
}

TEST(AtomicFileTest, AReplacedFileKeepsItsPermissionsButNoSpecialBits) {
  testing::TempDir dir;
  const struct Case {
    mode_t before;
    mode_t after;
  } cases[] = {{0640, 0640}, {04755, 0755}, {02775, 0775}, {01777, 0777}, {07600, 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    const std::string path = dir / "report.txt";
    testing::WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    ASSERT_TRUE(WriteWhole(path, "new"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.after);
  }
}

TEST(AtomicFileTest, AsRootAReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  testing::TempDir dir;
  const std::string path = dir / "report.txt";
  testing::WriteFile(path, "old");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65533), 0);
  ASSERT_TRUE(WriteWhole(path, "new"));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65533u);
  EXPECT_EQ(testing::ReadFile(path), "new");
}

}  // namespace
}  // namespace spotwise
#endif
