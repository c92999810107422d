#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/interrupt_cleanup.h"
#include "platform/file_system.h"

namespace spotwise {

// Writes a file so that it appears whole or not at all: the bytes go to a new
// temporary file beside the target, which replaces the target only once every
// byte is written, flushed and synced. On any failure the temporary file is
// removed and an existing file of the target's name is left exactly as it
// was. Paths are byte strings, handed to the operating system unchanged (on
// Windows: read as UTF-8).
//
// Writing follows a symbolic link to the file it names, also a dangling one
// (the file is made where it points). A target that exists but is not a
// regular file (a device such as /dev/null, a named pipe) cannot be replaced
// and is written directly instead; so is an open stream of the process named
// as /dev/stdout, /dev/stderr or /dev/fd/N, whatever it is open on. A
// replaced file keeps its permissions without the set-ID and sticky bits,
// and its owner and group where the system allows (as root). On Windows a
// replaced file keeps its attributes, and a file that another program holds
// open without sharing stays as it is: Commit fails and says so.
//
// The temporary file is armed for removal on an interrupt (see
// interrupt_cleanup.h) for as long as it exists.
class AtomicFile {
 public:
  // Creates the temporary file. A failure here is kept, later writes are
  // dropped, and Commit reports it.
  explicit AtomicFile(std::string targetPath);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Appends bytes. After the first failure nothing more is written.
  void Write(std::string_view bytes);
  // Flushes, syncs and closes the file and moves it over the target.
  // Returns false, with the reason in Error(), if any step failed.
  bool Commit();

  bool ok() const { return error_.empty(); }
  // Whether a path names an open stream of the process (/dev/stdout), which
  // is written as it is, never replaced.
  static bool NamesOpenStream(const std::string& path);
  // Why the file could not be written, in a few words ("No space left on
  // device"); empty while all is well.
  const std::string& Error() const { return error_; }

 private:
  void Fail(os::ErrorCode error);
  void Discard();

  std::string target_;     // where the bytes end up, links resolved
  std::string temporary_;  // empty when writing the target directly
  std::string folder_;     // the temporary's folder, synced once it is renamed
  TemporaryFileGuard interruptGuard_;
  os::FileHandle file_ = os::kNoFile;
  std::uint64_t written_ = 0;      // bytes written so far
  std::uint64_t writingFrom_ = 0;  // the first not yet handed to the disk
  bool committed_ = false;
  std::string error_;
};

}  // namespace spotwise
