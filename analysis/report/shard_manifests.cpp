/*
 * Pairs the shards of a merge with the manifests beside them and makes one manifest for the merged
 * output. ReadShardManifests goes first and stops at the first fault; its manifests then go to
 * CombineShardManifests with the image lists the merge engine indexed and hashed. There a copy of
 * each shard's entries is corrected to match the shard's bytes, and the copies are joined by path.
 * A manifest that lists other images ends the merge with a fault, while a hash that differs just
 * marks that image refused.
 */
#include "analysis/report/shard_manifests.h"

#include <algorithm>
#include <map>
#include <memory>

#include "analysis/report/image_file_set.h"
#include "platform/byte_stream.h"
#include "platform/file_system.h"
#include "platform/sha256.h"

namespace spotwise {
namespace {

// No manifest of a report that could be merged comes near this: a line
// per image of some hundred bytes.
constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{1} << 32;

std::optional<std::string> ReadText(const std::string& path, std::string& text) {
  std::string reason;
  const std::unique_ptr<FileStream> file = FileStream::Open(path, &reason);
  if (!file) return "cannot read the manifest " + path + ": " + reason;
  try {
    const std::uint64_t length = file->Length();
    // Tested before the resize, so that an oversized file ends in a message and not in a huge
    // allocation. A file of exactly 4294967296 bytes still passes.
    if (length > kMaxManifestBytes) return "cannot read the manifest " + path + ": too large for a manifest";
    text.resize(static_cast<std::size_t>(length));
    if (file->Read(text.data(), text.size()) != text.size())
      return "cannot read the manifest " + path + ": changed while being read";
  } catch (const IoError& error) {
    return "cannot read the manifest " + path + ": " + error.reason();
  }
  return std::nullopt;
}

}  // namespace

std::string ManifestBeside(const std::string& report) { return report + ".manifest.jsonl"; }

namespace {

// The first option two tables' manifests differ in, as the command line names it.
std::string DifferentOption(const TableManifestOptions& a, const TableManifestOptions& b) {
  if (a.legendSha256 != b.legendSha256) return "--legend";
  if (a.nearest != b.nearest) return "--nearest";
  if (a.excluded != b.excluded) return "--exclude";
  if (a.pixelSize != b.pixelSize) return "--pixel-size";
  if (a.objects != b.objects) return "--objects";
  // Called only for options that compare unequal, so connectivity is what is left when the five
  // above agree. An option added to that comparison needs its own line here, or it would be
  // reported as --connectivity.
  return "--connectivity";
}

// Why two manifests cannot be one run's, or nothing.
std::optional<std::string> NotOneRun(const ReportManifest& manifest, const std::string& path,
                                     const ReportManifest& first, const std::string& firstPath) {
  const std::string end = ": one run would not have made both";
  if (manifest.version != first.version)
    return "cannot merge: " + path + " was written by version " + manifest.version + ", " + firstPath + " by " +
           first.version + end;
  const auto with = [](bool on, const char* option) { return (on ? std::string(" with ") : " without ") + option; };
  if (manifest.everyBmpKind != first.everyBmpKind)
    return "cannot merge: " + path + " was written" + with(manifest.everyBmpKind, "--all-bmp") + ", " + firstPath +
           with(first.everyBmpKind, "--all-bmp") + end;
  if (manifest.everyImageKind != first.everyImageKind)
    return "cannot merge: " + path + " was written" + with(manifest.everyImageKind, "--all-images") + ", " +
           firstPath + with(first.everyImageKind, "--all-images") + end;
  if (manifest.table && first.table && !(*manifest.table == *first.table))
    return "cannot merge: " + path + " and " + firstPath + " were written with different " +
           DifferentOption(*manifest.table, *first.table) + end;
  return std::nullopt;
}

}  // namespace

ShardManifests ReadShardManifests(const std::vector<std::string>& reports, ShardKind kind) {
  ShardManifests read;
  std::optional<std::size_t> with, without;  // the first report with one, without one
  for (std::size_t i = 0; i < reports.size(); ++i) {
    // The reference picks which of the two to fill, and each keeps its first index: when only the
    // second of three reports has a manifest, with is 1 and without is 0.
    std::optional<std::size_t>& first = os::StatusOf(ManifestBeside(reports[i])).exists ? with : without;
    if (!first) first = i;
  }
  // No manifest at all, or no reports, is no fault: the result is an empty list.
  if (!with) return read;
  const std::string what = kind == ShardKind::kTables ? "tables" : "reports";
  if (without) {
    read.fault = "cannot merge: " + reports[*with] + " has a manifest (" + ManifestBeside(reports[*with]) + "), " +
                 reports[*without] + " has none: merge " + what + " that all have one, or none";
    return read;
  }
  for (const std::string& report : reports) {
    const std::string path = ManifestBeside(report);
    std::string text;
    if (auto fault = ReadText(path, text)) {
      read.fault = std::move(fault);
      return read;
    }
    std::string error;
    std::optional<ReportManifest> manifest = ReportManifest::Parse(text, error);
    if (!manifest) {
      read.fault = "cannot read the manifest " + path + ": " + error;
      return read;
    }
    // The kind is told by whether the manifest carries table options; a table's manifest beside a
    // report gives true != false, a fault.
    if (manifest->table.has_value() != (kind == ShardKind::kTables)) {
      read.fault = "cannot merge: " + path + " is the manifest of a " + (manifest->table ? "class table" : "report") +
                   ", not of the " + (kind == ShardKind::kTables ? "table " : "report ") + report;
      return read;
    }
    if (!read.manifests.empty()) {
      // Comparing with the first is enough, since manifests that each agree with it agree with one
      // another. Each fault returns at once, so the first manifest kept is that of the first
      // report.
      if (auto fault = NotOneRun(*manifest, path, read.manifests.front(), ManifestBeside(reports.front()))) {
        read.fault = std::move(fault);
        return read;
      }
    }
    read.manifests.push_back(std::move(*manifest));
  }
  return read;
}

namespace {

// A report's manifest lists its sections one for one. Each entry whose
// section does not match its hash is refused (a section edited, or a
// manifest of another run). Returns the fault of a manifest of other images.
std::optional<std::string> CheckReportEntries(const std::vector<ShardImage>& sections, const std::string& report,
                                              const std::string& manifestPath, std::vector<ManifestEntry>& entries) {
  // Runs to the longer of the two lists, so that extra images at the end of either are found.
  // Sections a, b against the single entry a stop at i = 1 with "ends before the image b".
  for (std::size_t i = 0; i < std::max(sections.size(), entries.size()); ++i) {
    if (i >= sections.size() || i >= entries.size() || sections[i].path != entries[i].path) {
      const std::string what = i >= entries.size()    ? "ends before the image " + sections[i].path
                               : i >= sections.size() ? "lists " + entries[i].path + " after the report's last image"
                                                      : "lists " + entries[i].path + " where the report has " +
                                                            sections[i].path + " (line " +
                                                            std::to_string(sections[i].line) + ")";
      return manifestPath + " is not the manifest of " + report + ": it " + what;
    }
  }
  // The lists now pair up index by index. An entry whose hash matches keeps the refusal it may
  // already carry; one that does not match has its reason replaced.
  for (std::size_t i = 0; i < sections.size(); ++i) {
    ManifestEntry& entry = entries[i];
    if (entry.sectionSha256 == sections[i].sha256) continue;
    entry.refused = true;
    entry.reason = "its section in " + report + " (line " + std::to_string(sections[i].line) +
                   ") does not match its SHA-256 in " + manifestPath;
    // The merged manifest describes the bytes the merge writes.
    entry.sectionSha256 = sections[i].sha256;
  }
  return std::nullopt;
}

// A table has rows for some of its manifest's images: each of those must
// be listed, and an image without rows must be listed as having none.
std::optional<std::string> CheckTableEntries(const std::vector<ShardImage>& images, const std::string& table,
                                             const std::string& manifestPath, std::vector<ManifestEntry>& entries) {
  // The keys are views of the entries' own paths, so entries may not be resized or renamed while
  // this map is in use; the loops below change other fields only.
  std::map<std::string_view, std::size_t, PathBytesLess> listed;
  // A path listed twice would leave one entry that no row can reach, which the last loop would
  // then judge as an image without rows.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!listed.emplace(entries[i].path, i).second)
      return manifestPath + " is not the manifest of " + table + ": it lists " + entries[i].path + " twice";
  const std::string nothing = Sha256::HexOf("");
  std::vector<bool> hasRows(entries.size(), false);
  for (const ShardImage& image : images) {
    const auto found = listed.find(image.path);
    if (found == listed.end())
      return manifestPath + " is not the manifest of " + table + ": it does not list " + image.path +
             ", which has rows at " + table + ":" + std::to_string(image.line);
    // Marked before the hashes are compared, so that the last loop leaves an image with rows alone
    // whether its hash matched or not.
    hasRows[found->second] = true;
    ManifestEntry& entry = entries[found->second];
    if (entry.sectionSha256 == image.sha256) continue;
    entry.refused = true;
    entry.reason = "its rows at " + table + ":" + std::to_string(image.line) + " do not match its SHA-256 in " +
                   manifestPath;
    entry.sectionSha256 = image.sha256;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ManifestEntry& entry = entries[i];
    if (hasRows[i] || entry.sectionSha256 == nothing) continue;
    entry.refused = true;
    entry.reason = "it has no rows in " + table + ", though its SHA-256 in " + manifestPath + " is of some";
    entry.sectionSha256 = nothing;
  }
  return std::nullopt;
}

}  // namespace

// The three lists run parallel, one item per shard, and must not be empty, since the first
// manifest supplies the version and options; ReadShardManifests has made sure that the others
// agree. In a staged merge the manifests may be results of earlier calls.
MergedManifest CombineShardManifests(const std::vector<const std::vector<ShardImage>*>& indexed,
                                     const std::vector<std::string>& shards,
                                     const std::vector<ReportManifest>& manifests, ShardKind kind) {
  MergedManifest combined;
  // Each shard's entries, as its bytes say they should be.
  std::vector<std::vector<ManifestEntry>> entries(shards.size());
  std::map<std::string, std::string, PathBytesLess> refusedAnywhere;  // path, why: the first shard's
  for (std::size_t shard = 0; shard < shards.size(); ++shard) {
    entries[shard] = manifests[shard].entries;
    const std::string manifestPath = ManifestBeside(shards[shard]);
    const auto fault = kind == ShardKind::kReports
                           ? CheckReportEntries(*indexed[shard], shards[shard], manifestPath, entries[shard])
                           : CheckTableEntries(*indexed[shard], shards[shard], manifestPath, entries[shard]);
    if (fault) {
      combined.fault = fault;
      return combined;
    }
    // Collected after the check, so it holds both the refusals the manifest came with and those
    // just found; emplace ignores a path already there, which keeps the earliest shard's reason.
    for (const ManifestEntry& entry : entries[shard])
      if (entry.refused) refusedAnywhere.emplace(entry.path, entry.reason);
  }
  combined.manifest.version = manifests.front().version;
  combined.manifest.everyBmpKind = manifests.front().everyBmpKind;
  combined.manifest.everyImageKind = manifests.front().everyImageKind;
  combined.manifest.table = manifests.front().table;
  // Every image once, in path order, as the first shard (in the order
  // given) has it, as the merge writes it; an image in several shards has
  // the same bytes in each, and is refused when any of them refuses it or
  // does not match it.
  std::vector<ManifestEntry*> all;
  for (std::vector<ManifestEntry>& shard : entries)
    for (ManifestEntry& entry : shard) all.push_back(&entry);
  // Stable, so that equal paths stay in shard order: shard 0 with b and shard 1 with a, b give a,
  // then b of shard 0, then b of shard 1, which the loop below skips.
  std::stable_sort(all.begin(), all.end(),
                   [](const ManifestEntry* a, const ManifestEntry* b) { return PathBytesLess()(a->path, b->path); });
  for (ManifestEntry* entry : all) {
    if (!combined.manifest.entries.empty() && combined.manifest.entries.back().path == entry->path) continue;
    // An entry refused in its own shard keeps its own reason. With b accepted in shard 0 and
    // refused in shard 1, the merged b is shard 0's entry, refused for shard 1's reason.
    if (!entry->refused) {
      const auto elsewhere = refusedAnywhere.find(entry->path);
      if (elsewhere != refusedAnywhere.end()) {
        entry->refused = true;
        entry->reason = elsewhere->second;
      }
    }
    // Copied before the next line moves the entry away.
    if (entry->refused) combined.refused.push_back(*entry);
    combined.manifest.entries.push_back(std::move(*entry));
  }
  return combined;
}

}  // namespace spotwise
