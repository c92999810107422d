#include "platform/interrupt_cleanup.h"

#if defined(_WIN32)
#include <io.h>  // _wunlink
#else
#include <unistd.h>
#endif

#include <atomic>
#include <csignal>
#include <cstring>
#include <iterator>

#if defined(_WIN32)
#include "platform/utf16.h"
#endif

namespace spotwise {
namespace {

// Windows removes a file by its UTF-16 name, which the handler cannot make:
// it is made when the path is armed.
#if defined(_WIN32)
using PathChar = wchar_t;
void RemovePath(const PathChar* path) { (void)::_wunlink(path); }
#else
using PathChar = char;
void RemovePath(const PathChar* path) { (void)::unlink(path); }
#endif

// Fixed storage, so that the handler touches nothing that is being
// allocated or freed. A slot is claimed, then filled, then armed; the
// handler reads only armed slots.
struct Slot {
  std::atomic<bool> claimed{false};
  std::atomic<bool> armed{false};
  PathChar path[4096];
};
constexpr int kSlots = 64;
Slot g_slots[kSlots];

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads these flags");

extern "C" void RemoveAndReraise(int signalNumber) {
  for (Slot& slot : g_slots) {
    if (slot.armed.load()) RemovePath(slot.path);
  }
  // The default action, once this handler returns: the signal is blocked
  // while it runs, so the raised one waits until then.
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

void Install(int signalNumber) {
  // An ignored signal stays ignored: a run under nohup must survive the
  // hang-up it asked to survive.
#if defined(_WIN32)
  if (std::signal(signalNumber, RemoveAndReraise) == SIG_IGN) std::signal(signalNumber, SIG_IGN);
#else
  struct sigaction current {};
  if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = RemoveAndReraise;
  sigemptyset(&action.sa_mask);
  ::sigaction(signalNumber, &action, nullptr);
#endif
}

}  // namespace

void RemoveTemporaryFilesOnInterrupt() {
  Install(SIGINT);
  Install(SIGTERM);
#ifdef SIGHUP
  Install(SIGHUP);
#endif
}

void TemporaryFileGuard::Arm(const std::string& path) {
  Disarm();
#if defined(_WIN32)
  const std::wstring name = os::WideFromUtf8(path);
#else
  const std::string& name = path;
#endif
  if (name.size() >= std::size(g_slots[0].path)) return;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!g_slots[i].claimed.compare_exchange_strong(expected, true)) continue;
    std::memcpy(g_slots[i].path, name.c_str(), (name.size() + 1) * sizeof(PathChar));
    g_slots[i].armed.store(true);
    slot_ = i;
    return;
  }
}

void TemporaryFileGuard::Disarm() {
  if (slot_ < 0) return;
  g_slots[slot_].armed.store(false);
  g_slots[slot_].claimed.store(false);
  slot_ = -1;
}

}  // namespace spotwise
