#pragma once

// Reports merged from shards. Each report lists some of the images; the
// merge writes, byte for byte, the report that one run over all their images
// would have written: every image's section once, in path order, and the
// colour-by-image table rebuilt from the sections.
//
// It streams: the reports are read three times (checked and indexed, then
// the sections copied, then each image's colours read back for the table),
// and what it holds is the index (a path and a few offsets per image) and a
// read buffer per image of the table, never the histograms.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

class ReportMerge {
 public:
  using Sink = std::function<void(std::string_view)>;

  // The reports to merge, in any order; each stream's Path() names it in
  // messages. They must stay open until Write returns.
  explicit ReportMerge(std::vector<ByteStream*> reports, ReportMergeTuning tuning = {});

  // Reads every report and checks that it reads back unambiguously and that
  // an image listed in several has the same section in each. On a fault,
  // the reason, naming the report and the line ("a.txt:57: ...").
  std::optional<std::string> Check();
  // Writes the merged report to the sink; call after a Check that passed.
  // Returns the reason when a report changed since, or cannot be read.
  std::optional<std::string> Write(const Sink& sink);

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
  };

  // Checks one report and appends its sections (in its order) to sections.
  std::optional<std::string> Index(std::size_t report, std::vector<Section>& sections) const;
  std::optional<std::string> SameBytes(const Section& a, const Section& b);
  std::optional<std::string> WriteTable(const Sink& sink, std::string& out);
  // The table's rows for the colours in [low, high), appended to text;
  // with a sink, handed on whenever the text grows large.
  std::optional<std::string> WriteRows(std::uint32_t low, std::uint64_t high, std::size_t buffer, std::string& text,
                                       const Sink* sink) const;

  std::vector<ByteStream*> reports_;
  ReportMergeTuning tuning_;
  // One per report: the table's parts read a report from several threads,
  // each seeking to its own place.
  std::unique_ptr<std::mutex[]> locks_;
  std::vector<Section> sections_;  // after Check: in path order, each path once
};

}  // namespace spotwise
