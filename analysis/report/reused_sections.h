#pragma once

// report --skip-unchanged: the sections of an earlier report whose images
// have not changed since (the same size and modification time as its
// manifest says, and analysed then), taken from that report instead of
// reading the images again. A section is taken only when its bytes still
// have the SHA-256 the manifest gives and read back as the report would
// write them; otherwise the image is read again.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/counting/color_histogram.h"
#include "analysis/report/image_file_set.h"
#include "analysis/report/report_manifest.h"
#include "platform/byte_stream.h"
#include "platform/file_system.h"

namespace spotwise {

class ReusedSections {
 public:
  // The earlier run's manifest and its report. None to take (and no
  // fault) when the manifest does not exist, or was made by another
  // version or with other reading switches (everyBmpKind, everyImageKind); a fault
  // when it exists but cannot be read, or its report cannot.
  static std::unique_ptr<ReusedSections> Open(const std::string& manifestPath, const std::string& reportPath,
                                              const std::string& version, bool everyBmpKind, bool everyImageKind,
                                              std::string& error);

  // Whether the image, as it is now, is the one the earlier run analysed.
  bool Unchanged(const std::string& path, const os::FileStatus& now) const;
  // Its section from the earlier report, when Unchanged and the section
  // is sound; else (also when the earlier report cannot be read) nothing,
  // and the image must be read.
  struct Section {
    ColorHistogram histogram;
    std::string colorLines;  // as ColorReport::SectionLines makes them
    std::string sha256;      // of the whole section, checked
  };
  std::optional<Section> Take(const std::string& path);
  // Takes the sections of these images (unchanged ones, in the order the
  // run will ask for them) on up to threads threads of their own, a few
  // ahead of their turn, so that reading, checking and parsing them keeps
  // pace with the images that are read again. Take then waits for each.
  void TakeAhead(std::vector<std::string> paths, int threads);

  ReusedSections() = default;
  ~ReusedSections();
  ReusedSections(const ReusedSections&) = delete;
  ReusedSections& operator=(const ReusedSections&) = delete;

 private:
  struct Earlier {
    ManifestEntry entry;
    std::uint64_t begin = 0;  // the section's bytes in the report
    std::uint64_t end = 0;
  };
  struct Ahead {
    bool ready = false;
    std::optional<Section> section;
    std::exception_ptr error;
  };
  // Notes where the entries' sections lie in the report; the reason when
  // it is no report. Raises IoError as the report does.
  std::optional<std::string> FindSections(std::vector<ManifestEntry>& entries);
  std::optional<Section> TakeNow(const std::string& path);
  void WorkAhead();

  std::unique_ptr<FileStream> report_;
  std::mutex reading_;  // the report's one position
  std::map<std::string, Earlier, PathBytesLess> images_;
  // Taken ahead: the images in turn, and the next whose turn it is.
  std::vector<std::string> aheadPaths_;
  std::vector<Ahead> ahead_;
  std::size_t turn_ = 0;
  std::size_t nextToTake_ = 0;  // by a worker
  std::size_t window_ = 0;      // sections taken ahead of the turn, at most
  bool stopping_ = false;
  std::mutex aheadLock_;
  std::condition_variable aheadChanged_;
  std::vector<std::thread> workers_;
};

}  // namespace spotwise
