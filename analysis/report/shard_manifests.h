#pragma once

// The manifests that travel with the reports of a merge: each REPORT's
// REPORT.manifest.jsonl, read before the merge, checked against the
// sections the merge indexed, and combined into the merged report's
// manifest.

#include <optional>
#include <string>
#include <vector>

#include "analysis/report/report_manifest.h"
#include "analysis/report/report_merge.h"

namespace spotwise {

// Where a report's manifest is looked for: beside it.
std::string ManifestBeside(const std::string& report);

struct ShardManifests {
  // One per report, in the reports' order; empty when no report has one.
  std::vector<ReportManifest> manifests;
  std::optional<std::string> fault;  // why the merge cannot go on, for the user
};

// Reads the manifest beside each report. Either every report has one or
// none has: a mix is a fault, as are a manifest that cannot be read and
// manifests of different versions or options, whose counts one run would
// not have made.
ShardManifests ReadShardManifests(const std::vector<std::string>& reports);

struct MergedManifest {
  ReportManifest manifest;  // the merged report's, in its order
  // The merged images that were refused: in a shard, or because their
  // section does not match its hash in the shard's manifest.
  std::vector<ManifestEntry> refused;
  std::optional<std::string> fault;  // a manifest that describes other images than its report
};

// Checks every report's sections (merge checked, with HashSections) against
// its manifest and makes the merged manifest.
MergedManifest CombineShardManifests(const ReportMerge& merge, const std::vector<std::string>& reports,
                                     const std::vector<ReportManifest>& manifests);

}  // namespace spotwise
