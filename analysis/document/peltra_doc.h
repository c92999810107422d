#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/counting/color_histogram.h"
#include "analysis/counting/color_tally.h"
#include "analysis/document/image_analysis.h"
#include "analysis/report/image_file_set.h"
#include "analysis/report/report_manifest.h"
#include "analysis/report/reused_sections.h"
#include "analysis/counting/palette_tally.h"
#include "analysis/document/parallel_analysis.h"
#include "analysis/report/class_table.h"
#include "analysis/report/object_table.h"
#include "analysis/report/report_progress.h"
#include "analysis/report/report_thresholds.h"
#include "image/dib_image.h"
#include "platform/byte_stream.h"
#include "platform/desktop_services.h"
#include "platform/device_context.h"

namespace spotwise {

class BatchWriter;

// What the program hands the document when the user opens or saves a file.
struct DocumentArchive {
  bool storing = false;
  ByteStream* file = nullptr;  // the opened file; its Path() names it
};

// The one document: the list of image paths, the current image with its path
// and size, counting, and the batch colour report. Qt-free; the program
// around it is reached only through DesktopServices.
class CPeltraDoc {
 public:
  explicit CPeltraDoc(DesktopServices& services);
  CPeltraDoc(const CPeltraDoc&) = delete;
  CPeltraDoc& operator=(const CPeltraDoc&) = delete;

  // --- Image list and current image ---
  // Loads path (or, when given, the BMP at the open stream's position) as the
  // current image. Anything but a readable 24-bit BMP (any readable BMP when
  // every kind is read) shows "Non compatible Bitmap\n" + path, then the
  // reason through ShowRefusalReason, and puts the built-in error picture in
  // its place. The path becomes current in every case; it is not added to
  // the list. A file that cannot be loaded for lack of memory is not refused:
  // "Not enough memory to load " + path says so instead.
  void SelectImage(std::string path, ByteStream* file = nullptr);
  // True when the last selection put the error picture in place of the file
  // (not a BMP it reads, or not readable at all).
  bool CurrentImageRefused() const { return m_refused; }
  // Changes whenever the current image may have changed (at the start and
  // the end of each selection), so a view can tell that what it derived
  // from the pixels is stale, also from inside a message box that the
  // selection shows.
  std::uint64_t SelectionCount() const { return m_selections; }
  // Off (the default): only uncompressed 24-bit files with a 40-byte header
  // are counted, and every other kind is refused right after its headers.
  // On: every BMP kind the reader knows (ImageKinds::kEveryBmp) is counted
  // by the colours its pixels show, a palette image by its entries' colours.
  void SetReadEveryBmpKind(bool on) { m_readEveryBmpKind = on; }
  bool ReadsEveryBmpKind() const { return m_readEveryBmpKind || m_readEveryImageKind; }
  // On: every BMP kind as above, and PNG and TIFF (ImageKinds::kEveryImage);
  // the stacks of the list become their pages, and every TIFF stack added
  // from then on is listed as its pages. Off: PNG and TIFF are refused by
  // their kind, as every other file that is not a BMP; pages listed stay
  // listed.
  void SetReadEveryImageKind(bool on);
  bool ReadsEveryImageKind() const { return m_readEveryImageKind; }
  // Both switches at once from the kinds a load reads (kUncompressed40
  // reads as kOnly24Bit here).
  void SetReadImageKinds(ImageKinds kinds);
  // The kinds every load of the document reads.
  ImageKinds LoadKinds() const;
  // On: Analyze, AnalyzeImage and CountColorOfFileAt may count a large
  // image's pixels from a view of its file (PixelSource::kFileViewWhenLarge)
  // and refuse it with
  // kChangedReason when the file changed meanwhile. For a document whose
  // current image no user looks at afterwards (the command line's); off by
  // default, as a view changes with its file.
  void SetAnalyzeFromFileViews(bool on) { m_analyzeFromFileViews = on; }
  // Makes other's current image this document's current image, with its
  // path, size and refusal, without loading it again; other gets this
  // document's image in exchange.
  void TakeCurrentImage(CPeltraDoc& other) noexcept;
  // Lists path (a stack as its pages, see SetReadEveryImageKind); returns
  // the name listed first for it.
  std::string AddImageFile(const std::string& path);
  void RemoveImageFile(const std::string& path);
  void RemoveAllImageFiles();

