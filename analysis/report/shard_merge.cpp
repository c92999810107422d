#include "analysis/report/shard_merge.h"

#include <algorithm>
#include <new>

#include "analysis/report/expected_images.h"
#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/interrupt_cleanup.h"

namespace spotwise {
namespace {

using Result = ReportFilesMerge::Result;

// Files a merge holds open besides its shards: the standard streams, the
// output, the system's own (a source of random numbers, a library).
constexpr std::size_t kOtherOpenFiles = 16;
constexpr std::size_t kFewestPerStage = 2;

std::size_t ShardsPerStage(const ReportFilesMergeOptions& options) {
  if (options.maxOpenReports > 0) return std::max(options.maxOpenReports, kFewestPerStage);
  os::AllowManyOpenFiles();
  const std::size_t allowed = os::OpenFilesAllowed();
  return allowed > kOtherOpenFiles + kFewestPerStage ? allowed - kOtherOpenFiles : kFewestPerStage;
}

std::string Noun(ShardKind kind) { return kind == ShardKind::kTables ? "table" : "report"; }

// One merge of shards that may all be open at once.
struct Stage {
  const std::vector<std::string>& paths;
  // The shards' own manifests (one each), or none; merged then gets the
  // merged manifest.
  const std::vector<ReportManifest>& manifests;
  // Per shard: where a temporary file's images came from, null for the
  // user's own; madeOrigins, when asked for, gets those of the output.
  const std::vector<const ImageOrigins*>& origins;
  const std::string& output;
  // The manifest output and the images expected apply to the merge into
  // the user's OUTPUT only, not to a stage between.
  const ReportFilesMergeOptions& options;
  ShardKind kind;
};

ReportFilesMerge MergeOnce(const Stage& stage, const ShardMergeMaker& makeMerge, ReportManifest& merged,
                           ImageOrigins* madeOrigins) {
  const std::string what = Noun(stage.kind);
  std::vector<std::unique_ptr<FileStream>> files;
  std::vector<ByteStream*> shards;
  for (const std::string& path : stage.paths) {
    std::string reason;
    files.push_back(FileStream::Open(path, &reason));
    if (!files.back()) return {Result::kNotMerged, "cannot read the " + what + " " + path + ": " + reason, {}};
    shards.push_back(files.back().get());
  }
  const std::unique_ptr<ShardMerge> merge = makeMerge(std::move(shards));
  merge->TellOrigins(stage.origins);
  if (!stage.manifests.empty()) merge->HashImages();
  if (const auto fault = merge->Check()) return {Result::kNotMerged, "cannot merge " + *fault, {}};
  ReportFilesMerge done;
  if (!stage.manifests.empty()) {
    std::vector<const std::vector<ShardImage>*> indexed;
    for (std::size_t i = 0; i < stage.paths.size(); ++i) indexed.push_back(&merge->ImagesOf(i));
    MergedManifest combined = CombineShardManifests(indexed, stage.paths, stage.manifests, stage.kind);
    if (combined.fault) return {Result::kNotMerged, "cannot merge: " + *combined.fault, {}};
    merged = std::move(combined.manifest);
    done.refused = std::move(combined.refused);
  }
  if (madeOrigins) {
    madeOrigins->clear();
    for (std::size_t i = 0; i < merge->MergedImages(); ++i) {
      const ShardMerge::MergedImage image = merge->Merged(i);
      const ImageOrigins* earlier = stage.origins[image.shard];
      const auto found = earlier ? earlier->find(std::string(image.path)) : ImageOrigins::const_iterator{};
      madeOrigins->emplace(std::string(image.path), earlier && found != earlier->end()
                                                        ? found->second
                                                        : ImageOrigin{stage.paths[image.shard], image.line});
    }
  }
  if (stage.options.expected) {
    std::vector<std::string_view> paths;
    if (!stage.manifests.empty()) {
      for (const ManifestEntry& entry : merged.entries) paths.push_back(entry.path);
    } else {
      for (std::size_t i = 0; i < merge->MergedImages(); ++i) paths.push_back(merge->Merged(i).path);
    }
    if (const auto fault = ExpectedImagesFault(paths, *stage.options.expected, what + "s"))
      return {Result::kNotMerged, "cannot merge: " + *fault, {}};
  }
  AtomicFile file(stage.output);
  if (const auto fault = merge->Write([&file](std::string_view text) { file.Write(text); }))
    return {Result::kNotMerged, "cannot merge " + *fault, {}};  // the file goes unwritten
  if (!file.Commit())
    return {Result::kNotWritten, "Cannot write the " + what + " " + stage.output + ": " + file.Error(), {}};
  if (stage.options.manifestOutput) {
    AtomicFile manifestFile(*stage.options.manifestOutput);
    manifestFile.Write(merged.Text());
    if (!manifestFile.Commit())
      return {Result::kNotWritten,
              "Cannot write the manifest " + *stage.options.manifestOutput + ": " + manifestFile.Error(), {}};
  }
  return done;
}

// The shards of the stages between, in a temporary folder of their own;
// all removed at the end, and on an interrupt (as long as slots last).
class StageFiles {
 public:
  ~StageFiles() {
    for (const std::string& path : paths_) os::RemoveFile(path);
    if (!folder_.empty()) os::RemoveEmptyFolder(folder_);
  }
  // A new file's name, or an empty one with why.
  std::string Next(std::string& error) {
    if (folder_.empty()) {
      os::ErrorCode code{};
      folder_ = os::CreateTemporaryFolder("spotwise_merge_", code);
      if (folder_.empty()) {
        error = "cannot make a temporary folder: " + os::ErrorText(code);
        return {};
      }
    }
    paths_.push_back(folder_ + "/stage-" + std::to_string(paths_.size()) + ".txt");
    guards_.push_back(std::make_unique<TemporaryFileGuard>());
    guards_.back()->Arm(paths_.back());
    return paths_.back();
  }

