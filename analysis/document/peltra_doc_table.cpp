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
#include "analysis/report/manifest_recorder.h"
#include "platform/atomic_file.h"
#include "platform/dib_section.h"
#include "platform/run_cancel.h"

namespace spotwise {
namespace {

class TableWriter final : public BatchWriter {
 public:
  TableWriter(Sink sink, const ClassTableSettings& settings, CPeltraDoc::TableOutcome* outcome,
              const TableObjects& objects, AtomicFile* objectFile, ReportManifest* manifest)
      : columns_(objects.columns ? std::make_shared<ObjectColumns>(settings.legend != nullptr) : nullptr),
        table_(
            [this, sink = std::move(sink)](std::string_view text) {
              if (recorder_) recorder_->Written(text);
              sink(text);
            },
            settings, Groups(columns_)),
        outcome_(outcome) {
    if (manifest) recorder_.emplace(*manifest);
    if (objectFile) {
      objectTable_.emplace(
          [objectFile](std::string_view text) {
            ThrowIfRunCancelled();
            objectFile->Write(text);
          },
          settings.legend, settings.pixelSize);
    }
  }
  void Begin(const std::vector<std::string>& paths) override {
    if (recorder_) recorder_->Begin(paths);
  }
  void AddImage(const std::string& path, ImageAnalysis analysis) override {
    const std::size_t image = images_++;
    // Around the image's rows: the hash covers exactly their bytes (none
    // for a refused image).
    if (recorder_) {
      table_.Flush();
      recorder_->ImageBegins();
    }
    AddRows(path, analysis);
    if (recorder_) {
      table_.Flush();
      recorder_->ImageEnds(image);
      if (analysis.refused) recorder_->Refused(image, analysis.refusalReason);
    }
  }
  void Finish() override {
    table_.Finish();
    if (objectTable_) objectTable_->Finish();
  }

 private:
  void AddRows(const std::string& path, const ImageAnalysis& analysis) {
    if (analysis.refused) return;  // the error picture is no mask of anyone's
    if (columns_) columns_->SetImage(SummarizeObjects(analysis.objects));
    const std::int64_t unlisted =
        analysis.values ? table_.AddValues(path, *analysis.values) : table_.AddImage(path, analysis.histogram);
    if (unlisted > 0 && outcome_) outcome_->unlisted.emplace_back(path, unlisted);
    if (objectTable_) objectTable_->AddImage(path, analysis.objects, analysis.values.has_value());
  }

  static std::vector<std::shared_ptr<const ClassColumnGroup>> Groups(const std::shared_ptr<ObjectColumns>& columns) {
    if (!columns) return {};
    return {columns};
  }

  std::optional<ManifestRecorder> recorder_;  // before table_, whose sink uses it
  std::shared_ptr<ObjectColumns> columns_;  // the table's, fed image by image
  ClassTable table_;
  std::optional<ObjectTable> objectTable_;
  CPeltraDoc::TableOutcome* outcome_;
  std::size_t images_ = 0;
};

}  // namespace

bool CPeltraDoc::WriteTable(std::string outputPath, const ClassTableSettings& settings, int jobs,
                            ReportProgress* progress, TableOutcome* outcome, const TableObjects& objects,
                            ReportManifest* manifest) {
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
                                             objectFile ? &*objectFile : nullptr, manifest);
      },
      labelObjects);
  if (!written) return false;  // the object table's temporary file goes with it
  if (objectFile && !objectFile->Commit()) {
    m_services.ShowMessage("Cannot write the object table " + objects.tablePath + ":\n" + objectFile->Error());
    return false;
  }
  return true;
}

}  // namespace spotwise
