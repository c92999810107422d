// The file calls of platform/file_system.h on POSIX systems.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>

#include "platform/file_faults.h"
#include "platform/file_system.h"
#include "platform/standard_streams.h"

namespace spotwise::os {
namespace {

// Wraps POSIX calls on paths and descriptors for reading, inspecting and replacing files. Most
// failures come back as errno values, returned or put in an out-parameter that success leaves
// alone; opening for reading gives text instead. Reading, writing, flushing, closing and moving
// first ask TakeFileFault, and a nonzero answer is reported as that call's failure. The writing
// calls can be chained to replace a file: CreateNewFile, WriteAll, FlushToDisk, CloseFile,
// MoveFileOver, then SyncFolder so that the new name reaches the disk too.
int Descriptor(FileHandle file) { return static_cast<int>(file); }

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // The root keeps its slash: "/b" gives "/", where the cut below would give an empty string.
  // "/a/b" gives "/a".
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The descriptor a path names when it stands for an open stream of this
// process, else -1.
int DescriptorNamedBy(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string_view folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) {
      int fd = 0;
      const char* end = path.data() + path.size();
      const auto [next, ec] = std::from_chars(path.data() + folder.size(), end, fd);
      // The whole rest must be a number that fits an int: "/dev/fd/3" gives 3, while "/dev/fd/3x"
      // falls through to -1.
      if (ec == std::errc{} && next == end) return fd;
    }
  }
  return -1;
}

}  // namespace

std::string ErrorText(ErrorCode code) { return std::strerror(code); }

ErrorCode IsAFolderError() { return EISDIR; }

bool IsAlreadyExistsError(ErrorCode code) { return code == EEXIST; }

bool PathsAreUtf8() { return false; }

bool FileUrlPathIsFilePath() { return true; }

