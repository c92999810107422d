#pragma once

#include <string>

namespace spotwise {

// Temporary files that an interrupt must not leave behind. Once
// RemoveTemporaryFilesOnInterrupt has run, SIGINT, SIGTERM and SIGHUP remove
// every file armed in a TemporaryFileGuard and then end the program as the
// signal's default action would (the exit status says which signal).
// Signals the program ignores (nohup) stay ignored. SIGKILL cannot be
// caught: only it can leave a temporary file.
void RemoveTemporaryFilesOnInterrupt();

// Arms one path for removal on an interrupt, as long as it lives or until
// Disarm. The path is copied into fixed storage the signal handler may read
// (on Windows as its UTF-16 name); a path longer than 4095 bytes (UTF-16
// units on Windows), or more than 64 armed at once, is not covered (the
// file is still removed by its owner as usual).
class TemporaryFileGuard {
 public:
  TemporaryFileGuard() = default;
  ~TemporaryFileGuard() { Disarm(); }
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

  // Arms path, in place of the one armed before.
  void Arm(const std::string& path);
  void Disarm();

 private:
  int slot_ = -1;
};

}  // namespace spotwise
