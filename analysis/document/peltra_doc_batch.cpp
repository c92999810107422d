// The batch run the report and the class table share: every listed image
// analysed in list order (on worker threads with several jobs), what the
// document would show shown in that order, and the writer's text written to
// one file that replaces the target only once complete.

#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "analysis/counting/color_counter_table.h"
#include "analysis/counting/color_tally.h"
#include "analysis/document/batch_writer.h"
#include "analysis/document/parallel_analysis.h"
#include "analysis/document/peltra_doc.h"
#include "platform/atomic_file.h"
#include "platform/background_release.h"
#include "platform/dib_section.h"
#include "platform/run_cancel.h"

namespace spotwise {
namespace {

// Raised when the output file cannot be created: the run ends before its
// first image.
struct FileNotCreated {};

// The message's own text may find no memory either: then one of these,
// made when the program started.
const std::string kNoMemoryForReport = "Cannot write the report:\nnot enough memory";
const std::string kNoMemoryForTable = "Cannot write the table:\nnot enough memory";

}  // namespace

bool CPeltraDoc::WriteBatch(const std::string& outputPath, const std::string& what, int jobs,
                            std::size_t sectionTextMaxColors, ValueImages valueImages, ReportProgress* progress,
                            const BatchWriterMaker& makeWriter, const ImageExtraAnalysis& extra) {
  // Between images and pieces of text; inside an image the file read and
  // the tally check the request themselves, and throw the same.
  auto checkCancel = [] { ThrowIfRunCancelled(); };
  auto reported = [progress](std::size_t index) {
    if (progress) progress->ImageReported(index);
  };
  // Running out of memory anywhere in the run ends it: an image that could
  // not be analysed would be missing from the output or, worse, counted as
  // refused. The image being analysed names the failure.
  std::vector<std::string> paths;
  // Freed beside the run, before the text that follows them is written and
  // the file synced: a view of an image file the run is done with (only on
  // the command line, where the document shows nothing afterwards), and the
  // counter table.
  BackgroundRelease released;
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
      const std::unique_ptr<BatchWriter> writer = makeWriter([&file, &checkCancel](std::string_view text) {
        checkCancel();
        file->Write(text);
      });
      // A copy of the list: a message shown during the run must not be able
      // to change the list under the loop.
      paths.assign(m_imageFiles.begin(), m_imageFiles.end());
      writer->Begin(paths);
      // The images the writer needs analysed, in order (the others it has).
      std::vector<std::string> analysed;
      std::vector<std::size_t> analysedAt(paths.size(), 0);
      for (std::size_t i = 0; i < paths.size(); ++i) {
        if (writer->WritesWithoutAnalysis(i)) continue;
        analysedAt[i] = analysed.size();
        analysed.push_back(paths[i]);
      }
      std::optional<ParallelAnalysis> analysis;
      if (jobs > 1 && analysed.size() > 1) {
        try {
          analysis.emplace(analysed, jobs, sectionTextMaxColors, LoadKinds(), PixelBlockBudget::DefaultBytes(),
                           valueImages, extra);
        } catch (const std::system_error&) {
          // Not a single thread to be had: the images are analysed here.
        }
      }
      // One image on every thread, here: without parallel analysis (one
      // image, or one job), and for an image the writer turned out not to
      // have after all.
      auto analyseHere = [&](std::size_t i) {
        released.Wait();  // the last image's block is gone before the next is read
        ImageAnalysis done = Analyze(paths[i], jobs, valueImages);
        if (extra) extra(*this, done, jobs);
        if (m_analyzeFromFileViews && m_image.PixelsAreFileView()) {
          released.Drop(m_image.PixelBlockOwner());
          m_image.Release();
        }
        analysing = nullptr;
        writer->AddImage(paths[i], std::move(done));
        reported(i);
      };
      for (std::size_t i = 0; i < paths.size(); ++i) {
        checkCancel();
        analysing = &paths[i];
        if (writer->WritesWithoutAnalysis(i)) {
          if (!writer->AddUnanalysed(paths[i])) {
            analyseHere(i);
            continue;
          }
          analysing = nullptr;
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
            m_services.ShowRefusalReason(notice.text, notice.readBy);
          } else if (notice.isMessage) {
            m_services.ShowMessage(notice.text);
          } else {
            m_services.SetStatusText(notice.text);
          }
        }
        writer->AddImage(paths[i], std::move(done));
        reported(i);
      }
      writer->Finish();
      checkCancel();
    } catch (const std::bad_alloc&) {
      // Everything the run held is freed by now but the list; the temporary
      // file goes with `file` below, and an old file stays as it was.
      noMemory = true;
    } catch (const RunCancelled&) {
      cancelled = true;
    } catch (const FileNotCreated&) {
      // Commit below tells why.
    }
    // The counter table of the tally is large; the next run makes it anew.
    try {
      released.Drop(std::shared_ptr<const ColorCounterTable>(TakeTallyTable()));
    } catch (const std::bad_alloc&) {
      ReleaseTallyTable();  // no memory to hand it over: freed here
    }
    if (file && !noMemory && !cancelled && !file->Commit()) failure = file->Error();
  }
  if (cancelled) return false;
  if (noMemory || !failure.empty()) {
    try {
      if (noMemory) failure = analysing ? "not enough memory to analyse " + *analysing : "not enough memory";
      m_services.ShowMessage("Cannot write the " + what + " " + outputPath + ":\n" + failure);
    } catch (const std::bad_alloc&) {
      m_services.ShowMessage(what == "report" ? kNoMemoryForReport : kNoMemoryForTable);
    }
    return false;
  }
  return true;
}

}  // namespace spotwise
