#include "platform/pixel_block_budget.h"

#include <algorithm>
#include <chrono>

#include "platform/run_cancel.h"
#include "platform/usable_resources.h"

namespace spotwise {
namespace {

// A plain pointer: a thread-local object with a destructor registers it on
// first use, which allocates, and glibc ends the program when that fails.
thread_local const std::shared_ptr<PixelBlockBudget>* t_budget = nullptr;

}  // namespace

std::uint64_t PixelBlockBudget::DefaultBytes() {
  const std::uint64_t memory = UsableMemoryBytes();
  std::uint64_t bytes = memory ? memory / 2 : std::uint64_t{1} << 30;
  // Under an address-space limit a block that the memory would hold may
  // find no room to be mapped: the blocks get half of what is left to map,
  // the other half stays for what the workers map beside them (counter
  // tables, histograms, their stacks and the allocator's arenas).
  if (const std::optional<std::uint64_t> left = AddressSpaceLeftBytes()) bytes = std::min(bytes, *left / 2);
  return bytes;
}

std::uint64_t PixelBlockBudget::Held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

bool PixelBlockBudget::HasWaiters() const {
  std::lock_guard lock(mutex_);
  return waiters_ > 0;
}

bool PixelBlockBudget::Reserve(std::uint64_t bytes) {
  if (bytes > total_) return false;
  std::unique_lock lock(mutex_);
  while (held_ + bytes > total_) {
    ++waiters_;
    // Woken by each block freed; now and then anyway, to see whether the
    // run is being stopped.
    freed_.wait_for(lock, std::chrono::milliseconds(20));
    --waiters_;
    if (RunCancelRequested()) {
      lock.unlock();
      ThrowIfRunCancelled();
      lock.lock();
    }
  }
  held_ += bytes;
  return true;
}

void PixelBlockBudget::Release(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    held_ -= std::min(bytes, held_);
  }
  freed_.notify_all();
}

const std::shared_ptr<PixelBlockBudget>* PixelBlockBudget::OfThisThread() { return t_budget; }

std::unique_ptr<PixelBlockBudget::Reservation> PixelBlockBudget::ReserveOnThisThread(std::uint64_t bytes,
                                                                                    bool& refused) {
  refused = false;
  if (!t_budget) return nullptr;
  const std::shared_ptr<PixelBlockBudget>& budget = *t_budget;
  if (!budget->Reserve(bytes)) {
    refused = true;
    return nullptr;
  }
  try {
    return std::make_unique<Reservation>(budget, bytes);
  } catch (...) {
    budget->Release(bytes);
    throw;
  }
}

PixelBlockBudget::Scope::Scope(std::shared_ptr<PixelBlockBudget> budget)
    : budget_(std::move(budget)), previous_(t_budget) {
  t_budget = &budget_;
}

PixelBlockBudget::Scope::~Scope() { t_budget = previous_; }

}  // namespace spotwise
