// The file calls of platform/file_system.h on Windows, through the wide
// (UTF-16) functions of the Win32 API.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>

#include "platform/file_faults.h"
#include "platform/file_system.h"
#include "platform/utf16.h"

namespace spotwise::os {
namespace {

HANDLE Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

ErrorCode LastError() { return static_cast<ErrorCode>(::GetLastError()); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile take a 32-bit count; larger requests go in parts.
constexpr std::size_t kMaxCallBytes = std::size_t{1} << 30;

// The system's own text for a code, in UTF-8, without the final period and
// line break.
std::string SystemMessage(ErrorCode code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0,
      nullptr);
  std::string text = length > 0 ? Utf8FromWide(std::wstring_view(buffer, length)) : std::string();
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text.empty() ? "Windows error " + std::to_string(code) : text;
}

}  // namespace

std::string ErrorText(ErrorCode code) {
  // The reasons a user meets most, in the words the POSIX build uses.
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return "The file is in use by another program";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_DIRECTORY:
      return "Is a directory";
    case ERROR_WRITE_PROTECT:
      return "Read-only file system";
    default:
      return SystemMessage(code);
  }
}

ErrorCode IsAFolderError() { return ERROR_DIRECTORY; }

bool IsAlreadyExistsError(ErrorCode code) {
  return static_cast<DWORD>(code) == ERROR_FILE_EXISTS || static_cast<DWORD>(code) == ERROR_ALREADY_EXISTS;
}

bool PathsAreUtf8() { return true; }

bool FileUrlPathIsFilePath() { return false; }

FileHandle OpenRegularFileForReading(const std::string& path, std::string& reason) {
  // Backup semantics let a folder open too, so it is told apart from a
  // missing file. Others may go on reading, writing and renaming it.
  const HANDLE file = ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    reason = ErrorText(LastError());
    return kNoFile;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    reason = "not a regular file";  // a console, a device, a pipe
  } else if (!::GetFileInformationByHandle(file, &info)) {
    reason = ErrorText(LastError());
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    reason = "is a folder";
  } else {
    return FromHandle(file);
  }
  ::CloseHandle(file);
  return kNoFile;
}

std::int64_t ReadFileAt(FileHandle file, void* buffer, std::size_t count, std::uint64_t offset, ErrorCode& error) {
  if (const ErrorCode fault = TakeFileFault(FileCall::kRead)) {
    error = fault;
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (::ReadFile(Handle(file), buffer, static_cast<DWORD>(std::min(count, kMaxCallBytes)), &got, &at)) return got;
  if (::GetLastError() == ERROR_HANDLE_EOF) return 0;  // at or past the end
  error = LastError();
  return -1;
}

void AllowManyOpenFiles() {}  // handles have no per-process limit to raise

std::size_t OpenFilesAllowed() { return std::numeric_limits<std::size_t>::max(); }

std::FILE* OpenCFile(const std::string& path, const char* mode) {
  return ::_wfopen(WideFromUtf8(path).c_str(), WideFromUtf8(mode).c_str());
}

bool FileSize(FileHandle file, std::uint64_t& size, ErrorCode& error) {
  LARGE_INTEGER value{};
  if (!::GetFileSizeEx(Handle(file), &value)) {
    error = LastError();
    return false;
  }
  size = static_cast<std::uint64_t>(value.QuadPart);
  return true;
}

bool VersionOf(FileHandle file, FileVersion& version, ErrorCode& error) {
  FILE_BASIC_INFO times{};
  LARGE_INTEGER size{};
  if (!::GetFileInformationByHandleEx(Handle(file), FileBasicInfo, &times, sizeof times) ||
      !::GetFileSizeEx(Handle(file), &size)) {
    error = LastError();
    return false;
  }
  version.size = static_cast<std::uint64_t>(size.QuadPart);
  version.modified = times.LastWriteTime.QuadPart;
  version.changed = times.ChangeTime.QuadPart;
  return true;
}

namespace {

// A FILETIME counts 100 ns from 1601.
std::int64_t NanosecondsSince1970(FILETIME time) {
  const std::int64_t ticks = static_cast<std::int64_t>(std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
  constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000;
  return (ticks - kTicksFrom1601To1970) * 100;
}

}  // namespace

FileStatus StatusOf(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  FileStatus status;
  // Opening without access asks only for the file's facts, which a program
  // that holds the file without sharing still allows.
  const HANDLE file = ::CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    status.exists = true;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info)) {
      status.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      status.regular = !status.folder;
      status.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
      status.device = info.dwVolumeSerialNumber;
      status.file = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
      status.modifiedNanoseconds = NanosecondsSince1970(info.ftLastWriteTime);
    }
    ::CloseHandle(file);
    return status;
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    status.exists = true;
    status.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.regular = !status.folder;
    status.size = std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
    status.modifiedNanoseconds = NanosecondsSince1970(data.ftLastWriteTime);
  }
  return status;
}

std::string ResolveSymbolicLink(const std::string& path, ErrorCode&) { return path; }

