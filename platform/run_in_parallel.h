#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace spotwise {

// The first of rows [0, rows) that band `band` of `bands` equal bands takes;
// band `bands` gives rows. For tasks that each take a band of an image.
inline std::int32_t FirstRowOfBand(std::int32_t rows, std::size_t band, std::size_t bands) {
  return static_cast<std::int32_t>(std::int64_t{rows} * static_cast<std::int64_t>(band) /
                                   static_cast<std::int64_t>(bands));
}

// Runs task(0) ... task(count - 1) and returns when all have finished:
// task(0) on the calling thread, each other on a thread of its own. When no
// more threads can be had (or no memory for them), the remaining tasks run on
// the calling thread instead. An exception a task raises is raised here once every task has
// ended (the first by index, if several do).
template <typename Task>
void RunInParallel(std::size_t count, Task&& task) {
  std::vector<std::exception_ptr> errors(count);
  auto guarded = [&task, &errors](std::size_t i) {
    try {
      task(i);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::size_t inlineFrom = count;
  for (std::size_t i = 1; i < count; ++i) {
    try {
      threads.emplace_back(guarded, i);
    } catch (...) {
      // No more threads to be had, or no memory for one (which must not
      // leave the started ones unjoined).
      inlineFrom = i;
      break;
    }
  }
  if (count > 0) guarded(0);
  for (std::size_t i = inlineFrom; i < count; ++i) guarded(i);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

}  // namespace spotwise
