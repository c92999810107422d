/*
 * Records how each image's file looked, into entries whose index is the image's place in the run.
 */
#include "analysis/report/manifest_recorder.h"

namespace spotwise {

std::vector<os::FileStatus> ManifestRecorder::Begin(const std::vector<std::string>& paths) {
  std::vector<os::FileStatus> looked;
  looked.reserve(paths.size());
  // Clearing before the resize resets refusals and hashes left in entries from before.
  manifest_.entries.clear();
  manifest_.entries.resize(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    looked.push_back(os::StatusOf(paths[i]));
    ManifestEntry& entry = manifest_.entries[i];
    entry.path = paths[i];
    entry.looked = looked.back().exists;
    entry.size = looked.back().size;
    entry.modifiedNanoseconds = looked.back().modifiedNanoseconds;
  }
  return looked;
}

}  // namespace spotwise