namespace {

// Windows has no files for the standard streams; the POSIX names stand for
// them (spotwise-cli's "-" is "/dev/stdout").
DWORD StandardStreamNamedBy(const std::string& path) {
  if (path == "/dev/stdin") return STD_INPUT_HANDLE;
  if (path == "/dev/stdout") return STD_OUTPUT_HANDLE;
  if (path == "/dev/stderr") return STD_ERROR_HANDLE;
  return 0;
}

}  // namespace

bool NamesOpenStream(const std::string& path) { return StandardStreamNamedBy(path) != 0; }

// A closed standard stream shows as a missing handle, which
// DuplicateOpenStream refuses.
bool NamesClosedStandardStream(const std::string&) { return false; }

ErrorCode ClosedStreamError() { return ERROR_INVALID_HANDLE; }

FileHandle DuplicateOpenStream(const std::string& path, ErrorCode& error) {
  const HANDLE stream = ::GetStdHandle(StandardStreamNamedBy(path));
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) {
    error = ERROR_INVALID_HANDLE;
  } else if (!::DuplicateHandle(::GetCurrentProcess(), stream, ::GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS)) {
    error = LastError();
    copy = INVALID_HANDLE_VALUE;
  }
  return FromHandle(copy);
}

ErrorCode WriteAccessError(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
  return 0;
}

FileHandle OpenForOverwriting(const std::string& path, ErrorCode& error) {
  // Devices cannot be truncated; OPEN_EXISTING is what they take.
  const HANDLE file = ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) error = LastError();
  return FromHandle(file);
}

FileHandle CreateNewFile(const std::string& path, ErrorCode& error) {
  // CREATE_NEW fails on any existing name, a planted link included. No
  // sharing: nobody else opens the file while it is being written.
  const HANDLE file = ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) error = LastError();
  return FromHandle(file);
}

void CopyOwnerAndPermissions(FileHandle, const FileStatus&, unsigned) {}

ErrorCode WriteAll(FileHandle file, std::string_view bytes) {
  if (const ErrorCode fault = TakeFileFault(FileCall::kWrite)) return fault;
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min(bytes.size(), kMaxCallBytes));
    if (!::WriteFile(Handle(file), bytes.data(), chunk, &written, nullptr)) return LastError();
    if (written == 0) return ERROR_DISK_FULL;
    bytes.remove_prefix(written);
  }
  return 0;
}

ErrorCode FlushToDisk(FileHandle file) {
  if (const ErrorCode fault = TakeFileFault(FileCall::kFlush)) return fault;
  return ::FlushFileBuffers(Handle(file)) ? 0 : LastError();
}

// Windows writes a file's cached bytes out on its own schedule, with no
// call to hurry a range of them.
void StartWritingToDisk(FileHandle, std::uint64_t, std::uint64_t) {}

ErrorCode CloseFile(FileHandle file) {
  if (const ErrorCode fault = TakeFileFault(FileCall::kClose)) {
    ::CloseHandle(Handle(file));  // closed all the same, as after a real failure
    return fault;
  }
  return ::CloseHandle(Handle(file)) ? 0 : LastError();
}

ErrorCode MoveFileOver(const std::string& from, const std::string& to) {
  if (const ErrorCode fault = TakeFileFault(FileCall::kMove)) return fault;
  const std::wstring source = WideFromUtf8(from);
  const std::wstring target = WideFromUtf8(to);
  ErrorCode replaceError = 0;
  const DWORD old = ::GetFileAttributesW(target.c_str());
  if (old != INVALID_FILE_ATTRIBUTES) {
    // The attributes a user sets go over first: the move below would not
    // carry them, and not every ReplaceFileW does (Wine's does not).
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    (void)::SetFileAttributesW(source.c_str(), (old & kKept) ? (old & kKept) : FILE_ATTRIBUTE_NORMAL);
    // ReplaceFileW keeps the old file's attributes, owner and streams.
    if (::ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                       REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr))
      return 0;
    replaceError = LastError();
    // Here the old file is gone already and the new one kept its name;
    // the move below puts it in place.
    if (static_cast<DWORD>(replaceError) == ERROR_UNABLE_TO_MOVE_REPLACEMENT) replaceError = 0;
  }
  // One rename that either replaces the target or leaves it alone, also
  // where ReplaceFileW is not supported (some network and FAT drives).
  if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  return replaceError != 0 ? replaceError : LastError();
}

void SyncFolder(const std::string&) {}  // MOVEFILE_WRITE_THROUGH did it

void RemoveFile(const std::string& path) { (void)::DeleteFileW(WideFromUtf8(path).c_str()); }

void RemoveEmptyFolder(const std::string& path) { (void)::RemoveDirectoryW(WideFromUtf8(path).c_str()); }

std::string CreateTemporaryFolder(std::string_view prefix, ErrorCode& error) {
  wchar_t base[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) {
    error = LastError();
    return {};
  }
  const std::string folder = Utf8FromWide(std::wstring_view(base, length)) + std::string(prefix);
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder;
    for (int i = 0; i < 6; ++i) candidate += kLetters[random() % (sizeof kLetters - 1)];
    if (::CreateDirectoryW(WideFromUtf8(candidate).c_str(), nullptr)) return candidate;
    error = LastError();
    if (!IsAlreadyExistsError(error)) return {};
  }
  return {};
}

}  // namespace spotwise::os
