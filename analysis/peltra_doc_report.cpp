// The batch colour report: every listed image, analysed in list order,
// written to one file that replaces the target only once complete.

#include <vector>

#include "analysis/atomic_file.h"
#include "analysis/color_report.h"
#include "analysis/color_tally.h"
#include "analysis/parallel_analysis.h"
#include "analysis/peltra_doc.h"
#include "platform/dib_section.h"

namespace spotwise {

ColorHistogram CPeltraDoc::AnalyzeImage(const std::string& path) {
  SelectImage(path);
  ColorHistogram histogram;
  BuildHistogram(histogram, m_services);
  return histogram;
}

bool CPeltraDoc::WriteReport(std::string outputPath, int jobs, const ReportThresholds& thresholds) {
  AtomicFile file(outputPath);
  {
    // Image after image of the same size: each load reuses the last block.
    const PixelBlockReuse reuse;
    ColorReport report([&file](std::string_view text) { file.Write(text); }, jobs, thresholds);
    // A copy of the list: a message shown during the run must not be able to
    // change the list under the loop.
    const std::vector<std::string> paths(m_imageFiles.begin(), m_imageFiles.end());
    if (jobs > 1 && paths.size() > 1) {
      ParallelAnalysis analysis(paths, jobs, thresholds.sectionTextMaxColors, m_readEveryBmpKind);
      for (std::size_t i = 0; i < paths.size(); ++i) {
        ImageAnalysis done = analysis.Take(i);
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
      }
    } else {
      for (const std::string& path : paths) report.AddImage(path, AnalyzeImage(path));
    }
    report.Finish();
  }
  // The counter table of the tally is large; the next report makes it anew.
  ReleaseTallyTable();
  if (!file.Commit()) {
    m_services.ShowMessage("Cannot write the report " + outputPath + ":\n" + file.Error());
    return false;
  }
  m_services.OpenWithDefaultProgram(outputPath);
  return true;
}

}  // namespace spotwise
