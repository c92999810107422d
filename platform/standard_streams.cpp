#include "platform/standard_streams.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>

namespace spotwise {
namespace {

std::atomic<unsigned> closedAtStart{0};  // bit fd for each closed descriptor

}  // namespace

void OpenClosedStandardStreams() {
#if !defined(_WIN32)  // Windows opens files as handles, never as descriptors 0 to 2
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closedAtStart |= 1u << fd;
    // open takes the lowest free descriptor, which is this one: the lower
    // ones are open by now.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
#endif
}

bool StandardStreamWasClosed(int fd) { return fd >= 0 && fd <= 2 && (closedAtStart.load() >> fd & 1u) != 0; }

}  // namespace spotwise
