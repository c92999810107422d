#include "platform/byte_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/run_cancel.h"
#include "platform/run_in_parallel.h"
#include "platform/usable_resources.h"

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

// Reads count bytes at offset, fewer only at the end of the file. A large
// read goes in pieces, so a run being stopped (run_cancel.h) need not wait
// for a whole pixel block to arrive from a slow disk.
constexpr std::size_t kReadPieceBytes = std::size_t{8} << 20;
std::size_t ReadAt(os::FileHandle file, const std::string& path, std::uint8_t* out, std::size_t count,
                   std::uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ThrowIfRunCancelled();
    std::size_t chunk = std::min(count - done, kReadPieceBytes);
    os::ErrorCode error = 0;
    const std::int64_t got = os::ReadFileAt(file, out + done, chunk, offset + done, error);
    if (got < 0) throw IoError(path, os::ErrorText(error));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// Reads count bytes at offset in parts, one thread per part. The result
// counts the bytes up to the first part that came up short, so a file that
// ends (or shrinks) inside the range reads as it would in one piece.
std::size_t ReadAtSpread(os::FileHandle file, const std::string& path, std::uint8_t* out, std::size_t count,
                         std::uint64_t offset) {
  static const auto hardware = static_cast<unsigned>(UsableProcessors());
  const auto parts = static_cast<unsigned>(
      std::min<std::size_t>({kSpreadReadMaxThreads, hardware, count / kSpreadPartMinBytes}));
  if (parts < 2) return ReadAt(file, path, out, count, offset);
  std::size_t part = (count + parts - 1) / parts;
  part = (part + kSpreadPartAlignment - 1) / kSpreadPartAlignment * kSpreadPartAlignment;

  struct Part {
    std::size_t begin = 0, size = 0, got = 0;
  };
  std::vector<Part> work;
  for (std::size_t begin = 0; begin < count; begin += part) work.push_back({begin, std::min(part, count - begin), 0});
  RunInParallel(work.size(), [&](std::size_t i) {
    Part& p = work[i];
    p.got = ReadAt(file, path, out + p.begin, p.size, offset + p.begin);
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
  std::string why;
  const os::FileHandle file = os::OpenRegularFileForReading(path, why);
  if (file == os::kNoFile) {
    if (reason) *reason = why;
    return nullptr;
  }
  return std::unique_ptr<FileStream>(new FileStream(file, path));
}

FileStream::FileStream(os::FileHandle file, std::string path) : file_(file), path_(std::move(path)) {}

FileStream::~FileStream() { (void)os::CloseFile(file_); }

std::size_t FileStream::Read(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  const std::size_t done = count >= kSpreadReadMinBytes ? ReadAtSpread(file_, path_, out, count, position_)
                                                        : ReadAt(file_, path_, out, count, position_);
  position_ += done;
  return done;
}

void FileStream::Seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) throw IoError(path_, "seek beyond the largest file offset");
  position_ = offset;
}

std::uint64_t FileStream::Length() const {
  // The file may have changed since it was opened; ask again.
  std::uint64_t size = 0;
  os::ErrorCode error = 0;
  if (!os::FileSize(file_, size, error)) throw IoError(path_, os::ErrorText(error));
  return size;
}

os::FileVersion FileStream::Version() const {
  os::FileVersion version;
  os::ErrorCode error = 0;
  if (!os::VersionOf(file_, version, error)) throw IoError(path_, os::ErrorText(error));
  return version;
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
