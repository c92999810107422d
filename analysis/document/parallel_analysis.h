#pragma once

// Analysing the images of a report on several threads at once, for the
// command-line report (--jobs). Each worker thread has a document of its
// own, which selects and tallies one image at a time exactly as the report
// would; what that document would have shown (its messages and status
// texts) is recorded and handed back with the histogram, so the caller can
// show it and write the report in list order, byte for byte as a run on one
// thread writes it.
//
// Memory stays bounded: a worker drops its decoded image as soon as it is
// tallied, so at most one decoded image per worker exists at a time,
// workers run at most one image each ahead of the caller, and large images
// get fewer workers. The pixel blocks of the workers share one budget
// (pixel_block_budget.h; half of the memory the process may use): an image
// whose block does not fit beside the others' waits for them, and one that
// could never fit is refused as when memory runs out.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/document/image_analysis.h"
#include "analysis/report/report_thresholds.h"
#include "image/image_kinds.h"
#include "platform/pixel_block_budget.h"

namespace spotwise {

class ParallelAnalysis {
 public:
  // The files of the images being analysed at one time (as far as their
  // sizes tell): the number of workers for large images.
  static constexpr std::uintmax_t kImagesInFlightBytes = std::uintmax_t{256} << 20;

  // Starts min(jobs, paths.size(), kImagesInFlightBytes / the largest
  // file) worker threads (at least one); with fewer workers than jobs, the
  // jobs left over share the images' tallies (a window's report of one
  // large image uses every core). Images
  // of more colours than sectionTextMaxColors get no section text.
  // kinds: as CPeltraDoc::SetReadImageKinds.
  // pixelBlockBytes: the budget of the pixel blocks held at one time.
  // valueImages: what becomes of a 16-bit grey image (CPeltraDoc::Analyze).
  ParallelAnalysis(std::vector<std::string> paths, int jobs,
                   std::size_t sectionTextMaxColors = ReportThresholds{}.sectionTextMaxColors,
                   ImageKinds kinds = ImageKinds::kOnly24Bit,
                   std::uint64_t pixelBlockBytes = PixelBlockBudget::DefaultBytes(),
                   ValueImages valueImages = ValueImages::kRefuse, ImageExtraAnalysis extra = {});
  // Stops the workers after their current image and waits for them.
  ~ParallelAnalysis();
  ParallelAnalysis(const ParallelAnalysis&) = delete;
  ParallelAnalysis& operator=(const ParallelAnalysis&) = delete;

  // The analysis of paths[index], once it is ready. Call with index 0, 1,
  // 2 ... in turn. An exception the analysis raised is raised here.
  ImageAnalysis Take(std::size_t index);

 private:
  struct Slot {
    bool ready = false;
    ImageAnalysis analysis;
    std::exception_ptr error;
  };
  void Work();

  const std::vector<std::string> paths_;
  const std::size_t sectionTextMaxColors_;
  const ImageKinds kinds_;
  const ValueImages valueImages_;
  const ImageExtraAnalysis extra_;
  std::size_t window_;  // how far ahead of the caller workers may start images
  int threadsPerImage_;  // threads that share the tally of one image
  std::shared_ptr<PixelBlockBudget> budget_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::size_t next_ = 0;   // the next image a worker starts
  std::size_t taken_ = 0;  // images the caller has taken
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace spotwise
