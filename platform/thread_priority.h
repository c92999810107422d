#pragma once

// Letting a long background run give way to the thread that answers the
// user. thread_priority_posix.cpp and thread_priority_windows.cpp answer;
// the build picks one.

namespace spotwise::os {

// Lowers the calling thread's priority a little: enough that the interface
// thread (and the threads the toolkit paints with) is scheduled first on
// busy cores, not so far that other programs starve the run. On Linux the
// threads it starts afterwards (the run's workers and helpers) inherit it;
// other systems keep the priority they had.
void LowerThisThreadsPriority();

}  // namespace spotwise::os
