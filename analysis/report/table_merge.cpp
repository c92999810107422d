/*
 * Joins CSV tables whose rows are sorted by image path, in two passes over the same streams. Both
 * passes parse with ReadRecord over a ByteReader, so the digests Index notes for a run of rows can
 * be computed again by Copy. Check indexes the tables in turn, the first one setting the header
 * and field count, then sorts the blocks by path and drops repeats whose bytes match. Write works
 * from what Check left in header_, fields_, blocks_ and versions_, so it has to come second.
 * Faults travel as optional strings, and both entry points turn an IoError into one.
 */
#include "analysis/report/table_merge.h"

#include <algorithm>
#include <cstring>

#include "analysis/report/class_table.h"
#include "platform/sha256.h"

namespace spotwise {
namespace {

constexpr std::size_t kReadBuffer = std::size_t{64} << 10;
constexpr std::size_t kFlushSize = std::size_t{1} << 20;
// Far beyond any path or header a table holds: a longer one is no table's.
constexpr std::size_t kMaxPathBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxHeaderBytes = std::size_t{64} << 10;

// Reads a stream byte by byte through a buffer, keeping a digest of what
// it read (FNV-1a) and, when asked, a copy.
class ByteReader {
 public:
  ByteReader(ByteStream& stream, std::uint64_t from) : stream_(stream), buffer_(kReadBuffer), position_(from) {
    stream_.Seek(from);
  }
  // The next byte, or -1 at the end.
  int Next() {
    if (at_ == size_) {
      size_ = stream_.Read(buffer_.data(), buffer_.size());
      at_ = 0;
      if (size_ == 0) return -1;
    }
    const unsigned char c = buffer_[at_++];
    ++position_;
    // Only Next feeds the digest, the position and the copy. Peek may refill the buffer but
    // changes none of them, so looking ahead for the end of a table or a doubled quote leaves a
    // row's digest and offsets exact.
    digest_ = (digest_ ^ c) * 0x100000001b3u;
    if (copy_) *copy_ += static_cast<char>(c);
    return c;
  }
  // The next byte without reading it, or -1 at the end.
  int Peek() {
    if (at_ == size_) {
      size_ = stream_.Read(buffer_.data(), buffer_.size());
      at_ = 0;
      if (size_ == 0) return -1;
    }
    return buffer_[at_];
  }
  std::uint64_t Position() const { return position_; }
  std::uint64_t TakeDigest() {
    const std::uint64_t digest = digest_;
    // Starting afresh here makes each digest cover just the bytes read since the last call, which
    // is how one reader yields one digest per row.
    digest_ = kDigestStart;
    return digest;
  }
  void CopyTo(std::string* copy) { copy_ = copy; }

