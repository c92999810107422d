#pragma once

// Reports merged from shards. Each report lists some of the images; the
// merge writes, byte for byte, the report that one run over all their images
// would have written: every image's section once, in path order, and the
// colour-by-image table rebuilt from the sections.
//
// It streams: the reports are read four times (checked and indexed, with
// each table checked against its report's sections read again; then the
// sections copied; then each image's colours read back for the table), and
// what it holds is the index (a path, a few offsets and two digests per
// image) and a read buffer per image of the table, never the histograms.
//
// A report must be read as one version even when it is rewritten during
// the merge: what the later readings see is checked against what the first
// one saw (a digest of each section's bytes, and of its colours and counts),
// and the file's size and times against those it had at the start. A
// change found is a fault ("changed while being merged"), never a report
// that contradicts itself.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/report/shard_images.h"
#include "analysis/report/shard_merge_engine.h"
#include "platform/byte_stream.h"

namespace spotwise {

// Where the table is cut into parts for several threads. Tests lower the
// defaults so that small reports take the threaded path.
struct ReportMergeTuning {
  std::size_t checkpointBytes = std::size_t{16} << 10;    // a section's colour noted this often
  std::size_t threadedFromBytes = std::size_t{32} << 20;  // sections' bytes from which threads help
  std::size_t maxThreadedColumns = 512;                   // wider tables are made on one thread
  std::size_t threads = 8;                                // at most; never more than processors
  std::size_t partBytes = 0;                              // sections' bytes per part; 0: by the width
};

class ReportMerge final : public ShardMerge {
 public:
  // The reports to merge, in any order; each stream's Path() names it in
  // messages. They must stay open until Write returns.
  explicit ReportMerge(std::vector<ByteStream*> reports, ReportMergeTuning tuning = {});

  // Reads every report and checks that it reads back unambiguously, that
  // its table agrees with its sections (the same colours, the same counts)
  // and that an image listed in several has the same section in each. On
  // a fault, the reason, naming the report and the line ("a.txt:57: ...").
  // Raises std::bad_alloc when memory runs out.
  std::optional<std::string> Check() override;
  // Writes the merged report to the sink; call after a Check that passed.
  // Returns the reason when a report changed since, or cannot be read:
  // then what the sink was given must be thrown away. Raises std::bad_alloc
  // when memory runs out.
  std::optional<std::string> Write(const Sink& sink) override;

  // Makes Check take each section's SHA-256 too: of its path line and its
  // colour lines with their line ends, as a manifest keeps it.
  void HashImages() override { hashSections_ = true; }
  // line: the number of its path line; sha256 empty unless hashed.
  using IndexedSection = ShardImage;
  // After a Check that passed: a report's sections, in its order.
  const std::vector<IndexedSection>& ImagesOf(std::size_t report) const override { return indexed_[report]; }
  // After a Check that passed: the images the merge writes, in its order,
  // each taken from the first report (in the order given) that lists it,
  // with the line of its path line there.
  std::size_t MergedImages() const override { return sections_.size(); }
  MergedImage Merged(std::size_t i) const override {
    return {sections_[i].path, sections_[i].report, sections_[i].line};
  }
  // Where the images of some reports came from (one per report, null for
  // a report of the user's): sections that differ are named there.
  void TellOrigins(std::vector<const ImageOrigins*> origins) override { origins_ = std::move(origins); }

  // How many bytes of read buffer the table may take in all; each image's
  // column gets its share, within fixed bounds.
  static constexpr std::size_t kTableBufferBytes = std::size_t{64} << 20;

 private:
  // A colour line of a section and where it begins, noted every few KB, so
  // a part of the table can start reading a section near its colours.
  struct Checkpoint {
    std::uint32_t color;
    std::uint64_t offset;
  };
  struct Section {
    std::size_t report;          // index into reports_
    std::string path;
    std::uint64_t line;          // the number of its path line
    std::uint64_t colorsBegin;   // its colour lines' bytes
    std::uint64_t colorsEnd;
    std::vector<Checkpoint> checkpoints;  // ascending; none for a small section
    // As the first reading saw them: a digest of the colour lines' bytes,
    // and the sum of each colour line's mark (ColorMark), which parts of
    // the table read in any order add up to.
    std::uint64_t bytesDigest = 0;
    std::uint64_t colorMarks = 0;
    std::string sha256;  // when hashing
  };
  class TableRows;

  // Checks one report and appends its sections (in its order) to sections;
  // its table is checked with read buffers of tableBuffer bytes a column.
  std::optional<std::string> Index(std::size_t report, std::vector<Section>& sections, std::size_t tableBuffer) const;
  std::optional<std::string> SameBytes(const Section& a, const Section& b);
  // Whether the sections' bytes still are those their digests were made of.
  bool SameAsIndexed(const std::vector<Section>& sections);
  std::optional<std::string> WriteTable(const Sink& sink, std::string& out);
  // The table's rows for the colours in [low, high), appended to text;
  // with a sink, handed on whenever the text grows large. Adds each
  // column's marks to marks.
  std::optional<std::string> WriteRows(std::uint32_t low, std::uint64_t high, std::size_t buffer, std::string& text,
                                       const Sink* sink, std::vector<std::uint64_t>& marks) const;
  // A colour line's mark: a digest of the colour and the count, keyed anew
  // for every merge so that no report can be made to collide.
  std::uint64_t ColorMark(std::uint32_t color, std::uint32_t count) const;
  // The fault of the first report whose size or times differ from those
  // it had when Check began, or nothing.
  std::optional<std::string> ChangedReport() const;
  std::string Changed(std::size_t report) const;
  // "FILE (line N)" of a section, in the user's shard it came from.
  std::string Named(const Section& section) const;

  std::vector<ByteStream*> reports_;
  ReportMergeTuning tuning_;
  // One per report: the table's parts read a report from several threads,
  // each seeking to its own place.
  std::unique_ptr<std::mutex[]> locks_;
  std::vector<Section> sections_;  // after Check: in path order, each path once
  std::uint64_t markKey_;
  std::vector<os::FileVersion> versions_;  // each report's, when Check began
  bool hashSections_ = false;
  std::vector<std::vector<IndexedSection>> indexed_;  // per report, when hashing
  std::vector<const ImageOrigins*> origins_;           // per report, or none
};

}  // namespace spotwise
