#include "analysis/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

namespace spotwise {
namespace {

// The folder part of a path ("." for a bare name) and the name part.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbolic link is written through, as opening it for writing would, also
// when it dangles: the file is made where the last link points. Relative
// links count from the folder of the link.
std::string ResolveLink(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return at;
    target.resize(static_cast<std::size_t>(length));
    at = target[0] == '/' ? target : FolderOf(at) + "/" + target;
  }
  return at;  // still a link: a loop, refused below
}

// The descriptor a path names when it stands for an open stream of this
// process ("/dev/stdout", "/dev/fd/3"), else -1. Such a path is a link to
// whatever the stream is open on, a file perhaps: replacing that file would
// lose what the stream has already written to it, and what comes after.
int DescriptorNamedBy(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string_view folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) {
      int fd = 0;
      const char* end = path.data() + path.size();
      const auto [next, ec] = std::from_chars(path.data() + folder.size(), end, fd);
      if (ec == std::errc{} && next == end) return fd;
    }
  }
  return -1;
}

}  // namespace

bool AtomicFile::NamesOpenStream(const std::string& path) { return DescriptorNamedBy(path) >= 0; }

AtomicFile::AtomicFile(std::string targetPath) {
  if (const int descriptor = DescriptorNamedBy(targetPath); descriptor >= 0) {
    target_ = std::move(targetPath);
    fd_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) Fail(errno);
    return;
  }
  target_ = ResolveLink(targetPath);
  struct stat link {};
  if (::lstat(target_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    Fail(ELOOP);
    return;
  }
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    Fail(EISDIR);
    return;
  }
  // A read-only file stays as it is, as it would for a program that opens
  // it for writing; the rename below would not ask.
  if (exists && ::access(target_.c_str(), W_OK) != 0) {
    Fail(errno);
    return;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    // Devices and pipes cannot be swapped for a new file; write to them.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) Fail(errno);
    return;
  }

  // A hidden name in the same folder, so the rename never crosses file
  // systems. Created exclusively: an existing file of that name is never
  // opened, a symbolic link planted there is not followed.
  folder_ = FolderOf(target_);
  const std::string name = NameOf(target_).substr(0, 200);
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    std::string candidate = folder_ + "/." + name + suffix + ".tmp";
    // Armed before the file exists: an interrupt finds it guarded at every
    // moment of its life.
    interruptGuard_.Arm(candidate);
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ >= 0) {
      temporary_ = std::move(candidate);
      // A replaced file keeps its owner and group where the system lets us
      // (always as root), and its permissions, but never the set-user-ID,
      // set-group-ID or sticky bit: a report is no program. Not essential
      // to the report, so a refusal is not an error. The owner goes first,
      // as changing it may clear mode bits.
      if (exists) {
        (void)::fchown(fd_, existing.st_uid, existing.st_gid);
        (void)::fchmod(fd_, existing.st_mode & 0777);
      }
      return;
    }
    const int openError = errno;
    interruptGuard_.Disarm();
    if (openError != EEXIST) {
      Fail(openError);
      return;
    }
  }
  Fail(EEXIST);
}

AtomicFile::~AtomicFile() {
  if (!committed_) Discard();
}

void AtomicFile::Fail(int errorNumber) {
  if (error_.empty()) error_ = std::strerror(errorNumber);
}

void AtomicFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  interruptGuard_.Disarm();
}

void AtomicFile::Write(std::string_view bytes) {
  if (!ok() || fd_ < 0) return;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
      return;
    }
    if (written == 0) {
      Fail(ENOSPC);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool AtomicFile::Commit() {
  if (committed_) return ok();
  if (ok() && !temporary_.empty()) {
    // The data reaches the disk before the name points at it, so a crash
    // leaves the old report or the new one, never a torn one.
    if (::fsync(fd_) != 0) Fail(errno);
  }
  if (fd_ >= 0) {
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 && errno != EINTR) Fail(errno);
  }
  if (ok() && !temporary_.empty()) {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      Fail(errno);
    } else {
      temporary_.clear();
      interruptGuard_.Disarm();
      // Make the new name itself durable. Some file systems refuse to sync
      // a folder; the report is in place by now either way.
      const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
      }
    }
  }
  if (!ok()) {
    Discard();
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace spotwise
