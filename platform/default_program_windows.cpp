// Opening a file with its associated program on Windows.

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <vector>

#include "platform/default_program.h"
#include "platform/utf16.h"

namespace spotwise::os {

bool OpenWithDefaultProgram(const std::string& path) {
  // A full path, so the program started in another folder finds the file.
  const std::wstring wide = WideFromUtf8(path);
  std::wstring target = wide;
  const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length > 0) {
    std::vector<wchar_t> full(length);
    const DWORD written = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written > 0 && written < length) target.assign(full.data(), written);
  }
  // Shell extensions that handle the verb may need COM on this thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof request;
  // NOASYNC: the request is complete when the call returns, even in a
  // program that exits right after it.
  request.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  request.lpVerb = L"open";
  request.lpFile = target.c_str();
  request.nShow = SW_SHOWNORMAL;
  const bool opened = ::ShellExecuteExW(&request) != FALSE;
  if (SUCCEEDED(com)) ::CoUninitialize();
  return opened;
}

}  // namespace spotwise::os
