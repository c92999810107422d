#pragma once

// A view of part of an open file in memory, instead of a copy of it: the
// pages of the system's file cache, mapped copy-on-write. Reading a large
// pixel block into fresh memory costs more for the first touch of each new
// page than for the copy itself (bench/loader_bench); a view costs only the
// mapping of pages the cache already holds.
//
// A view follows the file: a file another program cuts short under it
// would end the process at the next read of the lost pages (SIGBUS). The
// views catch that: the lost pages read as zeros from then on, and the view
// says it changed. A file rewritten in place shows through too; the view
// tells that by the file's version. So a view suits bytes that are read
// once and then checked, not bytes held while a user looks at them.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file_system.h"

namespace spotwise {

class FileView {
 public:
  // Maps size bytes of the file from offset, all of which the file must
  // hold now. Null when this system has no such views (Windows, where the
  // file is read instead), when the bytes are not there, or when the view
  // cannot be made: then the caller reads the bytes.
  static std::unique_ptr<FileView> Map(os::FileHandle file, std::uint64_t offset, std::size_t size);
  ~FileView();
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // The mapped bytes; writes to them change this view only.
  std::uint8_t* Bytes() const { return bytes_; }
  std::size_t Size() const { return size_; }
  // Whether the file is no longer what was mapped: it was cut short under
  // the view (a read found pages gone, which now read as zeros), or its
  // size or times changed since. Asks the system each time.
  bool Changed() const;

 private:
  struct Mapping;
  FileView(std::unique_ptr<Mapping> mapping, std::uint8_t* bytes, std::size_t size);

  std::unique_ptr<Mapping> mapping_;
  std::uint8_t* bytes_;
  std::size_t size_;
};

}  // namespace spotwise
