#include "analysis/document/parallel_analysis.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "analysis/report/color_report.h"
#include "analysis/counting/color_tally.h"
#include "analysis/document/peltra_doc.h"
#include "platform/desktop_services.h"
#include "platform/dib_section.h"

namespace spotwise {
namespace {

// Records what a worker's document would show, for the caller to show in
// list order.
class RecordingServices final : public DesktopServices {
 public:
  void ShowMessage(const std::string& text) override { notices.push_back({true, text}); }
  void SetStatusText(const std::string& text) override { notices.push_back({false, text}); }
  bool OpenWithDefaultProgram(const std::string&) override { return false; }  // never asked
  void ShowRefusalReason(const std::string& reason, ReadingSwitch readBy) override {
    notices.push_back({false, reason, true, readBy});
  }

  std::vector<ImageAnalysis::Notice> notices;
};

}  // namespace

ParallelAnalysis::ParallelAnalysis(std::vector<std::string> paths, int jobs, std::size_t sectionTextMaxColors,
                                   ImageKinds kinds, std::uint64_t pixelBlockBytes, ValueImages valueImages,
                                   ImageExtraAnalysis extra)
    : paths_(std::move(paths)),
      sectionTextMaxColors_(sectionTextMaxColors),
      kinds_(kinds),
      valueImages_(valueImages),
      extra_(std::move(extra)),
      budget_(std::make_shared<PixelBlockBudget>(pixelBlockBytes)),
      slots_(paths_.size()) {
  // Each worker holds an image, its tally's table and its section text:
  // about three times the file of a 24-bit image. Large images get fewer
  // workers, each tallying on more threads, so memory stays near
  // kImagesInFlightBytes however many jobs there are.
  std::uintmax_t largest = 1;
  for (const std::string& path : paths_) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) largest = std::max(largest, size);
  }
  const std::size_t workers = std::clamp<std::size_t>(
      std::min<std::uintmax_t>(static_cast<std::uintmax_t>(std::max(jobs, 1)), kImagesInFlightBytes / largest), 1,
      std::max<std::size_t>(paths_.size(), 1));
  // Finished images wait here until the caller takes them. Their histograms
  // are kept for the report's table anyway; their section texts are not,
  // so workers start no more than one image each beyond the one the caller
  // waits for.
  window_ = workers + 1;
  // Jobs left over when there are fewer images than jobs help tally them.
  threadsPerImage_ = std::max(1, jobs / static_cast<int>(workers));
  try {
    workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  } catch (...) {
    // No thread or no memory for one more: the started ones do the work.
    if (workers_.empty()) throw;  // not even one thread: nothing can run
  }
}

ParallelAnalysis::~ParallelAnalysis() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ParallelAnalysis::Work() {
  struct TableRelease {
    ~TableRelease() { ReleaseTallyTable(); }
  } const releaseTable;  // the counter table dies with the thread
  const PixelBlockBudget::Scope budget(budget_);
  const PixelBlockReuse reuse;  // each image loads into the last one's block
  RecordingServices services;
  CPeltraDoc doc(services);
  doc.SetReadImageKinds(kinds_);
  // Each image is dropped once counted: its pixels may be a view of its file.
  doc.SetAnalyzeFromFileViews(true);
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock lock(mutex_);
      const auto ready = [this] { return stopping_ || next_ >= paths_.size() || next_ < taken_ + window_; };
      // A block kept for reuse while this worker waits for its turn must
      // not keep another worker, the one the caller waits for perhaps,
      // from the budget: it is freed when someone waits for budget.
      while (!changed_.wait_for(lock, std::chrono::milliseconds(20), ready)) {
        if (budget_->HasWaiters()) PixelBlockReuse::FreeSpare();
      }
      if (stopping_ || next_ >= paths_.size()) return;
      index = next_++;
    }
    Slot done;
    services.notices.clear();
    try {
      done.analysis = doc.Analyze(paths_[index], threadsPerImage_, valueImages_);
      if (extra_) extra_(doc, done.analysis, threadsPerImage_);
      // Keep no decoded image while waiting for the next one.
      doc.m_image.Release();
      if (done.analysis.histogram.size() <= sectionTextMaxColors_) {
        done.analysis.sectionLines = ColorReport::SectionLines(done.analysis.histogram);
      }
    } catch (...) {
      // Raised by Take for the caller (running out of memory, above all).
      done.error = std::current_exception();
      doc.m_image.Release();
    }
    done.analysis.notices = std::move(services.notices);
    done.ready = true;
    {
      std::lock_guard lock(mutex_);
      slots_[index] = std::move(done);
    }
    changed_.notify_all();
  }
}

ImageAnalysis ParallelAnalysis::Take(std::size_t index) {
  Slot slot;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this, index] { return slots_[index].ready; });
    slot = std::move(slots_[index]);
    slots_[index] = Slot{};
    taken_ = std::max(taken_, index + 1);
  }
  changed_.notify_all();  // a worker may start the next image now
  if (slot.error) std::rethrow_exception(slot.error);
  return std::move(slot.analysis);
}

}  // namespace spotwise
