#pragma once

// What a batch run over the image list writes (the report, the class
// table): it hears each image's analysis in list order, and writes its
// text to the run's file through the sink it was made with.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/document/parallel_analysis.h"

namespace spotwise {

class BatchWriter {
 public:
  using Sink = std::function<void(std::string_view)>;
  virtual ~BatchWriter() = default;
  // The run's images, before the first is read.
  virtual void Begin(const std::vector<std::string>& paths) { (void)paths; }
  // Whether the writer has what it writes of image (its place in the run)
  // without its being analysed: then the run asks AddUnanalysed for it, in
  // its turn, and analyses it only when that says no after all.
  virtual bool WritesWithoutAnalysis(std::size_t image) const {
    (void)image;
    return false;
  }
  virtual bool AddUnanalysed(const std::string& path) {
    (void)path;
    return false;
  }
  virtual void AddImage(const std::string& path, ImageAnalysis analysis) = 0;
  // After the last image.
  virtual void Finish() = 0;
};

// Makes the writer once the run's file is open.
using BatchWriterMaker = std::function<std::unique_ptr<BatchWriter>(BatchWriter::Sink sink)>;

}  // namespace spotwise
