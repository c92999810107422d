#include "platform/atomic_file.h"

#include <cstdio>
#include <random>

#include "platform/path_names.h"

namespace spotwise {

bool AtomicFile::NamesOpenStream(const std::string& path) { return os::NamesOpenStream(path); }

AtomicFile::AtomicFile(std::string targetPath) {
  os::ErrorCode error = 0;
  if (os::NamesOpenStream(targetPath)) {
    target_ = std::move(targetPath);
    file_ = os::DuplicateOpenStream(target_, error);
    if (file_ == os::kNoFile) Fail(error);
    return;
  }
  target_ = os::ResolveSymbolicLink(targetPath, error);
  if (error) {  // a loop of links
    Fail(error);
    return;
  }
  const os::FileStatus existing = os::StatusOf(target_);
  if (existing.exists && existing.folder) {
    Fail(os::IsAFolderError());
    return;
  }
  // A read-only file stays as it is, as it would for a program that opens
  // it for writing; the rename below would not ask.
  if (existing.exists) {
    if (const os::ErrorCode refused = os::WriteAccessError(target_)) {
      Fail(refused);
      return;
    }
  }
  if (existing.exists && !existing.regular) {
    // Devices and pipes cannot be swapped for a new file; write to them.
    file_ = os::OpenForOverwriting(target_, error);
    if (file_ == os::kNoFile) Fail(error);
    return;
  }

  // A hidden name in the same folder, so the rename never crosses file
  // systems. Created exclusively: an existing file of that name is never
  // opened, a symbolic link planted there is not followed.
  folder_ = FolderOf(target_);
  const std::size_t nameStart = NameStart(target_);
  const std::string prefix = target_.substr(0, nameStart);  // the folder with its separator
  const std::string name = target_.substr(nameStart, 200);
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    std::string candidate = prefix + "." + name + suffix + ".tmp";
    // Armed before the file exists: an interrupt finds it guarded at every
    // moment of its life.
    interruptGuard_.Arm(candidate);
    file_ = os::CreateNewFile(candidate, error);
    if (file_ != os::kNoFile) {
      temporary_ = std::move(candidate);
      // A replaced file keeps its owner and group where the system lets us
      // (always as root), and its permissions, but never the set-user-ID,
      // set-group-ID or sticky bit: a report is no program.
      if (existing.exists) os::CopyOwnerAndPermissions(file_, existing, existing.permissions & 0777);
      return;
    }
    interruptGuard_.Disarm();
    if (!os::IsAlreadyExistsError(error)) break;
  }
  Fail(error);
}

AtomicFile::~AtomicFile() {
  if (!committed_) Discard();
}

void AtomicFile::Fail(os::ErrorCode error) {
  if (error_.empty()) error_ = os::ErrorText(error);
}

void AtomicFile::Discard() {
  if (file_ != os::kNoFile) (void)os::CloseFile(file_);
  file_ = os::kNoFile;
  if (!temporary_.empty()) os::RemoveFile(temporary_);
  temporary_.clear();
  interruptGuard_.Disarm();
}

void AtomicFile::Write(std::string_view bytes) {
  if (!ok() || file_ == os::kNoFile) return;
  if (const os::ErrorCode error = os::WriteAll(file_, bytes)) {
    Fail(error);
    return;
  }
  written_ += bytes.size();
  // A large report goes to the disk while the rest of it is being made, so
  // that Commit's sync waits for the last few megabytes only, not for all
  // of them (a 40 MB report: about 20 ms less). A device or pipe written
  // directly has nothing to sync.
  constexpr std::uint64_t kWritingStep = std::uint64_t{4} << 20;
  if (!temporary_.empty() && written_ - writingFrom_ >= kWritingStep) {
    os::StartWritingToDisk(file_, writingFrom_, written_ - writingFrom_);
    writingFrom_ = written_;
  }
}

bool AtomicFile::Commit() {
  if (committed_) return ok();
  if (ok() && !temporary_.empty()) {
    // The data reaches the disk before the name points at it, so a crash
    // leaves the old report or the new one, never a torn one.
    if (const os::ErrorCode error = os::FlushToDisk(file_)) Fail(error);
  }
  if (file_ != os::kNoFile) {
    const os::ErrorCode error = os::CloseFile(file_);
    file_ = os::kNoFile;
    if (error) Fail(error);
  }
  if (ok() && !temporary_.empty()) {
    if (const os::ErrorCode error = os::MoveFileOver(temporary_, target_)) {
      Fail(error);
    } else {
      temporary_.clear();
      interruptGuard_.Disarm();
      // Make the new name itself durable; the report is in place by now
      // either way.
      os::SyncFolder(folder_);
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
