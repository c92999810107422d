#pragma once

// RunProcess and ProgramExists of run_process.h on Windows: CreateProcessW
// with a command line quoted the way the C runtime takes it apart again.

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/utf16.h"
#include "temp_dir.h"

namespace spotwise::testing {
namespace detail {

// One argument as CommandLineToArgvW and the C runtime read it back: quoted
// when it holds blanks or quotes (or is empty), with the backslashes before
// a quote, and before the closing quote, doubled.
inline std::wstring QuotedArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

inline HANDLE InheritableFile(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(os::WideFromUtf8(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace detail

inline ProcessResult RunProcess(std::vector<std::string> argv, const ProcessOptions& options = {}) {
  TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";
  std::wstring commandLine;
  for (const std::string& arg : argv) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += detail::QuotedArgument(os::WideFromUtf8(arg));
  }
  // The extra variables, then the inherited ones they do not replace (names
  // compare without letter case); each ends in a NUL, the block in one more.
  std::wstring environment;
  std::vector<std::wstring> replaced;
  for (const std::string& variable : options.extraEnvironment) {
    const std::wstring wide = os::WideFromUtf8(variable);
    environment += wide + L'\0';
    replaced.push_back(wide.substr(0, wide.find(L'=') + 1));
  }
  if (wchar_t* inherited = ::GetEnvironmentStringsW()) {
    for (const wchar_t* at = inherited; *at; at += std::wcslen(at) + 1) {
      const bool isReplaced = std::any_of(replaced.begin(), replaced.end(), [at](const std::wstring& name) {
        return ::_wcsnicmp(at, name.c_str(), name.size()) == 0;
      });
      if (!isReplaced) environment += std::wstring(at) + L'\0';
    }
    ::FreeEnvironmentStringsW(inherited);
  }
  environment += L'\0';

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  const bool nullInput = options.stdinFile.empty() || options.stdinFile == "/dev/null";
  startup.hStdInput = detail::InheritableFile(nullInput ? "NUL" : options.stdinFile, GENERIC_READ, OPEN_EXISTING);
  if (options.stdoutAppendsTo.empty()) {
    startup.hStdOutput = detail::InheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  } else {
    startup.hStdOutput = detail::InheritableFile(options.stdoutAppendsTo, FILE_APPEND_DATA, OPEN_ALWAYS);
  }
  startup.hStdError = detail::InheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  const std::wstring folder = os::WideFromUtf8(options.folder);
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                                        folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  ProcessResult result;
  if (!started) return result;
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  if (::GetExitCodeProcess(process.hProcess, &status)) result.status = static_cast<int>(status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  if (options.stdoutAppendsTo.empty()) result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

// Whether a program of that name (with ".exe" added) is on the PATH.
inline bool ProgramExists(const std::string& name) {
  wchar_t found[MAX_PATH];
  return ::SearchPathW(nullptr, os::WideFromUtf8(name).c_str(), L".exe", MAX_PATH, found, nullptr) > 0;
}

}  // namespace spotwise::testing
