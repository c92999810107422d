#pragma once

// Frees large memory on a thread of its own while the caller goes on.
// Giving back a large block is not free: the system unmaps each of its
// pages, about 21 ms for a 300 MB view of a file, 6 ms for a 64 MB table;
// done on the way, that time adds to the run's, done beside the run's
// remaining work it does not.

#include <memory>
#include <thread>
#include <utility>

namespace spotwise {

class BackgroundRelease {
 public:
  BackgroundRelease() = default;
  ~BackgroundRelease() { Wait(); }
  BackgroundRelease(const BackgroundRelease&) = delete;
  BackgroundRelease& operator=(const BackgroundRelease&) = delete;

  // Drops what after what was handed before has been dropped, on another
  // thread; here, before returning, when no thread can be had.
  void Drop(std::shared_ptr<const void> what) {
    Wait();
    if (!what) return;
    try {
      thread_ = std::thread([held = std::move(what)]() mutable { held.reset(); });
    } catch (...) {
      // The thread was not made: what it would have held is dropped with
      // the failed call, here.
    }
  }

  // Returns once everything handed over has been dropped.
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace spotwise
