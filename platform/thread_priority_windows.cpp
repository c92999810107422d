// The priority call of platform/thread_priority.h on Windows.

#include "platform/thread_priority.h"

namespace spotwise::os {

// A Windows thread does not pass its priority on to the threads it starts,
// and the run's work is done by those: lowering this one alone would not
// help, so the run keeps its priority.
void LowerThisThreadsPriority() {}

}  // namespace spotwise::os
