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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_stream.h"

namespace spotwise {

class ReportMerge {
 public:
  using Sink = std::function<void(std::string_view)>;

  // The reports to merge, in any order; each stream's Path() names it in
  // messages. They must stay open until Write returns.
  explicit ReportMerge(std::vector<ByteStream*> reports);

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
  struct Section {
    std::size_t report;          // index into reports_
    std::string path;
    std::uint64_t line;          // the number of its path line
    std::uint64_t colorsBegin;   // its colour lines' bytes
    std::uint64_t colorsEnd;
  };

  // Checks one report and appends its sections (in its order) to sections.
  std::optional<std::string> Index(std::size_t report, std::vector<Section>& sections) const;
  std::optional<std::string> SameBytes(const Section& a, const Section& b);
  std::optional<std::string> WriteTable(const Sink& sink, std::string& out);

  std::vector<ByteStream*> reports_;
  std::vector<Section> sections_;  // after Check: in path order, each path once
};

}  // namespace spotwise
