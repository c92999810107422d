// The class table's cost beside the report's tally (bench/table_compare
// runs it): for each image, the median wall time of
//   tally   what the report's run does for the image but its text: the
//           image loaded and its colours counted (CPeltraDoc::AnalyzeImage),
//           the counter table let go as a run does at its end, and the
//           output file created and committed empty (the report's run
//           without the report);
//   table   spotwise-cli table's whole run over the image, its rows written
//           to a file (CPeltraDoc::WriteTable), without a legend, with the
//           legend, and with the legend and --nearest,
// each on THREADS threads, and each table's time over the tally's.
//
//   spotwise-table-bench [--threads N] [--runs N] [--nearest D] LEGEND OUTPUT IMAGE...

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "analysis/counting/color_tally.h"
#include "analysis/document/peltra_doc.h"
#include "platform/atomic_file.h"
#include "platform/dib_section.h"
#include "platform/desktop_services.h"

namespace {

class QuietServices final : public spotwise::DesktopServices {
 public:
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void SetStatusText(const std::string&) override {}
  bool OpenWithDefaultProgram(const std::string&) override { return false; }
  void ShowRefusalReason(const std::string& reason, spotwise::ReadingSwitch) override {
    std::fprintf(stderr, "  why: %s\n", reason.c_str());
  }
};

// The median wall time of each way, the ways taken in turn run after run
// so that a machine busy with other work slows them alike. Each run starts
// as a process does, with no image held: its pixel block is allocated
// anew, as the counter table is.
std::vector<double> MedianMilliseconds(int runs, spotwise::CPeltraDoc& doc,
                                       const std::vector<std::function<void()>>& ways) {
  std::vector<std::vector<double>> times(ways.size());
  for (const auto& way : ways) way();  // warm: the file in the page cache
  for (int i = 0; i < runs; ++i) {
    for (std::size_t w = 0; w < ways.size(); ++w) {
      doc.m_image.Release();
      const auto start = std::chrono::steady_clock::now();
      ways[w]();
      times[w].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::vector<double> medians;
  for (auto& t : times) {
    std::sort(t.begin(), t.end());
    medians.push_back(t[t.size() / 2]);
  }
  return medians;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 1;
  int runs = 7;
  double nearest = 40;
  int at = 1;
  for (; at + 1 < argc && argv[at][0] == '-'; at += 2) {
    const std::string option = argv[at];
    if (option == "--threads") {
      threads = std::atoi(argv[at + 1]);
    } else if (option == "--runs") {
      runs = std::atoi(argv[at + 1]);
    } else if (option == "--nearest") {
      nearest = std::atof(argv[at + 1]);
    } else {
      break;
    }
  }
  if (argc - at < 3 || threads < 1 || runs < 1) {
    std::fprintf(stderr, "usage: spotwise-table-bench [--threads N] [--runs N] [--nearest D] LEGEND OUTPUT IMAGE...\n");
    return 2;
  }
  const spotwise::LegendReading legend = spotwise::ReadLegendFile(argv[at]);
  if (!legend.legend) {
    std::fprintf(stderr, "cannot read the legend %s\n", legend.error.c_str());
    return 2;
  }
  const std::string output = argv[at + 1];
  spotwise::ClassTableSettings plain;
  spotwise::ClassTableSettings named;
  named.legend = std::make_shared<const spotwise::ClassLegend>(*legend.legend);
  spotwise::ClassTableSettings grouped = named;
  grouped.nearest = nearest;

  std::printf("image\tcolours\ttally ms\ttable ms\tx\tlegend ms\tx\tnearest %g ms\tx\n", nearest);
  for (int i = at + 2; i < argc; ++i) {
    const std::string path = argv[i];
    QuietServices services;
    spotwise::CPeltraDoc doc(services);
    doc.SetReadEveryImageKind(true);
    doc.AddImageFile(path);
    std::size_t colors = 0;
    auto tally = [&] {
      spotwise::AtomicFile file(output);
      const spotwise::PixelBlockReuse reuse;  // as a run loads: on huge pages where it can
      colors = doc.AnalyzeImage(path, threads).size();
      spotwise::ReleaseTallyTable();
      if (!file.Commit()) std::exit(1);
    };
    auto table = [&](const spotwise::ClassTableSettings& settings) {
      return [&doc, &output, &settings, threads] {
        if (!doc.WriteTable(output, settings, threads)) std::exit(1);
      };
    };
    // The table of every colour may write tens of megabytes, whose writing
    // back would slow whatever runs next: it is timed on its own, after.
    const std::vector<double> ms = MedianMilliseconds(runs, doc, {tally, table(named), table(grouped)});
    const double withLegend = ms[1], withNearest = ms[2];
    const double withoutLegend = MedianMilliseconds(runs, doc, {table(plain)})[0];
    std::printf("%s\t%zu\t%.1f\t%.1f\t%.2f\t%.1f\t%.2f\t%.1f\t%.2f\n", path.c_str(), colors, ms[0], withoutLegend,
                withoutLegend / ms[0], withLegend, withLegend / ms[0], withNearest, withNearest / ms[0]);
  }
  return 0;
}
