// The batch colour report: every listed image analysed (the batch run of
// peltra_doc_batch.cpp), its section and the colour-by-image table written.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/document/batch_writer.h"
#include "analysis/document/peltra_doc.h"
#include "analysis/report/color_report.h"
#include "analysis/report/manifest_recorder.h"
#include "platform/file_system.h"

namespace spotwise {
namespace {

// The report's text, image by image; with a manifest, each image's entry
// and the SHA-256 of exactly its section's bytes on their way out, and the
// sections of images unchanged since an earlier run taken from its report.
class ReportWriter final : public BatchWriter {
 public:
  ReportWriter(Sink sink, int jobs, const ReportThresholds& thresholds, ReportManifest* manifest,
               ReusedSections* earlier)
      : report_(
            [this, sink = std::move(sink)](std::string_view text) {
              if (recorder_) recorder_->Written(text);
              sink(text);
            },
            jobs, thresholds),
        jobs_(jobs),
        // What is unchanged is told by the files' looks, which the manifest
        // takes.
        earlier_(manifest ? earlier : nullptr) {
    if (manifest) recorder_.emplace(*manifest);
  }

  void Begin(const std::vector<std::string>& paths) override {
    if (!recorder_) return;
    const std::vector<os::FileStatus> looked = recorder_->Begin(paths);
    std::vector<std::string> unchanged;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      unchanged_.push_back(earlier_ && earlier_->Unchanged(paths[i], looked[i]));
      if (unchanged_.back()) unchanged.push_back(paths[i]);
    }
    // Their sections are read, checked and parsed on threads of their own,
    // as the other images are analysed: on this thread alone a rerun over
    // colour-rich images was slower than reading them all again.
    if (earlier_) earlier_->TakeAhead(std::move(unchanged), jobs_);
  }

  bool WritesWithoutAnalysis(std::size_t image) const override {
    return image < unchanged_.size() && unchanged_[image];
  }

  bool AddUnanalysed(const std::string& path) override {
    std::optional<ReusedSections::Section> taken = earlier_->Take(path);
    if (!taken) return false;  // its earlier section is unsound: analysed after all
    // The bytes are those just checked against their hash: written as they
    // are, and not hashed again on their way out.
    report_.Flush();
    report_.AddImage(path, std::move(taken->histogram), taken->colorLines);
    report_.Flush();
    recorder_->ImageWrittenAs(images_++, std::move(taken->sha256));
    return true;
  }

  void AddImage(const std::string& path, ImageAnalysis analysis) override {
    const std::size_t image = images_++;
    if (recorder_ && analysis.refused) recorder_->Refused(image, analysis.refusalReason);
    // Around the image's section: the hash covers exactly its bytes.
    if (recorder_) {
      report_.Flush();
      recorder_->ImageBegins();
    }
    if (analysis.sectionLines) {
      report_.AddImage(path, std::move(analysis.histogram), *analysis.sectionLines);
    } else {
      report_.AddImage(path, std::move(analysis.histogram));
    }
    if (recorder_) {
      report_.Flush();
      recorder_->ImageEnds(image);
    }
  }

  void Finish() override { report_.Finish(); }

 private:
  std::optional<ManifestRecorder> recorder_;
  ColorReport report_;
  int jobs_;
  ReusedSections* earlier_;
  std::vector<bool> unchanged_;  // per image, with an earlier run
  std::size_t images_ = 0;
};

}  // namespace

ColorHistogram CPeltraDoc::AnalyzeImage(const std::string& path, int threads) {
  return Analyze(path, threads, ValueImages::kRefuse).histogram;
}

ImageAnalysis CPeltraDoc::Analyze(const std::string& path, int threads, ValueImages valueImages) {
  // The image's threads decode it as they tally it, and a large image may
  // be a view of its file; other loads keep the defaults.
  struct LoadsAsBefore {
    CDibImage& image;
    ~LoadsAsBefore() {
      image.SetDecodeThreads(0);
      image.SetPixelSource(PixelSource::kRead);
    }
  } const loadsAsBefore{m_image};
  m_image.SetDecodeThreads(threads);
  if (m_analyzeFromFileViews) m_image.SetPixelSource(PixelSource::kFileViewWhenLarge);
  Select(path, nullptr, OnNoMemory::kThrow);
  ImageAnalysis analysis;
  // 16-bit values are counted by value or not at all, never turned into
  // colours here.
  if (!m_refused && m_image.HoldsSampleValues()) {
    if (valueImages == ValueImages::kCount) {
      m_services.SetStatusText("Spotwise: analyzing " + m_currentPath + " ...");
      analysis.values = TallySampleValues(m_image.SampleValues());
      return analysis;
    }
    RefuseCurrentImage(path, valueImages == ValueImages::kRefuse ? kSixteenBitReason : kSixteenBitLegendReason,
                       ReadingSwitch::kNone, OnNoMemory::kThrow);
    ++m_selections;
  }
  BuildHistogram(analysis.histogram, m_services, threads);
  // Counted from a view of the file: a file cut short or rewritten while it
  // was counted gave counts of no one state of it.
  if (!m_refused && m_image.FileChangedUnderPixels()) {
    RefuseCurrentImage(path, kChangedReason, ReadingSwitch::kNone, OnNoMemory::kThrow);
    ++m_selections;
    analysis.histogram = ColorHistogram{};
    AddPixelsTo(analysis.histogram, threads);
  }
  analysis.refused = m_refused;
  if (m_refused) analysis.refusalReason = m_refusalReason;
  return analysis;
}

bool CPeltraDoc::WriteReport(std::string outputPath, int jobs, const ReportThresholds& thresholds,
                             ReportProgress* progress, ReportManifest* manifest, ReusedSections* earlier) {
  // The maker holds one reference, which std::function keeps without
  // allocating: memory that runs out before the run must not escape it.
  const struct {
    int jobs;
    const ReportThresholds& thresholds;
    ReportManifest* manifest;
    ReusedSections* earlier;
  } writer{jobs, thresholds, manifest, earlier};
  const bool written = WriteBatch(outputPath, "report", jobs, thresholds.sectionTextMaxColors, ValueImages::kRefuse,
                                  progress, [&writer](BatchWriter::Sink sink) {
                                    return std::make_unique<ReportWriter>(std::move(sink), writer.jobs,
                                                                          writer.thresholds, writer.manifest,
                                                                          writer.earlier);
                                  });
  if (written) m_services.OpenWithDefaultProgram(outputPath);
  return written;
}

}  // namespace spotwise
