#pragma once

// The run of a merge of shard files into one file, whatever the shards are
// (reports, class tables): each shard's manifest read and checked, the
// images expected checked, the output replaced only once complete, and
// more shards than the process may hold open merged in stages, through
// temporary files, into the same bytes. The merge of the shards' bytes is
// the engine's (ReportMerge, TableMerge).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/report/report_files_merge.h"
#include "analysis/report/shard_images.h"
#include "analysis/report/shard_manifests.h"
#include "platform/byte_stream.h"

namespace spotwise {

// What the run asks of the engine that merges the shards' bytes.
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

// Makes the engine over the shards, open and in the order given.
using ShardMergeMaker = std::function<std::unique_ptr<ShardMerge>(std::vector<ByteStream*> shards)>;

// Merges the shards into output as MergeReportFiles describes; kind tells
// what they are, in messages too ("cannot read the table a.csv: ...").
ReportFilesMerge MergeShardFiles(const std::vector<std::string>& shards, const std::string& output,
                                 const ReportFilesMergeOptions& options, ShardKind kind,
                                 const ShardMergeMaker& makeMerge);

}  // namespace spotwise
