#include "analysis/report/shard_manifests.h"

#include <algorithm>
#include <map>
#include <memory>

#include "analysis/report/image_file_set.h"
#include "platform/byte_stream.h"
#include "platform/file_system.h"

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

ShardManifests ReadShardManifests(const std::vector<std::string>& reports) {
  ShardManifests read;
  std::optional<std::size_t> with, without;  // the first report with one, without one
  for (std::size_t i = 0; i < reports.size(); ++i) {
    std::optional<std::size_t>& first = os::StatusOf(ManifestBeside(reports[i])).exists ? with : without;
    if (!first) first = i;
  }
  if (!with) return read;
  if (without) {
    read.fault = "cannot merge: " + reports[*with] + " has a manifest (" + ManifestBeside(reports[*with]) + "), " + reports[*without] +
                 " has none: merge reports that all have one, or none";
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
    if (!read.manifests.empty()) {
      const ReportManifest& first = read.manifests.front();
      const std::string firstPath = ManifestBeside(reports.front());
      if (manifest->version != first.version) {
        read.fault = "cannot merge: " + path + " was written by version " + manifest->version + ", " + firstPath + " by " +
                     first.version + ": one run would not have made both";
        return read;
      }
      if (manifest->everyBmpKind != first.everyBmpKind) {
        const auto how = [](bool every) { return every ? std::string(" with --all-bmp") : " without --all-bmp"; };
        read.fault = "cannot merge: " + path + " was written" + how(manifest->everyBmpKind) + ", " + firstPath +
                     how(first.everyBmpKind) + ": one run would not have made both";
        return read;
      }
      if (manifest->everyImageKind != first.everyImageKind) {
        const auto how = [](bool every) { return every ? std::string(" with --all-images") : " without --all-images"; };
        read.fault = "cannot merge: " + path + " was written" + how(manifest->everyImageKind) + ", " + firstPath +
                     how(first.everyImageKind) + ": one run would not have made both";
        return read;
      }
    }
    read.manifests.push_back(std::move(*manifest));
  }
  return read;
}

MergedManifest CombineShardManifests(const ReportMerge& merge, const std::vector<std::string>& reports,
                                     const std::vector<ReportManifest>& manifests) {
  MergedManifest combined;
  // Each shard's entries, as its report's sections say they should be; an
  // entry whose section does not match its hash is refused (a section
  // edited, or a manifest of another run).
  std::vector<std::vector<ManifestEntry>> entries(reports.size());
  std::map<std::string, std::string, PathBytesLess> refusedAnywhere;  // path, why: the first report's
  for (std::size_t report = 0; report < reports.size(); ++report) {
    const std::vector<ReportMerge::IndexedSection>& sections = merge.SectionsOf(report);
    const std::vector<ManifestEntry>& listed = manifests[report].entries;
    const std::string manifestPath = ManifestBeside(reports[report]);
    for (std::size_t i = 0; i < std::max(sections.size(), listed.size()); ++i) {
      if (i >= sections.size() || i >= listed.size() || sections[i].path != listed[i].path) {
        const std::string what = i >= listed.size()   ? "ends before the image " + sections[i].path
                                 : i >= sections.size() ? "lists " + listed[i].path + " after the report's last image"
                                                        : "lists " + listed[i].path + " where the report has " +
                                                              sections[i].path + " (line " +
                                                              std::to_string(sections[i].line) + ")";
        combined.fault = manifestPath + " is not the manifest of " + reports[report] + ": it " + what;
        return combined;
      }
    }
    entries[report] = listed;
    for (std::size_t i = 0; i < sections.size(); ++i) {
      ManifestEntry& entry = entries[report][i];
      if (entry.sectionSha256 == sections[i].sha256) continue;
      entry.refused = true;
      entry.reason = "its section in " + reports[report] + " (line " + std::to_string(sections[i].line) +
                     ") does not match its SHA-256 in " + manifestPath;
      // The merged manifest describes the bytes the merge writes.
      entry.sectionSha256 = sections[i].sha256;
    }
    for (const ManifestEntry& entry : entries[report])
      if (entry.refused) refusedAnywhere.emplace(entry.path, entry.reason);
  }
  combined.manifest.version = manifests.front().version;
  combined.manifest.everyBmpKind = manifests.front().everyBmpKind;
  combined.manifest.everyImageKind = manifests.front().everyImageKind;
  combined.manifest.entries.reserve(merge.MergedImages());
  // An image in several shards has the same section in each; it is refused
  // when any of its shards' manifests refuses it or does not match it.
  for (std::size_t i = 0; i < merge.MergedImages(); ++i) {
    const ReportMerge::MergedImage image = merge.Merged(i);
    ManifestEntry entry = entries[image.report][image.ordinal];
    if (!entry.refused) {
      const auto elsewhere = refusedAnywhere.find(image.path);
      if (elsewhere != refusedAnywhere.end()) {
        entry.refused = true;
        entry.reason = elsewhere->second;
      }
    }
    if (entry.refused) combined.refused.push_back(entry);
    combined.manifest.entries.push_back(std::move(entry));
  }
  return combined;
}

}  // namespace spotwise
