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
#include "platform/run_cancel.h"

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
  Select(path, nullptr, OnNoMemory::kThrow);
  ColorHistogram histogram;
  BuildHistogram(histogram, m_services, threads);
  return histogram;
}

bool CPeltraDoc::WriteReport(std::string outputPath, int jobs, const ReportThresholds& thresholds,
                             ReportProgress* progress) {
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
      ColorReport report(
          [&file, &checkCancel](std::string_view text) {
            checkCancel();
            file->Write(text);
          },
          jobs, thresholds);
      // A copy of the list: a message shown during the run must not be able
      // to change the list under the loop.
      paths.assign(m_imageFiles.begin(), m_imageFiles.end());
      std::optional<ParallelAnalysis> analysis;
      if (jobs > 1 && paths.size() > 1) {
        try {
          analysis.emplace(paths, jobs, thresholds.sectionTextMaxColors, m_readEveryBmpKind);
        } catch (const std::system_error&) {
          // Not a single thread to be had: the images are analysed here.
        }
      }
      for (std::size_t i = 0; i < paths.size(); ++i) {
        checkCancel();
        analysing = &paths[i];
        if (!analysis) {
          // One image (or one job): every thread on each image in turn.
          ColorHistogram histogram = AnalyzeImage(paths[i], jobs);
          analysing = nullptr;
          report.AddImage(paths[i], std::move(histogram));
          reported(i);
          continue;
        }
        ImageAnalysis done = analysis->Take(i);
        analysing = nullptr;
        for (const ImageAnalysis::Notice& notice : done.notices) {
          if (notice.isRefusalReason) {
            m_services.ShowRefusalReason(notice.text, notice.everyKindReads);
          } else if (notice.isMessage) {
            m_services.ShowMessage(notice.text);
          } else {
            m_services.SetStatusText(notice.text);
          }
        }
        if (done.sectionLines) {
          report.AddImage(paths[i], std::move(done.histogram), *done.sectionLines);
        } else {
          report.AddImage(paths[i], std::move(done.histogram));
        }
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
