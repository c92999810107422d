#pragma once

#include <cstddef>

namespace spotwise {

// Hears how far a report run has come (the window's progress dialog). Called
// on the thread that writes the report.
class ReportProgress {
 public:
  virtual ~ReportProgress() = default;
  // The share of the index-th listed image is in the report: analysed, its
  // messages and status text given, its section written. Images are reported
  // in list order, each once.
  virtual void ImageReported(std::size_t index) = 0;
};

}  // namespace spotwise
