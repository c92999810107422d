// Fuzz target: the merge's reading of class tables. The bytes are up to
// four tables, which the merge reads as shards. Whatever they hold, the
// merge never reads out of bounds (the sanitizers), and:
//   - it says the same whatever the order of the shards (when both orders
//     merge, to the same bytes);
//   - a shard that merges alone is written back byte for byte: the merge
//     takes a table's rows as they are, or refuses it;
//   - what it writes merges alone to itself.
//
// The bytes: the shards, separated by 0xFF bytes (no table of the writer's
// holds one but in a path).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/report/table_merge.h"
#include "fuzz_checks.h"
#include "fuzz_shards.h"
#include "platform/byte_stream.h"

namespace {

using spotwise::fuzz::Require;

constexpr std::size_t kMostShards = 4;

// The merged text, or the fault prefixed with "refused: ".
std::string Merge(const std::vector<std::string>& shards) {
  const spotwise::fuzz::ShardStreams streams(shards);
  spotwise::TableMerge merge(streams.pointers);
  if (auto fault = merge.Check()) return "refused: " + *fault;
  std::string text;
  if (auto fault = merge.Write([&text](std::string_view piece) { text += piece; })) return "refused: " + *fault;
  return text;
}

bool Refused(const std::string& merged) { return merged.rfind("refused: ", 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> shards(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xff && shards.size() < kMostShards) {
      shards.emplace_back();
    } else {
      shards.back() += static_cast<char>(data[i]);
    }
  }
  const std::string merged = Merge(shards);
  const std::vector<std::string> reversed(shards.rbegin(), shards.rend());
  const std::string backwards = Merge(reversed);
  Require(Refused(backwards) == Refused(merged));
  if (!Refused(merged)) {
    Require(backwards == merged);
    Require(Merge({merged}) == merged);
  }
  for (const std::string& shard : shards) {
    const std::string alone = Merge({shard});
    Require(Refused(alone) || alone == shard);
  }
  return 0;
}
