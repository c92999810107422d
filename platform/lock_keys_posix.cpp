// The lock-key call of platform/lock_keys.h on POSIX systems.

#include "platform/lock_keys.h"

namespace spotwise::os {

std::optional<LockKeyState> LockKeysFromSystem() { return std::nullopt; }

}  // namespace spotwise::os
