#pragma once

// The manifests that travel with the reports of a merge: each REPORT's
// REPORT.manifest.jsonl, read before the merge, checked against the
// sections the merge indexed, and combined into the merged report's
// manifest.

#include <optional>
#include <string>
#include <vector>

#include "analysis/report/report_manifest.h"
#include "analysis/report/shard_images.h"

namespace spotwise {

// Where a report's (or table's) manifest is looked for: beside it.
std::string ManifestBeside(const std::string& report);

// What is merged: reports or class tables, whose manifests say which.
enum class ShardKind { kReports, kTables };

struct ShardManifests {
  // One per report, in the reports' order; empty when no report has one.
  std::vector<ReportManifest> manifests;
  std::optional<std::string> fault;  // why the merge cannot go on, for the user
};

// Reads the manifest beside each report (or table). Either every report
// has one or none has: a mix is a fault, as are a manifest that cannot be
// read, one of the other kind, and manifests of different versions or
// options, whose counts (or rows) one run would not have made.
ShardManifests ReadShardManifests(const std::vector<std::string>& reports, ShardKind kind = ShardKind::kReports);

struct MergedManifest {
  ReportManifest manifest;  // the merged report's, in its order
  // The merged images that were refused: in a shard, or because their
  // section does not match its hash in the shard's manifest.
  std::vector<ManifestEntry> refused;
  std::optional<std::string> fault;  // a manifest that describes other images than its report
};

// Checks every shard's images (as the merge indexed them, with their
// hashes) against its manifest and makes the merged manifest: every image
// of the manifests once, in path order, the first shard's entry. A
// report's manifest lists its sections one for one; a table has no rows
// for some images (a refused one), whose hash is then that of nothing.
MergedManifest CombineShardManifests(const std::vector<const std::vector<ShardImage>*>& indexed,
                                     const std::vector<std::string>& shards,
                                     const std::vector<ReportManifest>& manifests, ShardKind kind);

}  // namespace spotwise
