#pragma once

// Runs a piece of a test in a forked child whose address space may grow by
// at most a given number of bytes beyond what it has at the fork, as under
// ulimit -v: any larger mapping fails there. POSIX only.

#include <cstdint>
#include <cstdio>
#include <functional>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// AddressSanitizer keeps freed blocks mapped for a while and ends a
// process whose mapping fails: a run that keeps to the limit by its own
// reckoning may still be ended there.
#if defined(__SANITIZE_ADDRESS__)
#define SPOTWISE_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SPOTWISE_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace spotwise::testing {

// Why a test that needs the limit is skipped where there is none.
inline constexpr const char* kNoAddressSpaceLimit = "needs fork and an address-space limit (POSIX)";

#if !defined(_WIN32)

// body's result (0 to 255), or -1 if the child died. quiet sends the
// child's error output away (an expected out-of-memory report).
inline int WithAddressSpaceHeadroom(std::uint64_t headroom, const std::function<int()>& body, bool quiet = false) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (quiet && !std::freopen("/dev/null", "w", stderr)) ::_exit(251);
    unsigned long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    if (pages == 0) ::_exit(254);
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit cap{limit, limit};
    if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(253);
    int result = 252;
    try {
      result = body() & 0xff;
    } catch (...) {  // never let the child run on into the other tests
    }
    ::_exit(result);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

}  // namespace spotwise::testing