 private:
  std::string folder_;
  std::vector<std::string> paths_;
  std::vector<std::unique_ptr<TemporaryFileGuard>> guards_;
};

// Merges in stages while there are more shards than may be open at once:
// each group of shards into a temporary file, with its manifest and where
// its images came from kept in memory, and then those. The merge of merges
// is the same file, byte for byte: it has every image once in path order
// (and a report's table made anew).
ReportFilesMerge Merge(const std::vector<std::string>& paths, const std::string& output,
                       const ReportFilesMergeOptions& options, ShardKind kind, const ShardMergeMaker& makeMerge) {
  std::vector<ReportManifest> manifests;
  {
    ShardManifests read = ReadShardManifests(paths, kind);
    if (read.fault) return {Result::kNotMerged, *read.fault, {}};
    manifests = std::move(read.manifests);
  }
  const std::string shards = Noun(kind) + "s";
  if (options.manifestOutput && manifests.empty())
    return {Result::kNotMerged,
            "cannot write the merged manifest: the " + shards + " have none beside them (" +
                (kind == ShardKind::kTables ? "TABLE" : "REPORT") + ".manifest.jsonl)",
            {}};
  // A refused image has a section in a report, but no rows in a table:
  // only the manifests tell every image of the tables.
  if (options.expected && manifests.empty() && kind == ShardKind::kTables)
    return {Result::kNotMerged,
            "cannot check the tables against --expect's list without their manifests (TABLE.manifest.jsonl, as "
            "table --manifest writes them): a refused image has no rows",
            {}};
  const std::size_t perStage = ShardsPerStage(options);
  StageFiles stageFiles;
  std::vector<std::string> stage = paths;
  std::vector<ImageOrigins> origins;  // the current stage's files', when they are temporary
  std::vector<const ImageOrigins*> originsOf(paths.size(), nullptr);
  const ReportFilesMergeOptions between{std::nullopt, std::nullopt, options.tuning, perStage};
  while (stage.size() > perStage) {
    std::vector<std::string> next;
    std::vector<ReportManifest> nextManifests;
    std::vector<ImageOrigins> nextOrigins;
    for (std::size_t first = 0; first < stage.size(); first += perStage) {
      const std::size_t end = std::min(stage.size(), first + perStage);
      const auto from = static_cast<std::ptrdiff_t>(first), to = static_cast<std::ptrdiff_t>(end);
      const std::vector<std::string> group(stage.begin() + from, stage.begin() + to);
      const std::vector<const ImageOrigins*> groupOrigins(originsOf.begin() + from, originsOf.begin() + to);
      std::vector<ReportManifest> groupManifests;
      if (!manifests.empty()) groupManifests.assign(manifests.begin() + from, manifests.begin() + to);
      std::string error;
      const std::string file = stageFiles.Next(error);
      if (file.empty()) return {Result::kNotWritten, "Cannot write the " + Noun(kind) + " " + output + ": " + error, {}};
      ReportManifest merged;
      nextOrigins.emplace_back();
      ReportFilesMerge done = MergeOnce({group, groupManifests, groupOrigins, file, between, kind}, makeMerge, merged,
                                        &nextOrigins.back());
      if (done.result != Result::kWritten) return done;
      next.push_back(file);
      if (!manifests.empty()) nextManifests.push_back(std::move(merged));
    }
    stage = std::move(next);
    manifests = std::move(nextManifests);
    origins = std::move(nextOrigins);
    originsOf.clear();
    for (const ImageOrigins& made : origins) originsOf.push_back(&made);
  }
  ReportManifest merged;
  return MergeOnce({stage, manifests, originsOf, output, options, kind}, makeMerge, merged, nullptr);
}

}  // namespace

ReportFilesMerge MergeShardFiles(const std::vector<std::string>& shards, const std::string& output,
                                 const ReportFilesMergeOptions& options, ShardKind kind,
                                 const ShardMergeMaker& makeMerge) {
  try {
    return Merge(shards, output, options, kind, makeMerge);
  } catch (const std::bad_alloc&) {
    // Everything the run held is freed by now, the temporary file removed.
  }
  ReportFilesMerge failed{Result::kNoMemory, {}, {}};
  try {
    failed.message = "Cannot write the " + Noun(kind) + " " + output + ": not enough memory";
  } catch (const std::bad_alloc&) {
    failed.message.clear();
  }
  return failed;
}

}  // namespace spotwise
