// The priority call of platform/thread_priority.h on POSIX systems.

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "platform/thread_priority.h"

namespace spotwise::os {

void LowerThisThreadsPriority() {
#if defined(__linux__)
  // A Linux thread has a niceness of its own (named by its thread id), and
  // passes it on to the threads it starts. POSIX elsewhere sets it for the
  // whole process only, which would slow the window too.
  constexpr int kRunNiceness = 5;
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kRunNiceness);
#endif
}

}  // namespace spotwise::os
