#pragma once

// The operating system's file calls, one small function per thing the
// program asks of them, so that reading images and writing reports are
// written once. file_system_posix.cpp and file_system_windows.cpp answer
// them; the build picks one.
//
// Paths are byte strings: on POSIX the system's own bytes, unchanged; on
// Windows UTF-8, converted to UTF-16 at each call, so a name outside the
// ANSI code page still names the right file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace spotwise::os {

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;  // also the value of INVALID_HANDLE_VALUE

// Why a call failed: errno on POSIX, GetLastError() on Windows; 0 for success.
using ErrorCode = int;

// The reason in a few words, as a message shows it ("Permission denied").
std::string ErrorText(ErrorCode code);
// The code for "the name is a folder", where a file was expected.
ErrorCode IsAFolderError();
// Whether a failed exclusive creation found the name taken.
bool IsAlreadyExistsError(ErrorCode code);

// --- Paths as text ---

// Whether a path's bytes are UTF-8 (Windows). On POSIX they are the
// system's bytes, text in the locale's encoding where they are text at all.
bool PathsAreUtf8();
// Whether the path of a file URL on this host, percent-decoded, is the
// file's path (POSIX). On Windows it keeps a slash before the drive
// ("/C:/scans/a.bmp"), and a share on another host is a UNC path: the
// URL must be turned into a path as a whole.
bool FileUrlPathIsFilePath();

// --- Reading ---

// Opens an existing regular file for reading, without waiting on a pipe
// that has no writer. Folders (the system's "Is a directory"; "is a
// folder" on Windows), devices and pipes ("not a regular file") are
// refused; reason says why in a few words.
FileHandle OpenRegularFileForReading(const std::string& path, std::string& reason);
// Reads up to count bytes at offset, without moving any shared position, so
// threads may read parts of one file at once. Returns the number of bytes
// read, 0 at or past the end of the file, -1 with error on failure.
std::int64_t ReadFileAt(FileHandle file, void* buffer, std::size_t count, std::uint64_t offset, ErrorCode& error);
// The current size of an open file; false with error on failure.
bool FileSize(FileHandle file, std::uint64_t& size, ErrorCode& error);
// What changes whenever an open file's bytes may have: its size and the
// times of its last modification and of its last change (in the system's
// own units, as finely as it keeps them). A file rewritten in place keeps
// its identity but not these.
struct FileVersion {
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool operator==(const FileVersion&) const = default;
};
bool VersionOf(FileHandle file, FileVersion& version, ErrorCode& error);

// Raises the number of files this process may hold open to the most the
// system allows (a merge keeps every report open at once). Windows sets
// no such limit on handles: nothing to do there.
void AllowManyOpenFiles();
// How many files this process may hold open at once (the soft limit);
// SIZE_MAX where there is no such limit.
std::size_t OpenFilesAllowed();

// A C stream on a file (std::fopen with a UTF-8 path); null with errno set.
std::FILE* OpenCFile(const std::string& path, const char* mode);

// --- Writing a file that replaces another ---

// What a path names now, following symbolic links.
struct FileStatus {
  bool exists = false;
  bool folder = false;
  bool regular = false;      // a plain file on disk (not a device or pipe)
  std::uint64_t size = 0;
  // Two paths name one file exactly when both numbers are equal: device and
  // inode on POSIX, volume serial number and file index on Windows.
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  unsigned permissions = 0;  // POSIX mode bits (07777); 0 on Windows
  unsigned owner = 0;        // POSIX user and group ids; 0 on Windows
  unsigned group = 0;
  // When the contents last changed, in nanoseconds since 1970 (UTC); to the
  // file system's precision (100 ns on Windows).
  std::int64_t modifiedNanoseconds = 0;
};
FileStatus StatusOf(const std::string& path);
// Where writing to a path through its symbolic links ends up: the last link
// of a chain, dangling or not, resolved relative to its folder (the path
// itself when it is no link). A chain that does not end gives the error of
// a link loop. Windows: the path itself.
std::string ResolveSymbolicLink(const std::string& path, ErrorCode& error);
// Whether a path stands for an open stream of this process ("/dev/stdout",
// "/dev/fd/3"): a link to whatever the stream is open on, a file perhaps,
// which replacing would cut off from what the stream has already written.
// Windows knows only /dev/stdin, /dev/stdout and /dev/stderr, as names of
// the standard streams.
bool NamesOpenStream(const std::string& path);
// A new handle on that stream, for writing to it in place. A standard
// stream the program was started without fails as closed (see
// standard_streams.h).
FileHandle DuplicateOpenStream(const std::string& path, ErrorCode& error);
// Whether a path names a standard stream the program was started without.
bool NamesClosedStandardStream(const std::string& path);
// The error of a stream that is not open ("Bad file descriptor").
ErrorCode ClosedStreamError();
// 0 when an existing file may be written; else why not (read-only).
ErrorCode WriteAccessError(const std::string& path);

// Opens an existing file for writing and empties it (for devices and pipes,
// which cannot be replaced).
FileHandle OpenForOverwriting(const std::string& path, ErrorCode& error);
// Creates a file that must not exist yet, for writing; a symbolic link
// planted at the name is not followed.
FileHandle CreateNewFile(const std::string& path, ErrorCode& error);
// Gives a new file the owner and group of the one it replaces, then the
// given permissions (the owner first: changing it may clear mode bits).
// Best effort: a refusal is not an error. Windows keeps the attributes in
// MoveFileOver instead.
void CopyOwnerAndPermissions(FileHandle file, const FileStatus& from, unsigned permissions);
// Writes every byte; 0 on success.
ErrorCode WriteAll(FileHandle file, std::string_view bytes);
// Makes the written bytes durable on the disk.
ErrorCode FlushToDisk(FileHandle file);
// Asks the system to start writing bytes [offset, offset + length) of the
// file to the disk now, without waiting for it: FlushToDisk then has less
// left to wait for. A hint, where the system has such a call (Linux).
void StartWritingToDisk(FileHandle file, std::uint64_t offset, std::uint64_t length);
// Closes the file; 0 on success (an interrupted close counts as closed).
ErrorCode CloseFile(FileHandle file);
// Moves `from` over `to` in one step: afterwards `to` names the new file,
// or, on failure, still the old one. Windows keeps the old file's
// attributes and writes the move through to the disk.
ErrorCode MoveFileOver(const std::string& from, const std::string& to);
// Makes a new name in a folder durable, where the system lets a folder be
// synced; quietly does nothing where it does not.
void SyncFolder(const std::string& folder);
// Removes a file; failures are ignored (it is cleanup).
void RemoveFile(const std::string& path);
// Removes an empty folder; failures are ignored (it is cleanup).
void RemoveEmptyFolder(const std::string& path);

// --- Temporary folders ---

// Creates a new, empty folder only this user may use, under the system's
// folder for temporary files, named prefix followed by random characters.
// Returns its path, or an empty string with error.
std::string CreateTemporaryFolder(std::string_view prefix, ErrorCode& error);

}  // namespace spotwise::os
