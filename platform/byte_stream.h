#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_view.h"

namespace spotwise {

// A hard I/O failure (a read or seek the operating system refuses). Loaders
// let it pass to their caller; a short read at the end of the data is not an
// error and is reported through the count instead.
class IoError : public std::runtime_error {
 public:
  IoError(std::string path, std::string reason);
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// A readable, seekable sequence of bytes: an open file, or bytes in memory.
class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Byte offset of the next read from the start of the stream.
  virtual std::uint64_t Position() const = 0;
  // Reads up to count bytes; returns how many were read (fewer at the end).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Moves to an absolute offset. Seeking past the end is allowed; reads there
  // return 0 bytes.
  virtual void Seek(std::uint64_t offset) = 0;
  // Total number of bytes in the stream.
  virtual std::uint64_t Length() const = 0;
  // The path the stream was opened from (empty for memory without a name).
  virtual const std::string& Path() const = 0;
  // Differs from an earlier answer when the bytes may have changed since
  // (bytes in memory change only with their length).
  virtual os::FileVersion Version() const { return {Length(), 0, 0}; }
  // A view of size bytes from offset instead of reading them (file_view.h),
  // or null: then Read them. Only files give views, and not everywhere.
  virtual std::unique_ptr<FileView> MapRange(std::uint64_t offset, std::size_t size) {
    (void)offset, (void)size;
    return nullptr;
  }
};

// A regular file opened read-only. Paths are byte strings, passed to the
// operating system unchanged (on Windows: read as UTF-8).
class FileStream final : public ByteStream {
 public:
  // Opens an existing regular file for reading. Returns null when it cannot
  // be opened (missing, no permission, a folder, a device or a pipe); the
  // reason, when asked for, says why in a few words.
  static std::unique_ptr<FileStream> Open(const std::string& path, std::string* reason = nullptr);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  std::uint64_t Position() const override { return position_; }
  std::size_t Read(void* buffer, std::size_t count) override;
  void Seek(std::uint64_t offset) override;
  std::uint64_t Length() const override;
  const std::string& Path() const override { return path_; }
  // The file's size and times, asked anew; raises IoError when the system
  // cannot tell them.
  os::FileVersion Version() const override;
  std::unique_ptr<FileView> MapRange(std::uint64_t offset, std::size_t size) override {
    return FileView::Map(file_, offset, size);
  }

  os::FileHandle handle() const { return file_; }

 private:
  FileStream(os::FileHandle file, std::string path);

  os::FileHandle file_;
  std::string path_;
  std::uint64_t position_ = 0;
};

// Bytes held in memory, for tests and for data that is already loaded.
class MemoryStream final : public ByteStream {
 public:
  explicit MemoryStream(std::vector<std::uint8_t> bytes, std::string path = {});

  std::uint64_t Position() const override { return position_; }
  std::size_t Read(void* buffer, std::size_t count) override;
  void Seek(std::uint64_t offset) override { position_ = offset; }
  std::uint64_t Length() const override { return bytes_.size(); }
  const std::string& Path() const override { return path_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::string path_;
  std::uint64_t position_ = 0;
};

}  // namespace spotwise
