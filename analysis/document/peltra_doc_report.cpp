// The batch colour report: every listed image, analysed in list order,
// written to one file that replaces the target only once complete.

#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/atomic_file.h"
#include "analysis/report/color_report.h"
#include "analysis/counting/color_tally.h"
#include "analysis/document/parallel_analysis.h"
#include "analysis/document/peltra_doc.h"
#include "platform/dib_section.h"
#include "platform/file_system.h"
#include "platform/run_cancel.h"
#include "platform/sha256.h"

namespace spotwise {
namespace {

// Raised when the report's file cannot be created: the run ends before
// its first image.
struct FileNotCreated {};

// The message's own text may find no memory either: then this one, made
// when the program started.
const std::string kNoMemory = "Cannot write the report:\nnot enough memory";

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
  // Between images and pieces of text; inside an image the file read and
  // the tally check the request themselves, and throw the same.
  auto checkCancel = [] { ThrowIfRunCancelled(); };
  auto reported = [progress](std::size_t index) {
    if (progress) progress->ImageReported(index);
  };
  // Running out of memory anywhere in the run ends it: an image that could
  // not be analysed would be missing from the report or, worse, counted as
  // refused. The image being analysed names the failure.
  std::vector<std::string> paths;
  const std::string* analysing = nullptr;
  bool noMemory = false;
  std::string failure;
  bool cancelled = false;
  {
    std::optional<AtomicFile> file;
    try {
      file.emplace(outputPath);
      // A file that cannot be created (no such folder, no permission) is
      // told now, not after every image has been analysed and every message
      // answered.
      if (!file->ok()) throw FileNotCreated{};
      // Image after image of the same size: each load reuses the last block.
      const PixelBlockReuse reuse;
      // With a manifest, each section's bytes are hashed on their way out.
      Sha256 sectionHash;
      bool hashing = false;
      ColorReport report(
          [&file, &checkCancel, &sectionHash, &hashing](std::string_view text) {
            checkCancel();
            if (hashing) sectionHash.Update(text);
            file->Write(text);
          },
          jobs, thresholds);
      // A copy of the list: a message shown during the run must not be able
      // to change the list under the loop.
      paths.assign(m_imageFiles.begin(), m_imageFiles.end());
      // The images an earlier run analysed as they are now: their sections
      // come from its report, and only the others are analysed.
      std::vector<bool> unchanged(paths.size(), false);
      if (!manifest) earlier = nullptr;  // what is unchanged is told by the files' looks
      if (manifest) {
        // Each file is looked at before any is read: a file changed after
        // this shows a newer time than the manifest's, never an older one.
        manifest->entries.clear();
        manifest->entries.resize(paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
          const os::FileStatus status = os::StatusOf(paths[i]);
          ManifestEntry& entry = manifest->entries[i];
          entry.path = paths[i];
          entry.looked = status.exists;
          entry.size = status.size;
          entry.modifiedNanoseconds = status.modifiedNanoseconds;
          unchanged[i] = earlier && earlier->Unchanged(paths[i], status);
        }
      }
      std::vector<std::string> analysed;  // the paths to read, in order
      std::vector<std::size_t> analysedAt(paths.size(), 0);
      for (std::size_t i = 0; i < paths.size(); ++i) {
        if (unchanged[i]) continue;
        analysedAt[i] = analysed.size();
        analysed.push_back(paths[i]);
      }
      // Around each image's section: the hash covers exactly its bytes.
      auto beginSection = [&] {
        if (!manifest) return;
        report.Flush();
        hashing = true;
      };
      auto endSection = [&](std::size_t i) {
        if (!manifest) return;
        report.Flush();
        hashing = false;
        manifest->entries[i].sectionSha256 = sectionHash.FinishHex();
      };
      std::optional<ParallelAnalysis> analysis;
      if (jobs > 1 && analysed.size() > 1) {
        try {
          analysis.emplace(analysed, jobs, thresholds.sectionTextMaxColors, LoadKinds());
        } catch (const std::system_error&) {
          // Not a single thread to be had: the images are analysed here.
        }
      }
      // One image on every thread, here: without parallel analysis, and for
      // an unchanged image whose earlier section turns out unsound.
      auto analyseHere = [&](std::size_t i) {
        ColorHistogram histogram = AnalyzeImage(paths[i], jobs);
        analysing = nullptr;
        if (manifest && m_refused) {
          manifest->entries[i].refused = true;
          manifest->entries[i].reason = m_refusalReason;
        }
        beginSection();
        report.AddImage(paths[i], std::move(histogram));
        endSection(i);
        reported(i);
      };
      for (std::size_t i = 0; i < paths.size(); ++i) {
        checkCancel();
        analysing = &paths[i];
        if (unchanged[i]) {
          std::optional<ColorHistogram> taken = earlier->Take(paths[i]);
          if (!taken) {
            analyseHere(i);
            continue;
          }
          analysing = nullptr;
          beginSection();
          report.AddImage(paths[i], std::move(*taken));
          endSection(i);
          reported(i);
          continue;
        }
        if (!analysis) {
          analyseHere(i);
          continue;
        }
        ImageAnalysis done = analysis->Take(analysedAt[i]);
        analysing = nullptr;
        for (const ImageAnalysis::Notice& notice : done.notices) {
          if (notice.isRefusalReason) {
            if (manifest) {
              manifest->entries[i].refused = true;
              manifest->entries[i].reason = notice.text;
            }
            m_services.ShowRefusalReason(notice.text, notice.readBy);
          } else if (notice.isMessage) {
            m_services.ShowMessage(notice.text);
          } else {
            m_services.SetStatusText(notice.text);
          }
        }
        beginSection();
        if (done.sectionLines) {
          report.AddImage(paths[i], std::move(done.histogram), *done.sectionLines);
        } else {
          report.AddImage(paths[i], std::move(done.histogram));
        }
        endSection(i);
        reported(i);
      }
      report.Finish();
      checkCancel();
    } catch (const std::bad_alloc&) {
      // Everything the run held is freed by now but the list; the temporary
      // file goes with `file` below, and an old report stays as it was.
      noMemory = true;
    } catch (const RunCancelled&) {
      cancelled = true;
    } catch (const FileNotCreated&) {
      // Commit below tells why.
    }
    // The counter table of the tally is large; the next report makes it anew.
    ReleaseTallyTable();
    if (file && !noMemory && !cancelled && !file->Commit()) failure = file->Error();
  }
  if (cancelled) return false;
  if (noMemory || !failure.empty()) {
    try {
      if (noMemory) failure = analysing ? "not enough memory to analyse " + *analysing : "not enough memory";
      m_services.ShowMessage("Cannot write the report " + outputPath + ":\n" + failure);
    } catch (const std::bad_alloc&) {
      m_services.ShowMessage(kNoMemory);
    }
    return false;
  }
  m_services.OpenWithDefaultProgram(outputPath);
  return true;
}

}  // namespace spotwise
