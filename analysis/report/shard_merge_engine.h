#pragma once

// What the run of a merge (shard_merge.h) asks of the engine that merges
// the shards' bytes: ReportMerge for reports, TableMerge for class tables.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/report/shard_images.h"

namespace spotwise {

class ShardMerge {
 public:
  using Sink = std::function<void(std::string_view)>;
  virtual ~ShardMerge() = default;
  // Before Check: each image's bytes hashed, as a manifest keeps them.
  virtual void HashImages() = 0;
  // Before Check: where a temporary file's images came from (one per
  // shard, null for the user's), for the faults that name them.
  virtual void TellOrigins(std::vector<const ImageOrigins*> origins) = 0;
  // The reason, naming the shard and the line, or nothing.
  virtual std::optional<std::string> Check() = 0;
  // After a Check that passed, when hashing: a shard's images in its order.
  virtual const std::vector<ShardImage>& ImagesOf(std::size_t shard) const = 0;
  // After a Check that passed: the images written, in order, each with
  // the shard it is taken from and its line there.
  struct MergedImage {
    std::string_view path;
    std::size_t shard;
    std::uint64_t line;
  };
  virtual std::size_t MergedImages() const = 0;
  virtual MergedImage Merged(std::size_t i) const = 0;
  // The merged bytes; the reason when a shard changed meanwhile.
  virtual std::optional<std::string> Write(const Sink& sink) = 0;
};

}  // namespace spotwise
