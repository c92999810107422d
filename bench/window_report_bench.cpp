// Count All Colors in the window against spotwise-cli report, with the same
// number of workers (one per core, the default of both): the window runs its
// report in the background and must cost no more than the command-line
// report plus 10 %, while its interface thread never stops for long. The
// window is the real frame on Qt's offscreen platform (set here unless
// QT_QPA_PLATFORM is given), with answers in place of its dialogs.
//
//   window_report_bench SPOTWISE_CLI [--runs N] [--work DIR]
//
// Makes eight 12 MP photo-like images (bench/test_images.h) in DIR (default:
// a new folder in /dev/shm, so the report's fsync is nearly free for both),
// then N times in turn times `spotwise-cli report` and the window's report,
// and records the longest gap between the ticks of a 1 ms timer on the
// interface thread during each window run. Last, Cancel in the middle of a
// report over two 100 MP images: how long until the run has ended, and
// whether the old report is untouched.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include "bench/test_images.h"
#include "res/resource.h"
#include "ui/background_report.h"
#include "bench/window_bench_hooks.h"
#include "ui/interaction_hooks.h"
#include "ui/main_frame.h"
#include "ui/peltra_app.h"
#include "ui/report_progress_dialog.h"

namespace spotwise {
namespace {

using bench::BenchHooks;
using bench::Clock;
using bench::MillisecondsSince;

// Runs a program with its arguments, no shell; its exit status.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The window with its one document, listing the images.
struct Window {
  explicit Window(const std::vector<std::string>& images) : app(hooks) {
    app.InitInstance(std::nullopt);
    app.MainFrame()->resize(1024, 700);
    for (const std::string& image : images) app.Document().AddImageFile(image);
    // Painted once, as a window is long before its first report.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }
  // Count All Colors into report; the milliseconds it took, and the
  // longest gap between ticks of the interface thread's timer meanwhile.
  double CountAllColors(const std::string& report, double* longestGap) {
    hooks.reportPath = QFile::decodeName(QByteArray(report.data(), static_cast<qsizetype>(report.size())));
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    Clock::time_point last = Clock::now();
    double gap = 0;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      gap = std::max(gap, MillisecondsSince(last));
      last = Clock::now();
    });
    ticks.start();
    const Clock::time_point start = Clock::now();
    last = start;
    app.MainFrame()->FindCommand(ID_COUNT_ALL_COLORS)->trigger();
    const double took = MillisecondsSince(start);
    gap = std::max(gap, MillisecondsSince(last));  // up to the end of the command
    ticks.stop();
    if (longestGap) *longestGap = gap;
    return took;
  }

  BenchHooks hooks;
  CPeltraApp app;
};

int Main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_report_bench SPOTWISE_CLI [--runs N] [--work DIR]\n");
    return 2;
  }
  const std::string cli = argv[1];
  int runs = 7;
  std::string work;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--work") work = argv[i + 1];
  }
  if (work.empty()) {
    std::string pattern = "/dev/shm/spotwise-window-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) return 1;
    work = pattern;
  }
  std::filesystem::create_directories(work);

  std::printf("making 8 photos of 4000 x 3000 in %s\n", work.c_str());
  std::vector<std::string> photos;
  for (int i = 0; i < 8; ++i) {
    photos.push_back(work + "/photo" + std::to_string(i) + ".bmp");
    if (!bench::WriteTestBmp(photos.back(), "photo", 4000, 3000, 300 + static_cast<std::uint64_t>(i))) return 1;
  }
  const std::string cliReport = work + "/cli.txt", windowReport = work + "/window.txt";
  std::vector<std::string> cliCommand = {cli, "report", cliReport};
  cliCommand.insert(cliCommand.end(), photos.begin(), photos.end());

  Window window(photos);
  std::vector<double> cliTimes, windowTimes, gaps;
  for (int run = 0; run <= runs; ++run) {  // run 0 warms the caches
    const Clock::time_point start = Clock::now();
    if (RunProgram(cliCommand) != 0) {
      std::fprintf(stderr, "spotwise-cli failed\n");
      return 1;
    }
    const double cliTime = MillisecondsSince(start);
    double gap = 0;
    const double windowTime = window.CountAllColors(windowReport, &gap);
    if (run == 0) continue;
    cliTimes.push_back(cliTime);
    windowTimes.push_back(windowTime);
    gaps.push_back(gap);
  }
  const bool same = ReadAll(cliReport) == ReadAll(windowReport);
  const double cliMedian = Median(cliTimes), windowMedian = Median(windowTimes);
  std::printf("workers: %u (one per core, both)\n", std::max(1u, std::thread::hardware_concurrency()));
  std::printf("spotwise-cli report, 8 x 12 MP photos: median %.1f ms of %d runs\n", cliMedian, runs);
  std::printf("window Count All Colors, same images:  median %.1f ms of %d runs (%+.1f %%, goal <= +10 %%)\n",
              windowMedian, runs, (windowMedian / cliMedian - 1) * 100);
  std::printf("longest gap between interface-thread ticks: %.1f ms (worst of %d runs; median run %.1f ms; goal < 50 ms)\n",
              *std::max_element(gaps.begin(), gaps.end()), runs, Median(gaps));
  std::printf("reports byte-identical: %s\n", same ? "yes" : "NO");

  // Cancel inside a large image.
  std::printf("making 2 photos of 10000 x 10000\n");
  std::vector<std::string> large = {work + "/large0.bmp", work + "/large1.bmp"};
  for (std::size_t i = 0; i < large.size(); ++i)
    if (!bench::WriteTestBmp(large[i], "photo", 10000, 10000, 400 + i)) return 1;
  Window big(large);
  const std::string bigReport = work + "/large.txt";
  const double full = big.CountAllColors(bigReport, nullptr);
  const std::string old = ReadAll(bigReport);
  const double cancelAt = full / 3;
  double stoppedAfter = -1;
  QTimer::singleShot(static_cast<int>(cancelAt), [&] {
    if (ReportProgressDialog* dialog = BackgroundReport::RunningDialog()) {
      const Clock::time_point asked = Clock::now();
      dialog->reject();
      // The run ends inside this trigger; measured where it returns.
      QTimer::singleShot(0, [&stoppedAfter, asked] { stoppedAfter = MillisecondsSince(asked); });
    }
  });
  const Clock::time_point started = Clock::now();
  double gap = 0;
  big.CountAllColors(bigReport, &gap);
  const double cancelledRun = MillisecondsSince(started);
  const double afterCancel = cancelledRun - cancelAt;
  std::printf("report over 2 x 100 MP photos: %.0f ms; cancelled at %.0f ms, the run ended %.0f ms later "
              "(status \"%s\"), old report untouched: %s, longest tick gap %.1f ms\n",
              full, cancelAt, afterCancel, qPrintable(big.app.MainFrame()->MessageText()),
              ReadAll(bigReport) == old ? "yes" : "NO", gap);
  (void)stoppedAfter;
  std::filesystem::remove_all(work);
  return same ? 0 : 1;
}

}  // namespace
}  // namespace spotwise

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return spotwise::Main(argc, argv);
}
