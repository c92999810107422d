// The console calls of platform/console.h on Windows.

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/utf16.h"

namespace spotwise::os {

bool StandardErrorIsTerminal() {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // Only a console has a console mode. Without its escape sequences (before
  // Windows 10) the progress line would show as garbage, so it is not shown.
  if (error == nullptr || error == INVALID_HANDLE_VALUE || !::GetConsoleMode(error, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
         ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return columns;
  }
  return 80;
}

void UseBinaryStandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  (void)::_setmode(::_fileno(stdout), _O_BINARY);
  (void)::_setmode(::_fileno(stderr), _O_BINARY);
  // The texts are UTF-8, which a console shows as such only in its UTF-8
  // code page; the console gets its own back when the program ends.
  static UINT previous = 0;
  DWORD mode = 0;
  if (!::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) &&
      !::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode))
    return;
  previous = ::GetConsoleOutputCP();
  if (previous != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) std::atexit([] { ::SetConsoleOutputCP(previous); });
}

void UseParentConsoleForOutput() {
  const auto leadsNowhere = [](DWORD stream) {
    const HANDLE handle = ::GetStdHandle(stream);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
  };
  const bool out = leadsNowhere(STD_OUTPUT_HANDLE), error = leadsNowhere(STD_ERROR_HANDLE);
  if ((!out && !error) || !::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // Redirected streams (a file, a pipe) stay where they were sent.
  if (out) (void)std::freopen("CONOUT$", "w", stdout);
  if (error) (void)std::freopen("CONOUT$", "w", stderr);
}

bool ArgvHoldsExactArguments() { return false; }  // the ANSI code page

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace spotwise::os
