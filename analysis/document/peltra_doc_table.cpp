// The class table: every listed image, its classes counted (and, when
// asked, their objects labelled), one CSV file, and the object table beside
// it.

#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "analysis/counting/color_tally.h"
#include "analysis/document/batch_writer.h"
#include "analysis/document/parallel_analysis.h"
#include "analysis/document/peltra_doc.h"
#include "platform/atomic_file.h"
#include "platform/dib_section.h"
#include "platform/run_cancel.h"

namespace spotwise {
namespace {

class TableWriter final : public BatchWriter {
 public:
  TableWriter(Sink sink, const ClassTableSettings& settings, CPeltraDoc::TableOutcome* outcome,
              const TableObjects& objects, AtomicFile* objectFile)
      : columns_(objects.columns ? std::make_shared<ObjectColumns>(settings.legend != nullptr) : nullptr),
        table_(std::move(sink), settings, Groups(columns_)),
        outcome_(outcome) {
    if (objectFile) {
      objectTable_.emplace(
          [objectFile](std::string_view text) {
            ThrowIfRunCancelled();
            objectFile->Write(text);
          },
          settings.legend, settings.pixelSize);
    }
  }
  void AddImage(const std::string& path, ImageAnalysis analysis) override {
    if (analysis.refused) return;  // the error picture is no mask of anyone's
    if (columns_) columns_->SetImage(SummarizeObjects(analysis.objects));
    const std::int64_t unlisted =
        analysis.values ? table_.AddValues(path, *analysis.values) : table_.AddImage(path, analysis.histogram);
    if (unlisted > 0 && outcome_) outcome_->unlisted.emplace_back(path, unlisted);
    if (objectTable_) objectTable_->AddImage(path, analysis.objects, analysis.values.has_value());
  }
  void Finish() override {
    table_.Finish();
    if (objectTable_) objectTable_->Finish();
  }

 private:
  static std::vector<std::shared_ptr<const ClassColumnGroup>> Groups(const std::shared_ptr<ObjectColumns>& columns) {
    if (!columns) return {};
    return {columns};
  }

  std::shared_ptr<ObjectColumns> columns_;  // the table's, fed image by image
  ClassTable table_;
  std::optional<ObjectTable> objectTable_;
  CPeltraDoc::TableOutcome* outcome_;
};

// Raised when the table's file cannot be created: the run ends before its
// first image.
struct FileNotCreated {};

// The message's own text may find no memory either: then this one, made
// when the program started.
const std::string kNoMemoryForTable = "Cannot write the table:\nnot enough memory";

}  // namespace

bool CPeltraDoc::WriteTable(std::string outputPath, const ClassTableSettings& settings, int jobs,
                            ReportProgress* progress, TableOutcome* outcome, const TableObjects& objects) {
  if (outcome) *outcome = {};
  // The object table is made beside the table and replaces its target once
  // the table is written; a folder it cannot be made in is told before the
  // first image.
  std::optional<AtomicFile> objectFile;
  if (!objects.tablePath.empty()) {
    objectFile.emplace(objects.tablePath);
    if (!objectFile->ok()) {
      m_services.ShowMessage("Cannot write the object table " + objects.tablePath + ":\n" + objectFile->Error());
      return false;
    }
  }
  // Objects are regions of one class: with a legend each image's colours
  // are given their classes (once per colour) before labelling.
  std::optional<ClassAssignment> assignment;
  if (objects.Wanted() && settings.legend) assignment.emplace(*settings.legend, settings.nearest);
  ImageExtraAnalysis labelObjects;
  if (objects.Wanted()) {
    labelObjects = [&assignment, &objects](const CPeltraDoc& doc, ImageAnalysis& analysis, int threads) {
      if (analysis.refused) return;
      std::optional<ImageClassKeys> keys;
      if (assignment) keys.emplace(*assignment, analysis.histogram);
      analysis.objects = doc.LabelCurrentObjects(keys ? &*keys : nullptr, objects.connectivity, threads);
    };
  }
  // No section text: the table needs only the counts.
  // A legend names colours: a 16-bit image's values are of no class of it.
  const ValueImages valueImages = settings.legend ? ValueImages::kRefuseForLegend : ValueImages::kCount;
  const bool written = WriteBatch(
      outputPath, "table", jobs, /*sectionTextMaxColors=*/0, valueImages, progress,
      [&](BatchWriter::Sink sink) {
        return std::make_unique<TableWriter>(std::move(sink), settings, outcome, objects,
                                             objectFile ? &*objectFile : nullptr);
      },
      labelObjects);
  if (!written) return false;  // the object table's temporary file goes with it
  if (objectFile && !objectFile->Commit()) {
    m_services.ShowMessage("Cannot write the object table " + objects.tablePath + ":\n" + objectFile->Error());
    return false;
  }
  return true;
}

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
      std::optional<ParallelAnalysis> analysis;
      if (jobs > 1 && paths.size() > 1) {
        try {
          analysis.emplace(paths, jobs, sectionTextMaxColors, LoadKinds(), PixelBlockBudget::DefaultBytes(), valueImages,
                           extra);
        } catch (const std::system_error&) {
          // Not a single thread to be had: the images are analysed here.
        }
      }
      for (std::size_t i = 0; i < paths.size(); ++i) {
        checkCancel();
        analysing = &paths[i];
        if (!analysis) {
          // One image (or one job): every thread on each image in turn.
          ImageAnalysis done = Analyze(paths[i], jobs, valueImages);
          if (extra) extra(*this, done, jobs);
          analysing = nullptr;
          writer->AddImage(paths[i], std::move(done));
          reported(i);
          continue;
        }
        ImageAnalysis done = analysis->Take(i);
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
    ReleaseTallyTable();
    if (file && !noMemory && !cancelled && !file->Commit()) failure = file->Error();
  }
  if (cancelled) return false;
  if (noMemory || !failure.empty()) {
    try {
      if (noMemory) failure = analysing ? "not enough memory to analyse " + *analysing : "not enough memory";
      m_services.ShowMessage("Cannot write the " + what + " " + outputPath + ":\n" + failure);
    } catch (const std::bad_alloc&) {
      m_services.ShowMessage(kNoMemoryForTable);
    }
    return false;
  }
  return true;
}

}  // namespace spotwise