FileHandle OpenRegularFileForReading(const std::string& path, std::string& reason) {
  // O_NONBLOCK so that opening a FIFO without a writer returns at once
  // instead of waiting forever; only regular files are accepted below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    reason = std::strerror(errno);
    return kNoFile;
  }
  struct stat info {};
  // Asks the open descriptor, not the path, so the file checked is the one later read even if the
  // name is replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    // Taken before the close, which may overwrite errno.
    reason = std::strerror(errno);
    ::close(fd);
    return kNoFile;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    reason = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    return kNoFile;
  }
  // The flag was needed for the open alone; the caller gets an ordinary blocking descriptor.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::int64_t ReadFileAt(FileHandle file, void* buffer, std::size_t count, std::uint64_t offset, ErrorCode& error) {
  if (const ErrorCode fault = TakeFileFault(FileCall::kRead)) {
    error = fault;
    return -1;
  }
  for (;;) {
    // pread leaves the descriptor's own position alone, so reads at different offsets don't
    // disturb each other. It may return fewer bytes than asked, and 0 at the end of the file.
    const ssize_t got = ::pread(Descriptor(file), buffer, count, static_cast<off_t>(offset));
    if (got >= 0) return got;
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

void AllowManyOpenFiles() {
  rlimit limit{};
  // A process may raise its soft limit up to the hard one without privileges. If that fails, the
  // old limit stays in force.
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

std::size_t OpenFilesAllowed() {
  rlimit limit{};
  // An unknown or unlimited count becomes the largest size_t, so callers can compare against it as
  // a plain number.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= std::numeric_limits<std::size_t>::max())
    return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(limit.rlim_cur);
}

std::FILE* OpenCFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool FileSize(FileHandle file, std::uint64_t& size, ErrorCode& error) {
  struct stat info {};
  if (::fstat(Descriptor(file), &info) != 0) {
    error = errno;
    return false;
  }
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool VersionOf(FileHandle file, FileVersion& version, ErrorCode& error) {
  struct stat info {};
  if (::fstat(Descriptor(file), &info) != 0) {
    error = errno;
    return false;
  }
  constexpr std::int64_t kNanoseconds = 1000000000;
  version.size = static_cast<std::uint64_t>(info.st_size);
  // Seconds and nanoseconds joined in one number: 5 s and 7 ns give 5000000007.
  version.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanoseconds + info.st_mtim.tv_nsec;
  // The change time also moves when permissions or owner change, and still tells of a rewrite
  // after which the modification time was set back.
  version.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * kNanoseconds + info.st_ctim.tv_nsec;
  return true;
}

FileStatus StatusOf(const std::string& path) {
  struct stat info {};
  FileStatus status;
  // Follows symbolic links, so a dangling link counts as not existing, as does a path that may not
  // be searched.
  if (::stat(path.c_str(), &info) != 0) return status;
  status.exists = true;
  status.folder = S_ISDIR(info.st_mode);
  status.regular = S_ISREG(info.st_mode);
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.device = static_cast<std::uint64_t>(info.st_dev);
  status.file = static_cast<std::uint64_t>(info.st_ino);
  // Drops the file type bits; the set-ID and sticky bits stay with the read, write and execute
  // ones.
  status.permissions = info.st_mode & 07777;
  status.owner = info.st_uid;
  status.group = info.st_gid;
  status.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return status;
}

std::string ResolveSymbolicLink(const std::string& path, ErrorCode& error) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    // A name that is missing or no link ends the walk without an error, so a dangling link
    // resolves to the name it points at.
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
    // readlink cuts a long target without saying so; a full buffer is therefore taken as a
    // failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) break;
    target.resize(static_cast<std::size_t>(length));
    // A relative target counts from the link's folder: "/a/link" pointing to "../b" becomes
    // "/a/../b".
    at = target[0] == '/' ? target : FolderOf(at) + "/" + target;
  }
  struct stat info {};
  if (::lstat(at.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) error = ELOOP;  // still a link: a loop
  return at;
}

bool NamesOpenStream(const std::string& path) { return DescriptorNamedBy(path) >= 0; }

bool NamesClosedStandardStream(const std::string& path) { return StandardStreamWasClosed(DescriptorNamedBy(path)); }

ErrorCode ClosedStreamError() { return EBADF; }

FileHandle DuplicateOpenStream(const std::string& path, ErrorCode& error) {
  if (NamesClosedStandardStream(path)) {
    error = EBADF;
    return kNoFile;
  }
  // The copy can be closed without closing the stream itself, but shares its file position. A path
  // that names no stream passes -1 and yields EBADF.
  const int fd = ::fcntl(DescriptorNamedBy(path), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) error = errno;
  return fd < 0 ? kNoFile : fd;
}

ErrorCode WriteAccessError(const std::string& path) { return ::access(path.c_str(), W_OK) == 0 ? 0 : errno; }

FileHandle OpenForOverwriting(const std::string& path, ErrorCode& error) {
  // The old content is gone once this succeeds, before any write. Without O_CREAT, a missing file
  // is an error.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) error = errno;
  return fd < 0 ? kNoFile : fd;
}

FileHandle CreateNewFile(const std::string& path, ErrorCode& error) {
  // O_EXCL: an existing file of that name is never opened, a symbolic link
  // planted there is not followed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) error = errno;
  return fd < 0 ? kNoFile : fd;
}

// The owner goes first, since changing it may clear the set-ID bits that the permissions then
// restore. Both are best effort: an unprivileged process usually can't give a file away.
void CopyOwnerAndPermissions(FileHandle file, const FileStatus& from, unsigned permissions) {
  (void)::fchown(Descriptor(file), static_cast<uid_t>(from.owner), static_cast<gid_t>(from.group));
  (void)::fchmod(Descriptor(file), static_cast<mode_t>(permissions));
}

ErrorCode WriteAll(FileHandle file, std::string_view bytes) {
  if (const ErrorCode fault = TakeFileFault(FileCall::kWrite)) return fault;
  // A write may take part of the bytes: 4 of 10 leaves 6 for the next round. After an error, the
  // part already written stays in the file.
  while (!bytes.empty()) {
    const ssize_t written = ::write(Descriptor(file), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Without this, a write that makes no progress would loop forever.
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

ErrorCode FlushToDisk(FileHandle file) {
  if (const ErrorCode fault = TakeFileFault(FileCall::kFlush)) return fault;
  return ::fsync(Descriptor(file)) == 0 ? 0 : errno;
}

void StartWritingToDisk(FileHandle file, std::uint64_t offset, std::uint64_t length) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  // Compares by subtraction, as offset + length could wrap around. The call below starts the
  // writing without making the data durable; FlushToDisk is still needed.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
      length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - offset) {
    return;
  }
  (void)::sync_file_range(Descriptor(file), static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE);
#else
  (void)file, (void)offset, (void)length;
#endif
}

// Whatever is returned, the caller must not close the descriptor again: its number may already
// belong to another file.
ErrorCode CloseFile(FileHandle file) {
  if (const ErrorCode fault = TakeFileFault(FileCall::kClose)) {
    ::close(Descriptor(file));  // closed all the same, as after a real failure
    return fault;
  }
  // After an interrupted close the descriptor is gone all the same.
  if (::close(Descriptor(file)) == 0 || errno == EINTR) return 0;
  return errno;
}

ErrorCode MoveFileOver(const std::string& from, const std::string& to) {
  if (const ErrorCode fault = TakeFileFault(FileCall::kMove)) return fault;
  // Replaces the target in one step, so others see the old file or the new one. Both paths must
  // lie on the same file system.
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void SyncFolder(const std::string& folder) {
  // Some file systems refuse to sync a folder; nothing more can be done there.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

void RemoveFile(const std::string& path) { (void)::unlink(path.c_str()); }

void RemoveEmptyFolder(const std::string& path) { (void)::rmdir(path.c_str()); }

std::string CreateTemporaryFolder(std::string_view prefix, ErrorCode& error) {
  std::error_code ignored;
  std::string pattern = (std::filesystem::temp_directory_path(ignored) / std::string(prefix)).string() + "XXXXXX";
  // mkdtemp writes the chosen letters over the six X's in place, so pattern then holds the real
  // name. The folder is open to its owner alone.
  if (!::mkdtemp(pattern.data())) {
    error = errno;
    return {};
  }
  return pattern;
}

}  // namespace spotwise::os
