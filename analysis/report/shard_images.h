#pragma once

// What the merges (of reports, of class tables) tell about the images of
// their shards, so that one driver can check the shards' manifests, the
// images expected, and merge in stages.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "analysis/report/image_file_set.h"

namespace spotwise {

// An image as a merge indexed it in one shard: its path, the line its
// bytes begin on (its section's path line, its first row), and the
// SHA-256 of those bytes when asked for.
struct ShardImage {
  std::string path;
  std::uint64_t line = 0;
  std::string sha256;
};

// Where an image of a merge's temporary file came from: the user's shard
// and its line there, so that a fault found in a later stage names them.
struct ImageOrigin {
  std::string shard;
  std::uint64_t line = 0;
};
using ImageOrigins = std::map<std::string, ImageOrigin, PathBytesLess>;

}  // namespace spotwise
