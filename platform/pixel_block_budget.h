#pragma once

// A limit on the bytes of pixel blocks held at one time by the threads of a
// run. A report analyses several images at once; each decoded image is a
// pixel block of up to 2 GB, which a run-length file of a few hundred KB can
// declare, so the blocks of fifteen workers could ask for more memory than
// the machine has, and the kernel would end the run without a word. With a
// budget in force on a thread (Scope), every block made there takes its
// bytes from the budget first (DibSection::Create): a block that does not
// fit beside the others waits until they are freed, and one larger than the
// whole budget is refused at once, as when memory runs out.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace spotwise {

class PixelBlockBudget {
 public:
  explicit PixelBlockBudget(std::uint64_t bytes) : total_(bytes) {}
  PixelBlockBudget(const PixelBlockBudget&) = delete;
  PixelBlockBudget& operator=(const PixelBlockBudget&) = delete;

  // Half of the memory the process may use (UsableMemoryBytes), or 1 GB
  // when that is not known; under an address-space limit at most half of
  // the address space left (AddressSpaceLeftBytes).
  static std::uint64_t DefaultBytes();

  std::uint64_t Total() const { return total_; }
  std::uint64_t Held() const;
  // Whether a thread waits for bytes: holders of blocks they do not need
  // now (a spare kept for reuse) should free them.
  bool HasWaiters() const;

  // Takes bytes from the budget, waiting while they do not fit beside the
  // bytes held; false at once when they exceed the whole budget. A run
  // being stopped (run_cancel.h) ends the wait with its exception.
  bool Reserve(std::uint64_t bytes);
  void Release(std::uint64_t bytes);

  // The budget in force on the calling thread, or null (no limit).
  static const std::shared_ptr<PixelBlockBudget>* OfThisThread();

  // Bytes taken from a budget, given back when destroyed (on any thread).
  class Reservation {
   public:
    Reservation(std::shared_ptr<PixelBlockBudget> budget, std::uint64_t bytes)
        : budget_(std::move(budget)), bytes_(bytes) {}
    ~Reservation() { budget_->Release(bytes_); }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

   private:
    std::shared_ptr<PixelBlockBudget> budget_;
    std::uint64_t bytes_;
  };
  // Takes bytes from the budget in force on the calling thread, waiting as
  // Reserve does. Null when no budget is in force; refused (and null) when
  // the bytes exceed the whole budget.
  static std::unique_ptr<Reservation> ReserveOnThisThread(std::uint64_t bytes, bool& refused);

  // Puts a budget in force on the calling thread while it lives. Blocks
  // keep their budget alive until they are freed, wherever that happens.
  class Scope {
   public:
    explicit Scope(std::shared_ptr<PixelBlockBudget> budget);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::shared_ptr<PixelBlockBudget> budget_;
    const std::shared_ptr<PixelBlockBudget>* previous_;
  };

 private:
  const std::uint64_t total_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t held_ = 0;
  int waiters_ = 0;
};

}  // namespace spotwise
