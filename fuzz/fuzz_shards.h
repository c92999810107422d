#pragma once

// The shards a merge target reads, as streams named shard0, shard1, ...

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_stream.h"

namespace spotwise::fuzz {

struct ShardStreams {
  explicit ShardStreams(const std::vector<std::string>& shards) {
    for (std::size_t i = 0; i < shards.size(); ++i) {
      streams.push_back(std::make_unique<MemoryStream>(std::vector<std::uint8_t>(shards[i].begin(), shards[i].end()),
                                                       "shard" + std::to_string(i)));
      pointers.push_back(streams.back().get());
    }
  }
  std::vector<std::unique_ptr<MemoryStream>> streams;
  std::vector<ByteStream*> pointers;  // what the merges take
};

}  // namespace spotwise::fuzz
