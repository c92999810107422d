#include "platform/byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/run_in_parallel.h"

namespace spotwise {
namespace {

// A large read is spread over a few threads. Reading a file from the page
// cache into fresh memory costs more for the first touch of each new page
// than for the copy, and both scale with threads: a 144 MB pixel block
// loads in half the time with eight (bench/loader_bench). Small reads stay on the
// caller's thread, where starting threads would cost more than it saves.
constexpr std::size_t kSpreadReadMinBytes = std::size_t{32} << 20;
constexpr std::size_t kSpreadPartMinBytes = std::size_t{16} << 20;
constexpr std::size_t kSpreadPartAlignment = std::size_t{2} << 20;
constexpr unsigned kSpreadReadMaxThreads = 8;

// Reads count bytes at offset, fewer only at the end of the file.
std::size_t ReadAt(int fd, const std::string& path, std::uint8_t* out, std::size_t count, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    std::size_t chunk = std::min<std::size_t>(count - done, std::size_t{1} << 30);
    ssize_t got = ::pread(fd, out + done, chunk, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw IoError(path, std::strerror(errno));
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// Reads count bytes at offset in parts, one thread per part. The result
// counts the bytes up to the first part that came up short, so a file that
// ends (or shrinks) inside the range reads as it would in one piece.
std::size_t ReadAtSpread(int fd, const std::string& path, std::uint8_t* out, std::size_t count,
                         std::uint64_t offset) {
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const auto parts = static_cast<unsigned>(
      std::min<std::size_t>({kSpreadReadMaxThreads, hardware, count / kSpreadPartMinBytes}));
  if (parts < 2) return ReadAt(fd, path, out, count, offset);
  std::size_t part = (count + parts - 1) / parts;
  part = (part + kSpreadPartAlignment - 1) / kSpreadPartAlignment * kSpreadPartAlignment;

  struct Part {
    std::size_t begin = 0, size = 0, got = 0;
  };
  std::vector<Part> work;
  for (std::size_t begin = 0; begin < count; begin += part) work.push_back({begin, std::min(part, count - begin), 0});
  RunInParallel(work.size(), [&](std::size_t i) {
    Part& p = work[i];
    p.got = ReadAt(fd, path, out + p.begin, p.size, offset + p.begin);
  });

  std::size_t done = 0;
  for (const Part& p : work) {
    done += p.got;
    if (p.got < p.size) break;
  }
  return done;
}

}  // namespace

IoError::IoError(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason), path_(std::move(path)), reason_(std::move(reason)) {}

std::unique_ptr<FileStream> FileStream::Open(const std::string& path, std::string* reason) {
  auto fail = [reason](const std::string& why) -> std::unique_ptr<FileStream> {
    if (reason) *reason = why;
    return nullptr;
  };
  // O_NONBLOCK so that opening a FIFO without a writer returns at once
  // instead of waiting forever; only regular files are accepted below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    std::string why = std::strerror(errno);
    ::close(fd);
    return fail(why);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(S_ISDIR(info.st_mode) ? "is a folder" : "not a regular file");
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::unique_ptr<FileStream>(new FileStream(fd, path));
}

FileStream::FileStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

FileStream::~FileStream() { ::close(fd_); }

std::size_t FileStream::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  const std::size_t done = count >= kSpreadReadMinBytes ? ReadAtSpread(fd_, path_, out, count, position_)
                                                        : ReadAt(fd_, path_, out, count, position_);
  position_ += done;
  return done;
}

void FileStream::Seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) throw IoError(path_, "seek beyond the largest file offset");
  position_ = offset;
}

std::uint64_t FileStream::Length() const {
  // The file may have changed since it was opened; ask again.
  struct stat info {};
  if (::fstat(fd_, &info) != 0) throw IoError(path_, std::strerror(errno));
  return static_cast<std::uint64_t>(info.st_size);
}

MemoryStream::MemoryStream(std::vector<std::uint8_t> bytes, std::string path)
    : bytes_(std::move(bytes)), path_(std::move(path)) {}

std::size_t MemoryStream::Read(void* buffer, std::size_t count) {
  if (position_ >= bytes_.size()) return 0;
  std::size_t available = bytes_.size() - static_cast<std::size_t>(position_);
  std::size_t n = std::min(count, available);
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

}  // namespace spotwise
