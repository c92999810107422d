#pragma once

#include <optional>

#include "platform/lock_keys.h"

namespace spotwise {

// The state of the Caps, Num and Scroll Lock keys, or nothing where the
// platform does not tell it (Qt has no portable way): the system's answer
// where it has one (platform/lock_keys.h), else on X11 the keyboard
// extension's; on the offscreen platform nothing.
std::optional<LockKeyState> QueryLockKeys();

}  // namespace spotwise
