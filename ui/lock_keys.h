#pragma once

#include <optional>

namespace spotwise {

struct LockKeyState {
  bool caps = false;
  bool num = false;
  bool scroll = false;
  friend bool operator==(const LockKeyState&, const LockKeyState&) = default;
};

// The state of the Caps, Num and Scroll Lock keys, or nothing where the
// platform does not tell it (Qt has no portable way; on X11 the keyboard
// extension does, elsewhere and on the offscreen platform nothing does).
std::optional<LockKeyState> QueryLockKeys();

}  // namespace spotwise
