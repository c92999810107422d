#include "platform/interrupt_cleanup.h"

#include <atomic>
#include <csignal>

#include "platform/interrupt_cleanup_system.h"

namespace spotwise {
namespace {

using interrupt_cleanup::kSlots;

// A slot is claimed, then its path kept, then armed; the handler reads only
// armed slots, so it touches nothing that is being allocated or freed.
struct Slot {
  std::atomic<bool> claimed{false};
  std::atomic<bool> armed{false};
};
Slot g_slots[kSlots];

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads these flags");

extern "C" void RemoveAndReraise(int signalNumber) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i].armed.load()) interrupt_cleanup::RemoveKeptPath(i);
  }
  // The default action, once this handler returns: the signal is blocked
  // while it runs, so the raised one waits until then.
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

}  // namespace

void RemoveTemporaryFilesOnInterrupt() {
  interrupt_cleanup::CatchUnlessIgnored(SIGINT, RemoveAndReraise);
  interrupt_cleanup::CatchUnlessIgnored(SIGTERM, RemoveAndReraise);
#ifdef SIGHUP
  interrupt_cleanup::CatchUnlessIgnored(SIGHUP, RemoveAndReraise);
#endif
}

void TemporaryFileGuard::Arm(const std::string& path) {
  Disarm();
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!g_slots[i].claimed.compare_exchange_strong(expected, true)) continue;
    if (!interrupt_cleanup::KeepPath(i, path)) {
      g_slots[i].claimed.store(false);  // too long to be covered
      return;
    }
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
