#pragma once

// Makes a run's manifest as the run writes its output (the report, the
// class table): each image's entry as its file looked before any image was
// read, its refusal, and the SHA-256 of exactly the bytes written for it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/report/report_manifest.h"
#include "platform/file_system.h"
#include "platform/sha256.h"

namespace spotwise {

class ManifestRecorder {
 public:
  // The manifest to fill; its first line's fields are the caller's.
  explicit ManifestRecorder(ReportManifest& manifest) : manifest_(manifest) {}

  // Looks at each file before any is read: a file changed after this shows
  // a newer time than the manifest's, never an older one. Returns how each
  // looked, in the run's order.
  std::vector<os::FileStatus> Begin(const std::vector<std::string>& paths);
  // The output's bytes, as they go out: those between ImageBegins and
  // ImageEnds are the image's.
  void Written(std::string_view text) {
    if (hashing_) hash_.Update(text);
  }
  void ImageBegins() { hashing_ = true; }
  void ImageEnds(std::size_t image) {
    hashing_ = false;
    manifest_.entries[image].sectionSha256 = hash_.FinishHex();
  }
  // An image whose bytes were written unhashed: their hash, known already.
  void ImageWrittenAs(std::size_t image, std::string sha256) {
    manifest_.entries[image].sectionSha256 = std::move(sha256);
  }
  void Refused(std::size_t image, const std::string& reason) {
    manifest_.entries[image].refused = true;
    manifest_.entries[image].reason = reason;
  }

 private:
  ReportManifest& manifest_;
  Sha256 hash_;
  bool hashing_ = false;
};

}  // namespace spotwise
