#pragma once

// Stopping a long run (the window's report) from another thread: the
// interface thread asks, and the loops that can take long (reading a file,
// tallying an image, writing the report) check between pieces of a few
// milliseconds and leave by throwing RunCancelled. Everything they hold is
// released on the way out as for any other exception, so a stopped report
// leaves no temporary file behind.
//
// The request is one flag for the whole process: only one run is ever
// stopped at a time, and the threads a run starts for itself (the workers
// of a parallel report, the helpers of a spread read) see it without being
// handed anything. It stays set until the run has ended and its owner clears
// it; meanwhile nothing else may read or tally on any thread.

namespace spotwise {

// What a stopped run throws. Deliberately not a std::exception: handlers for
// ordinary failures (a refused file, memory) never take it for one of theirs.
class RunCancelled {};

// Asks the run to stop. Safe from any thread, and from a signal handler.
void RequestRunCancel() noexcept;
// Withdraws the request, once the run it was meant for has ended.
void ClearRunCancel() noexcept;
bool RunCancelRequested() noexcept;
// Throws RunCancelled when a stop has been asked for.
void ThrowIfRunCancelled();

}  // namespace spotwise
