// The lock-key call of platform/lock_keys.h on Windows.

#include <windows.h>

#include "platform/lock_keys.h"

namespace spotwise::os {

std::optional<LockKeyState> LockKeysFromSystem() {
  // The low bit of a key's state is its toggle, the lock's light.
  const auto on = [](int key) { return (::GetKeyState(key) & 1) != 0; };
  return LockKeyState{on(VK_CAPITAL), on(VK_NUMLOCK), on(VK_SCROLL)};
}

}  // namespace spotwise::os
