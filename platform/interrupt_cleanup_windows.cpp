// The system calls of platform/interrupt_cleanup_system.h on Windows.

#include <io.h>  // _wunlink

#include <csignal>
#include <cstring>
#include <iterator>

#include "platform/interrupt_cleanup_system.h"
#include "platform/utf16.h"

namespace spotwise::interrupt_cleanup {
namespace {

// Windows removes a file by its UTF-16 name, which the handler cannot make:
// it is made when the path is armed.
wchar_t g_paths[kSlots][4096];

}  // namespace

bool KeepPath(int slot, const std::string& path) {
  const std::wstring name = os::WideFromUtf8(path);
  if (name.size() >= std::size(g_paths[slot])) return false;
  std::memcpy(g_paths[slot], name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  return true;
}

void RemoveKeptPath(int slot) noexcept { (void)::_wunlink(g_paths[slot]); }

void CatchUnlessIgnored(int signalNumber, SignalHandler handler) {
  // The C runtime's signal is all there is; it tells the old action only by
  // replacing it.
  if (std::signal(signalNumber, handler) == SIG_IGN) std::signal(signalNumber, SIG_IGN);
}

}  // namespace spotwise::interrupt_cleanup