  // Opening a file through the program (loading): select it through its open
  // stream, then list it. Saving (storing): the document has no stored form
  // and writes nothing.
  void Serialize(DocumentArchive& archive);

  // --- Counting ---
  // Pixels of the current image with exactly the colour of pixel (x, y), y
  // from the top; 0 at or beyond the right or bottom edge and for negative
  // coordinates.
  std::int32_t CountColorAt(std::int32_t x, std::int32_t y) const;
  // The command line's count: selects path (with its message when refused),
  // shows "Spotwise: counting " + path + " ..." as the status text and
  // counts as CountColorAt; nothing when the image is refused. With
  // SetAnalyzeFromFileViews a large image is counted from a view of its
  // file, and refused with kChangedReason when the file changed meanwhile.
  std::optional<std::int32_t> CountColorOfFileAt(const std::string& path, std::int32_t x, std::int32_t y);
  // Shows "Spotwise: analyzing " + path + " ..." as the status text, then adds
  // every pixel of the current image to the histogram. threads > 1 lets up
  // to that many threads share the tally of a large image.
  void BuildHistogram(ColorHistogram& histogram, DesktopServices& statusWindow, int threads = 1) const;
  // The same without the status text.
  void AddPixelsTo(ColorHistogram& histogram, int threads = 1) const;
  // The pixels that counting and the histogram read (nothing unless the
  // current image is 24-bit); valid until the next selection.
  PixelRows24 CountedPixels() const { return PixelRowsOf(PixelArea()); }
  // The same pixels with row 0 the top, as objects are numbered and traced.
  PixelRows24 PixelsFromTop() const;
  // "%d" of a signed 32-bit value, independent of any locale.
  static std::string FormatNumber(std::int32_t value);

  // --- Batch colour report ---
  // Selects every listed image in turn and writes the report to outputPath,
  // replacing it only once complete, then opens it with the default program.
  // Returns false (after a message naming the file and the reason) when the
  // report could not be written; an existing file is then left as it was.
  //
  // With jobs above 1 the images are analysed that many at a time, each by
  // a document of its own on a worker thread (analysis/document/parallel_analysis.h);
  // messages, status texts and the report's bytes stay exactly those of the
  // run on one thread, in list order. Such a run leaves this document's
  // current image as it was. The programs keep the default thresholds;
  // tests lower them.
  //
  // When the report's file cannot even be created, the message comes at
  // once and no image is analysed. Running out of memory ends the run with
  // one message ("not enough memory to analyse" and the image, or to write
  // the report). Asking the run to stop (platform/run_cancel.h),
  // from any thread, stops the run before its next
  // image or its next piece of text, and inside an image between pieces of
  // its file and bands of its pixels: it returns false with no message, and
  // nothing is written. progress, when given, hears of each image as its
  // share of the report is written. manifest, when given, gets one entry
  // per image, in the report's order (its file looked at before it is
  // read, whether it was refused and why, its section's hash); its other
  // fields are the caller's. earlier, when given with a manifest, gives the
  // sections of images unchanged since an earlier run, which are then not
  // read again (the same bytes as a run that reads them).
  bool WriteReport(std::string outputPath, int jobs = 1, const ReportThresholds& thresholds = {},
                   ReportProgress* progress = nullptr, ReportManifest* manifest = nullptr,
                   ReusedSections* earlier = nullptr);
  // One image's share of the report: selects path (with its message when
  // refused) and returns the histogram of whatever became current, tallied
  // on up to threads threads. Raises std::bad_alloc when memory runs out,
  // the load of the image included; the document then keeps the image it
  // held before.
  // A 16-bit grey image is refused here with kSixteenBitReason: the report
  // holds 8-bit colours.
  ColorHistogram AnalyzeImage(const std::string& path, int threads = 1);
  static constexpr const char* kSixteenBitReason = "16-bit samples: spotwise-cli table counts them";
  // The same for any batch run: the histogram, or a 16-bit grey image's
  // values counted (ValueImages::kCount) or the image refused with
  // kSixteenBitReason or kSixteenBitLegendReason; whether it was refused and
  // why. The notices are left empty: the document shows them as it goes.
  ImageAnalysis Analyze(const std::string& path, int threads, ValueImages valueImages);
  static constexpr const char* kSixteenBitLegendReason =
      "16-bit values: the legend's classes are colours (table without --legend counts the values)";
  static constexpr const char* kChangedReason = "changed while being read";

