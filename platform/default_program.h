#pragma once

#include <string>

namespace spotwise::os {

// Opens a file with the desktop's default program for it, handing the path
// over as one argument, never through a shell or a command string: xdg-open
// on POSIX desktops (waited for), ShellExecuteExW on Windows. False when
// nothing could be started.
bool OpenWithDefaultProgram(const std::string& path);

}  // namespace spotwise::os
