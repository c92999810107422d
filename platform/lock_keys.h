#pragma once

// The state of the Caps, Num and Scroll Lock keys, where the system tells
// it without a window system. lock_keys_posix.cpp and lock_keys_windows.cpp
// answer; the build picks one.

#include <optional>

namespace spotwise {

struct LockKeyState {
  bool caps = false;
  bool num = false;
  bool scroll = false;
  friend bool operator==(const LockKeyState&, const LockKeyState&) = default;
};

namespace os {

// Windows: the toggle of each key. POSIX: nothing; there only the window
// system knows (on X11 its keyboard extension, reached through the
// toolkit's display).
std::optional<LockKeyState> LockKeysFromSystem();

}  // namespace os
}  // namespace spotwise