 private:
  static constexpr std::uint64_t kDigestStart = 0xcbf29ce484222325u;
  ByteStream& stream_;
  std::vector<unsigned char> buffer_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  std::uint64_t position_;
  std::uint64_t digest_ = kDigestStart;
  std::string* copy_ = nullptr;
};

// One CSV record as RFC 4180 has it, ended by CR LF: its first field's text
// (unquoted) into image, its fields counted, the line feeds inside quoted
// fields added to lines. Returns the fault, or nothing.
std::optional<std::string> ReadRecord(ByteReader& reader, std::string& image, std::size_t& fields,
                                      std::uint64_t& lines) {
  image.clear();
  fields = 0;
  for (;;) {
    // Only the first field is stored, so the size limit in keep applies to it alone; later fields
    // are parsed and counted but take no memory here.
    std::string* text = fields == 0 ? &image : nullptr;
    auto keep = [&text](int c) -> bool {
      if (!text) return true;
      if (text->size() >= kMaxPathBytes) return false;
      *text += static_cast<char>(c);
      return true;
    };
    int c = reader.Next();
    if (c == '"') {
      for (;;) {
        c = reader.Next();
        if (c < 0) return "cut short inside a quoted field";
        if (c == '"') {
          // A quote followed by another is one literal quote: "a""b" is kept as a"b. A quote
          // followed by anything else closes the field, and the byte after it is judged below,
          // where only a comma or CR LF is accepted.
          if (reader.Peek() != '"') break;
          c = reader.Next();
        }
        if (c == '\n') ++lines;
        if (!keep(c)) return "an image name too long for a table";
      }
      c = reader.Next();
    } else {
      for (; c >= 0 && c != ',' && c != '\r' && c != '\n'; c = reader.Next()) {
        if (c == '"') return "a double quote inside a field that is not quoted";
        if (!keep(c)) return "an image name too long for a table";
      }
    }
    ++fields;
    if (c == ',') continue;
    if (c == '\r') {
      if (reader.Next() != '\n') return "a CR without its LF";
      return std::nullopt;
    }
    if (c == '\n') return "a row ended by LF alone, not CR LF";
    if (c < 0) return "cut short: the last row has no CR LF";
    return "text after a quoted field's closing quote";
  }
}

std::string At(const ByteStream& stream, std::uint64_t line, const std::string& reason) {
  return stream.Path() + ":" + std::to_string(line) + ": " + reason;
}

}  // namespace

bool StartsAsClassTable(ByteStream& stream) {
  std::string start(kClassTableStartSize, '\0');
  stream.Seek(0);
  std::size_t got = 0;
  // A read may give fewer bytes than asked for, so this goes on until the start is full; a stream
  // that ends sooner cannot be a class table.
  while (got < start.size()) {
    const std::size_t n = stream.Read(start.data() + got, start.size() - got);
    if (n == 0) return false;
    got += n;
  }
  return IsClassTableStart(start);
}

TableMerge::TableMerge(std::vector<ByteStream*> tables) : tables_(std::move(tables)) {}

std::string TableMerge::Changed(std::size_t table) const {
  return tables_[table]->Path() + ": changed while being merged";
}

std::optional<std::string> TableMerge::Index(std::size_t table, std::vector<Block>& blocks) {
  ByteStream& stream = *tables_[table];
  ByteReader reader(stream, 0);
  // The header: plain names, no field quoted, as the table writes it.
  std::string header;
  for (;;) {
    const int c = reader.Next();
    // The size test stops the search for CR LF early, so a large file without one is not read into
    // memory whole.
    if (c < 0 || c == '"' || header.size() > kMaxHeaderBytes) return At(stream, 1, "not a class table");
    header += static_cast<char>(c);
    if (header.ends_with("\r\n")) break;
  }
  if (!IsClassTableStart(std::string_view(header).substr(0, std::min(header.size(), kClassTableStartSize))))
    return At(stream, 1, "not a class table");
  // Table 0 has to be indexed first: the others are compared with its header. A header with two
  // commas gives three fields.
  if (table == 0) {
    header_ = header;
    fields_ = static_cast<std::size_t>(std::count(header.begin(), header.end(), ',')) + 1;
  } else if (header != header_) {
    return At(stream, 1, "its columns differ from those of " + tables_[0]->Path() + " (" +
                             header_.substr(0, header_.size() - 2) + ")");
  }
  // Drops the header's digest, so that the first row's covers that row alone, as it will when Copy
  // starts reading at the block's first byte.
  reader.TakeDigest();

  std::uint64_t line = 2;
  std::string image;
  std::size_t fields = 0;
  // blocks also holds the earlier tables' entries; comparing its size with first keeps this
  // table's first row from being joined to, or ordered against, the last image of the table
  // before.
  const std::size_t first = blocks.size();
  // With hashes, each row's bytes are copied and fed to its image's hash.
  std::string row;
  Sha256 rows;
  if (hashRows_) reader.CopyTo(&row);
  auto finishHash = [&] {
    if (hashRows_ && blocks.size() > first) blocks.back().sha256 = rows.FinishHex();
  };
  while (reader.Peek() >= 0) {
    const std::uint64_t begin = reader.Position();
    const std::uint64_t rowLine = line;
    row.clear();
    if (const auto fault = ReadRecord(reader, image, fields, line)) return At(stream, line, *fault);
    ++line;
    if (fields != fields_)
      return At(stream, rowLine,
                "a row of " + std::to_string(fields) + (fields == 1 ? " field" : " fields") + ", not " +
                    std::to_string(fields_));
    if (image.empty()) return At(stream, rowLine, "a row that names no image");
    const std::uint64_t digest = reader.TakeDigest();
    if (blocks.size() > first && blocks.back().path == image) {
      Block& block = blocks.back();
      block.end = reader.Position();
      // Folds the row digests in order, the first row's being taken as it is. Copy must fold in
      // exactly the same way, or every image of several rows would seem changed.
      block.digest = (block.digest ^ digest) * 0x100000001b3u;
      if (hashRows_) rows.Update(row);
      continue;
    }
    // The same path in the row before was handled above, so order here is strict: rows for a, b, a
    // fail at the second a. Each image thus has at most one block per table.
    if (blocks.size() > first && !(blocks.back().path < image))
      return At(stream, rowLine, image + " is out of path order (after " + blocks.back().path + ")");
    // Must come before the push, since it stores the finished hash in the last block, which is
    // still the previous image's.
    finishHash();
    blocks.push_back({table, image, rowLine, begin, reader.Position(), digest, {}});
    if (hashRows_) rows.Update(row);
  }
  finishHash();
  return std::nullopt;
}

std::string TableMerge::Named(const Block& block) const {
  // The origins may be absent, shorter than the tables or null for one of them; the table's own
  // path and line then serve.
  if (block.table < origins_.size() && origins_[block.table]) {
    const auto found = origins_[block.table]->find(block.path);
    if (found != origins_[block.table]->end()) return found->second.shard + ":" + std::to_string(found->second.line);
  }
  return tables_[block.table]->Path() + ":" + std::to_string(block.line);
}

bool TableMerge::SameRows(const Block& a, const Block& b) {
  // Length and digest rule out most differences without reading; equal digests prove nothing, so
  // the bytes are still compared.
  if (a.end - a.begin != b.end - b.begin || a.digest != b.digest) return false;
  std::vector<char> left(kReadBuffer), right(kReadBuffer);
  ByteStream& one = *tables_[a.table];
  ByteStream& other = *tables_[b.table];
  for (std::uint64_t done = 0, size = a.end - a.begin; done < size;) {
    // The last chunk is what remains: 150000 bytes are compared as 65536, 65536 and 18928.
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(kReadBuffer, size - done));
    one.Seek(a.begin + done);
    other.Seek(b.begin + done);
    if (one.Read(left.data(), chunk) != chunk || other.Read(right.data(), chunk) != chunk) return false;
    if (std::memcmp(left.data(), right.data(), chunk) != 0) return false;
    done += chunk;
  }
  return true;
}