  // --- The class table ---
  // What a table run saw besides its rows.
  struct TableOutcome {
    // Each image with pixels of no legend class, and how many, in list order.
    std::vector<std::pair<std::string, std::int64_t>> unlisted;
  };
  // Writes the class table (analysis/report/class_table.h) of every listed
  // image to outputPath, run as WriteReport runs (threads, messages,
  // progress, stopping, failures: "Cannot write the table " + outputPath).
  // A refused image is named as in the report and gets no rows. settings
  // must have no Refusal(). Nothing is opened afterwards.
  // With objects wanted, each image's objects (of each class, after the
  // legend) are labelled while it is loaded: their columns join the table,
  // and the object table goes to objects.tablePath, written as the table is
  // and put in place right after it: a run that fails before the table is
  // in place leaves both files as they were; should only the object table
  // fail to be put in place, its message says so and false is returned.
  // With a manifest, its entries are made for the table's images, each
  // with the SHA-256 of its rows; its first line is the caller's.
  bool WriteTable(std::string outputPath, const ClassTableSettings& settings, int jobs = 1,
                  ReportProgress* progress = nullptr, TableOutcome* outcome = nullptr,
                  const TableObjects& objects = {}, ReportManifest* manifest = nullptr);
  // The objects of the current image (any kind the document counts), row 0
  // the top; keys null: each exact colour its own. A 16-bit grey image is
  // labelled by its values, each seen as the colour numbered by it. On up
  // to threads threads.
  std::vector<ImageObject> LabelCurrentObjects(const ObjectKeys* keys, Connectivity connectivity, int threads = 1) const;

  // --- Painting ---
  // The view's picture: the image at the origin, its frame lines, the
  // caption in grey and black, and the drop hint below.
  void DrawImage(DeviceContext& dc) const;
  // Everything of that picture but the image itself, placed around an image
  // shown shownWidth x shownHeight pixels large (a zooming view's size).
  void DrawSurroundings(DeviceContext& dc, std::int32_t shownWidth, std::int32_t shownHeight) const;
  // "FileName:" + path + "  Dimension:" + width + "x" + height.
  std::string Caption() const;

  ImageFileSet m_imageFiles;
  std::string m_currentPath;
  CDibImage m_image;
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;

 private:
  struct ScanArea {
    int width = 0;
    int height = 0;
  };
  // The pixels a scan may read: the current image's size, never more than
  // its pixel block holds; nothing unless it is 24-bit, or a palette image
  // read as every kind.
  ScanArea PixelArea() const;
  // The area's pixels as rows for the counting loops (color_tally.h).
  PixelRows24 PixelRowsOf(const ScanArea& area) const;
  // The same for a palette image (palette_tally.h).
  PaletteRows PaletteRowsOf(const ScanArea& area) const;
  bool CountsByPalette() const;

  // The run WriteReport and WriteTable share: what names the output in the
  // message of a failure ("report"); images of more colours than
  // sectionTextMaxColors get no section text from the worker threads;
  // valueImages: what becomes of 16-bit grey images (Analyze). extra, when
  // given, learns more from each image while it is loaded.
  bool WriteBatch(const std::string& outputPath, const std::string& what, int jobs, std::size_t sectionTextMaxColors,
                  ValueImages valueImages, ReportProgress* progress,
                  const std::function<std::unique_ptr<BatchWriter>(std::function<void(std::string_view)>)>& makeWriter,
                  const ImageExtraAnalysis& extra = {});

  // SelectImage, with a choice for a load that fails for lack of memory: a
  // message and the error picture, or std::bad_alloc with nothing changed.
  enum class OnNoMemory { kShowMessage, kThrow };
  void Select(std::string path, ByteStream* file, OnNoMemory onNoMemory);
  // The refusal's message and reason, then the error picture in the
  // image's place.
  void RefuseCurrentImage(const std::string& path, const std::string& reason, ReadingSwitch readBy,
                          OnNoMemory onNoMemory);
  void ShowErrorPicture(OnNoMemory onNoMemory);

  DesktopServices& m_services;
  bool m_refused = false;
  std::string m_refusalReason;  // why the current image was refused
  std::uint64_t m_selections = 0;
  bool m_readEveryBmpKind = false;
  bool m_readEveryImageKind = false;
  bool m_analyzeFromFileViews = false;
};

}  // namespace spotwise
