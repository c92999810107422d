/*
 * Holds one stop flag for the whole process, which any thread may set and long loops poll.
 */
#include "platform/run_cancel.h"

#include <atomic>

namespace spotwise {
namespace {

std::atomic<bool> g_cancelRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from signal handlers");

}  // namespace

// Relaxed order is enough: the flag publishes no other data to the thread that reads it.
void RequestRunCancel() noexcept { g_cancelRequested.store(true, std::memory_order_relaxed); }

void ClearRunCancel() noexcept { g_cancelRequested.store(false, std::memory_order_relaxed); }

bool RunCancelRequested() noexcept { return g_cancelRequested.load(std::memory_order_relaxed); }

void ThrowIfRunCancelled() {
  if (RunCancelRequested()) throw RunCancelled{};
}

}  // namespace spotwise
