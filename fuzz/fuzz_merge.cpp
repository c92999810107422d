// Fuzz target: the merge's reading of reports. The bytes are up to four
// reports, which the merge reads as shards. Whatever they hold, the merge
// never reads out of bounds (the sanitizers), and:
//   - it says the same with its table made on one thread and in small parts
//     on three, and whatever the order of the shards (when both orders
//     merge, to the same bytes);
//   - a shard that merges alone is written back byte for byte: the merge
//     accepts only reports that read back exactly (sections, table and all);
//   - what it writes is the report the writer makes of the sections written
//     (composed here with ColorReport), so the table can never contradict
//     them;
//   - as the bytes choose, one allocation of a merge of the shards as files
//     fails: it must then write the same report, or say "not enough memory"
//     with the old output kept and no temporary file left.
//
// The bytes: a flags byte (bit 0: fail an allocation), two bytes for the
// allocation that fails, then the shards, separated by 0xFF bytes (no
// report of the writer's holds one but in a path).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/report/color_report.h"
#include "analysis/report/report_files_merge.h"
#include "analysis/report/report_format.h"
#include "analysis/report/report_merge.h"
#include "failing_allocations.h"
#include "fuzz_checks.h"
#include "fuzz_shards.h"
#include "fuzz_scratch.h"
#include "platform/byte_stream.h"

namespace {

using spotwise::fuzz::Require;

constexpr std::size_t kMostShards = 4;

// The merged text, or the fault prefixed with "refused: ".
std::string Merge(const std::vector<std::string>& shards, const spotwise::ReportMergeTuning& tuning) {
  const spotwise::fuzz::ShardStreams streams(shards);
  spotwise::ReportMerge merge(streams.pointers, tuning);
  if (auto fault = merge.Check()) return "refused: " + *fault;
  std::string text;
  if (auto fault = merge.Write([&text](std::string_view piece) { text += piece; })) return "refused: " + *fault;
  return text;
}

bool Refused(const std::string& merged) { return merged.rfind("refused: ", 0) == 0; }

// The report the writer makes of a merged report's sections.
std::string Rewritten(const std::string& merged) {
  using namespace spotwise;
  std::string text;
  ColorReport report([&text](std::string_view piece) { text += piece; });
  std::string_view rest(merged);
  auto line = [&rest]() {
    // A line ends at the first LF after a CR, as the merge reads it.
    std::size_t end = 0;
    while ((end = rest.find('\n', end)) != std::string_view::npos && (end == 0 || rest[end - 1] != '\r')) ++end;
    Require(end != std::string_view::npos);
    const std::string_view got = rest.substr(0, end - 1);
    rest.remove_prefix(end + 1);
    return got;
  };
  Require(line() == report_format::kTitle);
  Require(line() == report_format::kPerFile);
  std::string path;
  ColorHistogram histogram;
  bool inSection = false;
  for (std::string_view next = line(); !next.empty(); next = line()) {
    if (next.starts_with(report_format::kColorLineStart) && next.find('\t') != std::string_view::npos) {
      std::size_t at = report_format::kColorLineStart.size();
      PixelColor color = 0;
      std::uint32_t count = 0;
      Require(report_format::ReadColorText(next, at, color) && report_format::ReadChar(next, at, '\t') &&
              report_format::ReadNumber(next, at, 0x7fffffff, count) && at == next.size());
      histogram.Add(color, static_cast<int>(count));
      continue;
    }
    if (inSection) report.AddImage(path, histogram);
    path = std::string(next);
    histogram = ColorHistogram();
    inSection = true;
  }
  if (inSection) report.AddImage(path, histogram);
  report.Finish();
  return text;
}

// The merge of the shards as files, with the n-th allocation failing.
void MergeFilesFailing(const std::vector<std::string>& shards, const std::string& expected, long failAt) {
  static const spotwise::fuzz::Scratch scratch;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < shards.size(); ++i) {
    paths.push_back(scratch.Path("shard" + std::to_string(i) + ".txt"));
    scratch.Write(paths.back(), reinterpret_cast<const std::uint8_t*>(shards[i].data()), shards[i].size());
  }
  const std::string out = scratch.Path("merged.txt");
  const std::string old = "Spotwise Report\r\nthe old one\r\n";
  scratch.Write(out, reinterpret_cast<const std::uint8_t*>(old.data()), old.size());
  spotwise::testing::FailingAllocations::Arm(failAt);
  const spotwise::ReportFilesMerge merged = spotwise::MergeReportFiles(paths, out);
  spotwise::testing::FailingAllocations::Disarm();
  // No temporary left: a hidden file beside the output.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(out).parent_path()))
    Require(entry.path().filename().string().front() != '.');
  using Result = spotwise::ReportFilesMerge::Result;
  if (merged.result == Result::kNoMemory) {
    Require(scratch.StartsWith(out, old) && std::filesystem::file_size(out) == old.size());
    Require(merged.message.empty() || merged.message == "Cannot write the report " + out + ": not enough memory");
    return;
  }
  if (Refused(expected)) {
    Require(merged.result == Result::kNotMerged);
    return;
  }
  Require(merged.result == Result::kWritten);
  Require(std::filesystem::file_size(out) == expected.size() && scratch.StartsWith(out, expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t flags = data[0];
  const long failAt = 1 + (data[1] | data[2] << 8);
  std::vector<std::string> shards(1);
  for (std::size_t i = 3; i < size; ++i) {
    if (data[i] == 0xff && shards.size() < kMostShards) {
      shards.emplace_back();
    } else {
      shards.back() += static_cast<char>(data[i]);
    }
  }

  const spotwise::ReportMergeTuning threaded{64, 0, 512, 3, 200};
  const std::string merged = Merge(shards, {});
  Require(Merge(shards, threaded) == merged);
  const std::vector<std::string> reversed(shards.rbegin(), shards.rend());
  const std::string backwards = Merge(reversed, {});
  Require(Refused(backwards) == Refused(merged));
  if (!Refused(merged)) {
    Require(backwards == merged);
    Require(Merge({merged}, {}) == merged);
    Require(Rewritten(merged) == merged);
  }
  for (const std::string& shard : shards) {
    const std::string alone = Merge({shard}, {});
    Require(Refused(alone) || alone == shard);
  }
  if (flags & 1) MergeFilesFailing(shards, merged, failAt);
  return 0;
}
