// The terminal calls of platform/console.h on POSIX systems.

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console.h"

namespace spotwise::os {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int StandardErrorColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void UseBinaryStandardStreams() {}  // bytes are bytes here

void UseParentConsoleForOutput() {}  // a terminal's programs share it already

bool ArgvHoldsExactArguments() { return true; }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace spotwise::os
