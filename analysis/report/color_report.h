#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "analysis/counting/color_histogram.h"
#include "analysis/report/image_file_set.h"
#include "analysis/report/report_thresholds.h"

namespace spotwise {

// The text of the batch colour report, built one image at a time: the title
// lines, one section per image with its colours and counts, and at the end
// the colour-by-image table. Plain 8-bit text, CR LF after every line, fields
// separated by tabs; paths are written byte for byte.
//
// The text goes to the sink in large pieces as it grows, so a report over
// many images never has to be held whole in memory; only the histograms for
// the table are kept.
class ColorReport {
 public:
  using Sink = std::function<void(std::string_view)>;

  // Writes the title lines. threads > 1 lets that many threads format the
  // table's rows (the text is the same for any number).
  explicit ColorReport(Sink sink, int threads = 1, const ReportThresholds& thresholds = {});
  ColorReport(const ColorReport&) = delete;
  ColorReport& operator=(const ColorReport&) = delete;

  // Writes the section of one image and keeps its histogram for the table
  // (an image without pixels gets no column). Images are added in list
  // order; the table's columns follow the list order in any case.
  void AddImage(const std::string& path, ColorHistogram histogram);
  // The same with the section's colour lines already made by SectionLines,
  // for callers that prepare sections on other threads.
  void AddImage(const std::string& path, ColorHistogram histogram, std::string_view sectionLines);
  // The colour lines of an image's section, exactly as AddImage writes them.
  static std::string SectionLines(const ColorHistogram& histogram);
  // Writes the table and hands the rest of the text to the sink. Call once,
  // after the last image.
  void Finish();
  // Hands the text made so far to the sink now, for a caller that needs to
  // know where each section's bytes begin and end.
  void Flush();

 private:
  void Line(std::string_view text);
  // Room for size more bytes at the end of the pending text; the caller
  // writes there and then calls Wrote with the end of what it wrote. A
  // report has millions of short lines: writing them through a pointer
  // costs a fraction of appending each piece to a string.
  char* Room(std::size_t size);
  void Wrote(const char* end) { used_ = static_cast<std::size_t>(end - pending_.get()); }
  void FlushIfLarge();
  // The text of one part when threads threads make parts.
  std::size_t PartText(std::size_t threads) const;
  // One line per entry, made by writeLine (at most most bytes each); on
  // several threads when the list is long.
  template <typename WriteLine>
  void WriteLines(const std::vector<ColorHistogram::Entry>& entries, std::size_t most, WriteLine writeLine);

  Sink sink_;
  int threads_;
  std::size_t tablePartText_;
  std::size_t linesPerThread_;
  // The pending text: the first used_ of capacity_ bytes. Left
  // uninitialised; every byte is written before it is handed on.
  std::unique_ptr<char[]> pending_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::map<std::string, ColorHistogram, PathBytesLess> columns_;
};

}  // namespace spotwise
