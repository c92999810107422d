#pragma once

// Class tables merged from shards, each written by the class table's run
// over a share of the images: the merge writes, byte for byte, the table
// that one run over all their images would have written. Each image's rows
// are taken as they are, images in path order; an image in several tables
// is written once, and its rows must be the same bytes in each.
//
// It streams: the tables are read twice (checked and indexed; then each
// image's rows copied and checked again), and what it holds is the index,
// a path, two offsets and a digest per image, never the rows. A table
// rewritten during the merge is found by its size, its times or the
// digests ("changed while being merged"), never half copied.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/report/shard_images.h"
#include "analysis/report/shard_merge_engine.h"
#include "platform/byte_stream.h"

namespace spotwise {

// Whether the stream begins as a class table does (its header row); the
// stream's position is left anywhere. Raises IoError as the stream does.
bool StartsAsClassTable(ByteStream& stream);

class TableMerge final : public ShardMerge {
 public:
  // The tables to merge, in any order; each stream's Path() names it in
  // messages. They must stay open until Write returns.
  explicit TableMerge(std::vector<ByteStream*> tables);

  // Reads every table and checks that it reads back as a class table: the
  // header of the first table, then CSV records (RFC 4180) of as many
  // fields, each ended by CR LF, the images in path order; and that an
  // image in several tables has the same rows in each. On a fault, the
  // reason naming the table and the line ("a.csv:12: ..."). Raises
  // std::bad_alloc when memory runs out.
  std::optional<std::string> Check() override;
  // Writes the merged table to the sink; call after a Check that passed.
  // Returns the reason when a table changed since, or cannot be read: then
  // what the sink was given must be thrown away.
  std::optional<std::string> Write(const Sink& sink) override;

  // Makes Check take the SHA-256 of each image's rows in each table, as a
  // table's manifest keeps it.
  void HashImages() override { hashRows_ = true; }
  // After a Check that passed, when hashing: a table's images (those with
  // rows), in its order, each with the line of its first row.
  const std::vector<ShardImage>& ImagesOf(std::size_t table) const override { return indexed_[table]; }
  // After a Check that passed: the images the merge writes, in its order,
  // each from the first table (in the order given) that has it, with the
  // line of its first row there.
  std::size_t MergedImages() const override { return blocks_.size(); }
  MergedImage Merged(std::size_t i) const override { return {blocks_[i].path, blocks_[i].table, blocks_[i].line}; }
  // Where the images of some tables came from (one per table, null for a
  // table of the user's): rows that differ are named there.
  void TellOrigins(std::vector<const ImageOrigins*> origins) override { origins_ = std::move(origins); }

 private:
  // One image's rows in one table.
  struct Block {
    std::size_t table;
    std::string path;
    std::uint64_t line;   // of its first row
    std::uint64_t begin;  // its rows' bytes
    std::uint64_t end;
    std::uint64_t digest;
    std::string sha256;  // when hashing
  };

  std::optional<std::string> Index(std::size_t table, std::vector<Block>& blocks);
  std::optional<std::string> Copy(const Block& block, std::string& out, const Sink& sink);
  bool SameRows(const Block& a, const Block& b);
  std::string Changed(std::size_t table) const;
  // "FILE:LINE" of a block, in the user's table it came from.
  std::string Named(const Block& block) const;

  std::vector<ByteStream*> tables_;
  std::vector<os::FileVersion> versions_;  // each table's, when Check began
  std::string header_;                     // the first table's, with its CR LF
  std::size_t fields_ = 0;                 // in the header, so in every row
  std::vector<Block> blocks_;              // after Check: in path order, each path once
  bool hashRows_ = false;
  std::vector<std::vector<ShardImage>> indexed_;  // per table, when hashing
  std::vector<const ImageOrigins*> origins_;      // per table, or none
};

}  // namespace spotwise
