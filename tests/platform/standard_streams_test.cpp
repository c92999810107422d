// A program started with standard descriptors closed gets /dev/null on
// them, so the next file it opens never takes their place.

#include <gtest/gtest.h>

// POSIX descriptors, checked in forked children: Windows opens files as
// handles, and there the function does nothing.
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/standard_streams.h"

namespace spotwise {
namespace {

// In a child: closes the descriptors in mask (bit n: descriptor n), opens
// them again, and exits 0 when each of 0 to 2 is /dev/null or was left
// open, and a new file gets a descriptor above 2.
int ChildStatus(int mask) {
  const pid_t child = ::fork();
  if (child == 0) {
    struct stat null {};
    struct stat before[3] {};
    for (int fd = 0; fd <= 2; ++fd) ::fstat(fd, &before[fd]);
    if (::stat("/dev/null", &null) != 0) ::_exit(10);
    for (int fd = 0; fd <= 2; ++fd)
      if (mask & (1 << fd)) ::close(fd);
    OpenClosedStandardStreams();
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat now {};
      if (::fstat(fd, &now) != 0) ::_exit(20 + fd);
      const struct stat& want = (mask & (1 << fd)) ? null : before[fd];
      if (now.st_rdev != want.st_rdev || now.st_ino != want.st_ino) ::_exit(30 + fd);
    }
    const int next = ::open("/dev/null", O_RDONLY);
    ::_exit(next > 2 ? 0 : 40);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardStreamsTest, EveryClosedStandardDescriptorGetsDevNull) {
  for (int mask = 0; mask < 8; ++mask) {
    SCOPED_TRACE(mask);
    EXPECT_EQ(ChildStatus(mask), 0);
  }
}

}  // namespace
}  // namespace spotwise
#endif