std::optional<std::string> TableMerge::Check() {
  try {
    versions_.clear();
    // Taken before any table is read, so a change during Check also shows when Write compares
    // versions.
    for (ByteStream* table : tables_) versions_.push_back(table->Version());
    std::vector<Block> blocks;
    indexed_.assign(hashRows_ ? tables_.size() : 0, {});
    for (std::size_t table = 0; table < tables_.size(); ++table) {
      const std::size_t first = blocks.size();
      if (const auto fault = Index(table, blocks)) return fault;
      if (!hashRows_) continue;
      for (std::size_t i = first; i < blocks.size(); ++i)
        indexed_[table].push_back({blocks[i].path, blocks[i].line, blocks[i].sha256});
    }
    // Each table's blocks are in path order already; the stable sort keeps
    // an image's blocks in the order of the tables.
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.path < b.path; });
    blocks_.clear();
    for (Block& block : blocks) {
      if (!blocks_.empty() && blocks_.back().path == block.path) {
        // The sort leaves the earliest table's block first, so that is the one kept, and each
        // later copy is compared with it.
        const Block& kept = blocks_.back();
        if (!SameRows(kept, block))
          return Named(block) + ": the rows of " + block.path + " differ from those in " + Named(kept);
        continue;
      }
      blocks_.push_back(std::move(block));
    }
  } catch (const IoError& error) {
    return error.path() + ": " + error.reason();
  }
  return std::nullopt;
}

std::optional<std::string> TableMerge::Copy(const Block& block, std::string& out, const Sink& sink) {
  ByteReader reader(*tables_[block.table], block.begin);
  reader.CopyTo(&out);
  std::uint64_t digest = 0;
  bool first = true;
  std::string image;
  std::size_t fields = 0;
  std::uint64_t lines = 0;
  // The same records as the index saw, or the table has changed.
  while (reader.Position() < block.end) {
    // Checking the path on every row stops a changed table from putting another image's rows under
    // this block.
    if (ReadRecord(reader, image, fields, lines) || fields != fields_ || image != block.path)
      return Changed(block.table);
    const std::uint64_t row = reader.TakeDigest();
    digest = first ? row : (digest ^ row) * 0x100000001b3u;
    first = false;
    // Flushing happens between rows, so out can pass the limit by a row. It also hands rows over
    // before the block's digest is known, which is why a failed Write can leave partial output in
    // the sink.
    if (out.size() >= kFlushSize) {
      sink(out);
      out.clear();
    }
  }
  // A last record that now runs past the block's end also leaves the loop, and the position test
  // catches it.
  if (reader.Position() != block.end || digest != block.digest) return Changed(block.table);
  return std::nullopt;
}

std::optional<std::string> TableMerge::Write(const Sink& sink) {
  try {
    std::string out = header_;
    for (const Block& block : blocks_)
      if (const auto fault = Copy(block, out, sink)) return fault;
    // out is carried from block to block, so small images share one call to the sink; this passes
    // on whatever is left, which is just the header when there are no blocks.
    sink(out);
    // Covers every table, including those whose blocks were all dropped as repeats and so were
    // never read again by Copy.
    for (std::size_t table = 0; table < tables_.size(); ++table)
      if (!(tables_[table]->Version() == versions_[table])) return Changed(table);
  } catch (const IoError& error) {
    return error.path() + ": " + error.reason();
  }
  return std::nullopt;
}

}  // namespace spotwise
