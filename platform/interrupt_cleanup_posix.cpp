// The system calls of platform/interrupt_cleanup_system.h on POSIX systems.

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/interrupt_cleanup_system.h"

namespace spotwise::interrupt_cleanup {
namespace {

char g_paths[kSlots][4096];

}  // namespace

bool KeepPath(int slot, const std::string& path) {
  // The test leaves one byte for the terminating zero: a path of 4095 bytes is kept, one of 4096
  // is refused and the slot stays as it was.
  if (path.size() >= sizeof g_paths[slot]) return false;
  std::memcpy(g_paths[slot], path.c_str(), path.size() + 1);
  return true;
}

void RemoveKeptPath(int slot) noexcept { (void)::unlink(g_paths[slot]); }

void CatchUnlessIgnored(int signalNumber, SignalHandler handler) {
  struct sigaction current {};
  // A null new action only reads the present one, so an ignored signal is not caught even for a
  // moment.
  if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signalNumber, &action, nullptr);
}

}  // namespace spotwise::interrupt_cleanup
