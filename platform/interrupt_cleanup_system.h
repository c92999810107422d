#pragma once

// What interrupt_cleanup.cpp asks of the system: keeping a path in the form
// the system's remove call takes, removing it from a signal handler, and
// catching a signal. interrupt_cleanup_posix.cpp and
// interrupt_cleanup_windows.cpp answer; the build picks one.

#include <string>

namespace spotwise::interrupt_cleanup {

// How many paths may be armed at once.
inline constexpr int kSlots = 64;

// Keeps path in slot (0 to kSlots - 1) in fixed storage the signal handler
// may read: its bytes on POSIX, its UTF-16 name on Windows (which the
// handler could not make). False when it is too long for that storage
// (4095 bytes, or UTF-16 units on Windows).
bool KeepPath(int slot, const std::string& path);
// Removes the file kept in slot. Called from the signal handler.
void RemoveKeptPath(int slot) noexcept;

using SignalHandler = void (*)(int);
// Makes handler catch signalNumber, unless the program ignores the signal:
// a run under nohup must survive the hang-up it asked to survive.
void CatchUnlessIgnored(int signalNumber, SignalHandler handler);

}  // namespace spotwise::interrupt_cleanup
