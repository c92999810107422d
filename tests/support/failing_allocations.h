#pragma once

// Makes one chosen allocation fail, to show that running out of memory
// anywhere is handled. Replaces the global operator new and delete (and,
// outside AddressSanitizer, which brings its own, calloc, which large tables
// and thread start-up use): include this header in exactly one source file
// of a program. Inert until armed; once armed, every allocation on any
// thread is counted and the n-th one fails (std::bad_alloc, or null).

#include <errno.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define SPOTWISE_FAILING_ALLOCATIONS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SPOTWISE_FAILING_ALLOCATIONS_UNDER_ASAN 1
#endif
#endif

// Every allocation here goes through malloc and free, whatever gcc infers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace spotwise::testing {

class FailingAllocations {
 public:
  // Counts allocations from now on and fails the n-th (none for 0).
  static void Arm(long failAt) {
    count_ = 0;
    failAt_ = failAt;
    armed_ = true;
  }
  // Stops counting; returns how many allocations were counted.
  static long Disarm() {
    armed_ = false;
    return count_.load();
  }
  // While one lives, this thread's allocations are neither counted nor
  // failed: for a test's own bookkeeping inside the code under test.
  class Pause {
   public:
    Pause() { paused_ = true; }
    ~Pause() { paused_ = false; }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
  };

  static bool ThisOneFails() {
    if (!armed_.load(std::memory_order_relaxed) || paused_) return false;
    const long n = count_.fetch_add(1) + 1;
    if (n != failAt_.load()) return false;
    Failing(n);
    return true;
  }

  // Where a debugger stops to see which allocation fails
  // ("break spotwise::testing::FailingAllocations::Failing if n == 105").
  [[gnu::noinline]] static void Failing(long n) { asm volatile("" : : "r"(n)); }

 private:
  static inline std::atomic<bool> armed_{false};
  static inline std::atomic<long> count_{0};
  static inline std::atomic<long> failAt_{0};
  static inline thread_local bool paused_ = false;
};

}  // namespace spotwise::testing

void* operator new(std::size_t size) {
  if (spotwise::testing::FailingAllocations::ThisOneFails()) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return spotwise::testing::FailingAllocations::ThisOneFails() ? nullptr : std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#if !defined(SPOTWISE_FAILING_ALLOCATIONS_UNDER_ASAN) && defined(__GLIBC__)
// glibc's own calloc under its internal name.
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
  if (spotwise::testing::FailingAllocations::ThisOneFails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}
#endif
