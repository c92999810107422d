#pragma once

#include <string>

namespace spotwise::cli {

// Hands a file to the desktop's opener (xdg-open) as one argument, without a
// shell, and waits for the opener to return. False when it cannot be started
// or reports a failure.
bool OpenWithDesktopOpener(const std::string& path);

}  // namespace spotwise::cli
