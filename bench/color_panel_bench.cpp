// The Colours panel on a 12 MP photo of about 7.5 million colours: for each
// thing a user does with it, the longest time the interface thread went
// without answering (the longest gap between the ticks of a 1 ms timer on
// it), from the action until the panel is idle again. Goal: under 50 ms for
// every action. The window is the real frame on Qt's offscreen platform
// (set here unless QT_QPA_PLATFORM is given).
//
//   color_panel_bench [--work DIR] [--trace MS]
//
// The photo is made in DIR (default: a new folder in the temporary
// folder): every pixel one of 12 million colours picked at random, which
// leaves about 7.6 million distinct ones, as in a large photograph. With
// --trace, every event that kept the interface thread longer than MS
// milliseconds is printed with what received it: what to look at when a
// gap is too long.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "analysis/document/peltra_doc.h"
#include "res/resource.h"
#include "ui/color_panel.h"
#include "ui/color_table_model.h"
#include "bench/window_bench_hooks.h"
#include "ui/interaction_hooks.h"
#include "ui/legend_actions.h"
#include "ui/main_frame.h"
#include "ui/peltra_app.h"
#include "ui/peltra_view.h"

namespace spotwise {
namespace {

using bench::BenchHooks;
using bench::Clock;
using bench::MillisecondsSince;

// A 24-bit BMP of width x height pixels, each one of `colors` colours
// spread over the 24-bit cube, picked by a fixed random sequence.
bool WritePhoto(const std::string& path, int width, int height, std::uint32_t colors) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  const std::uint32_t bytes = stride * static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> file(54 + static_cast<std::size_t>(bytes), 0);
  const auto put32 = [&file](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  file[0] = 'B', file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  file[26] = 1, file[28] = 24;
  put32(34, bytes);
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = file.data() + 54 + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const auto pick = static_cast<std::uint32_t>((state >> 33) % colors);
      const auto color = static_cast<std::uint32_t>(std::uint64_t{pick} * (1u << 24) / colors);
      row[3 * x] = static_cast<std::uint8_t>(color), row[3 * x + 1] = static_cast<std::uint8_t>(color >> 8),
              row[3 * x + 2] = static_cast<std::uint8_t>(color >> 16);
    }
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

// Runs action on the interface thread, then the event loop until done()
// holds; the longest gap between timer ticks meanwhile, and the whole time.
struct Measured {
  double gap;
  double total;
};
Measured Measure(const std::function<void()>& action, const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer ticks;
  ticks.setTimerType(Qt::PreciseTimer);
  ticks.setInterval(1);
  Clock::time_point last = Clock::now();
  const Clock::time_point start = last;
  double gap = 0;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    gap = std::max(gap, MillisecondsSince(last));
    last = Clock::now();
    // Idle, and long enough for the repaints the action asked for.
    if (done() && MillisecondsSince(start) > 100) loop.quit();
  });
  ticks.start();
  QTimer::singleShot(0, [&] { action(); });
  loop.exec();
  gap = std::max(gap, MillisecondsSince(last));
  return {gap, MillisecondsSince(start)};
}

// As the user's pointer and keys reach the window: through the platform's
// events, shortcuts first.
void Click(QWidget* target, QPoint at) { QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at); }
// A key's command: the widget's action with that shortcut (offscreen, the
// window is not always active, and keys would then go nowhere).
void Key(QWidget* target, const QKeySequence& keys) {
  for (QAction* action : target->actions())
    if (action->shortcut() == keys) return action->trigger();
  std::fprintf(stderr, "no action for %s\n", qPrintable(keys.toString()));
}

// Times every event the interface thread handles, when asked to: those
// that take longer than the limit are printed (only the outermost, which
// is what the window waits for).
class TracingApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  double limit = -1;
  bool notify(QObject* receiver, QEvent* event) override {
    if (limit < 0 || m_depth > 0) return QApplication::notify(receiver, event);
    const Clock::time_point start = Clock::now();
    const int type = event->type();
    ++m_depth;
    const bool handled = QApplication::notify(receiver, event);
    --m_depth;
    const double took = MillisecondsSince(start);
    if (took > limit)
      std::fprintf(stderr, "  %.1f ms: event %d to %s \"%s\"\n", took, type, receiver->metaObject()->className(),
                   qPrintable(receiver->objectName()));
    return handled;
  }

 private:
  int m_depth = 0;
};

int Main(TracingApplication& application, int argc, char** argv) {
  std::string work;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--work" && i + 1 < argc) {
      work = argv[++i];
    } else if (arg == "--trace" && i + 1 < argc) {
      application.limit = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: color_panel_bench [--work DIR] [--trace MS]\n");
      return 2;
    }
  }
  if (work.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "spotwise-panel-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    work = pattern;
  }
  std::filesystem::create_directories(work);
  const std::string photo = work + "/photo.bmp";
  std::printf("making a 4000 x 3000 photo in %s\n", work.c_str());
  if (!WritePhoto(photo, 4000, 3000, 12'000'000)) return 1;

  BenchHooks hooks;
  hooks.csvPath = QString::fromStdString(work + "/table.csv");
  // Five classes, as a segmented scan has; nearly every pixel of the photo
  // is of none.
  const std::string legend = work + "/class_dict.csv";
  {
    std::ofstream out(legend, std::ios::binary);
    out << "name,r,g,b\nbackground,0,0,0\nphase a,255,0,0\nphase b,0,255,0\npore,0,0,255\nbubble,255,255,255\n";
  }
  CPeltraApp app(hooks);
  if (!app.InitInstance(photo)) return 1;
  CMainFrame* frame = app.MainFrame();
  frame->resize(1280, 900);
  frame->show();
  QApplication::setActiveWindow(frame);
  QApplication::processEvents();
  ColorPanel* panel = frame->Colors();
  QTableView* table = panel->Table();
  QHeaderView* header = table->horizontalHeader();
  // The unlisted pixels are marked a band at a time: idle once all in sight are.
  const auto idle = [panel, frame] { return !panel->Busy() && !frame->View()->UnlistedMarkPending(); };
  const auto titleOf = [header](int column) {
    return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  };

  CPeltraView* view = frame->View();
  const auto objectsTold = [panel, view] { return !panel->Busy() && !view->Pointed().Finding(); };

  struct Step {
    const char* what;
    std::function<void()> action;
    std::function<bool()> done = nullptr;  // the panel idle, unless given
  };
  const std::vector<Step> steps = {
      {"show the panel: count, prepare and show the rows", [&] { frame->FindCommand(ID_VIEW_COLOR_PANEL)->trigger(); }},
      {"focus the list", [&] { table->setFocus(); }},
      {"click Count's title (most common first)", [&] { Click(header->viewport(), titleOf(ColorTableModel::kCount)); }},
      {"click Count's title again (rarest first)", [&] { Click(header->viewport(), titleOf(ColorTableModel::kCount)); }},
      {"Ctrl+2: sort by red", [&] { Key(table, QKeySequence(Qt::CTRL | Qt::Key_2)); }},
      {"click Colour's title (the report's order)", [&] { Click(header->viewport(), titleOf(ColorTableModel::kSwatch)); }},
      {"scroll to the last row", [&] { table->scrollToBottom(); }},
      {"pick a row", [&] { table->setCurrentIndex(panel->Model().index(1000, 1)); }},
      {"double-click the image (its row shown, objects told)",
       [&] {
         view->SetHighlightCounted(true);
         QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
       },
       objectsTold},
      {"load a legend: the colours grouped into its classes", [&] { frame->Legend()->LoadLegendFrom(legend); }},
      {"click Count's title (classes, most common first)", [&] { Click(header->viewport(), titleOf(ColorTableModel::kCount)); }},
      {"Highlight Unlisted Colours (almost every pixel)", [&] { frame->FindCommand(ID_VIEW_HIGHLIGHT_UNLISTED)->trigger(); }},
      {"fit to window, the unlisted pixels marked", [&] { frame->FindCommand(ID_VIEW_FIT_TO_WINDOW)->trigger(); }},
      {"clear the legend: colours again", [&] { frame->FindCommand(ID_CLEAR_LEGEND)->trigger(); }},
      {"Ctrl+A: select every row", [&] { table->selectAll(); }},
      {"Ctrl+C: copy every row (in the background)", [&] { Key(table, QKeySequence::Copy); }},
      {"Save As CSV, every row (in the background)", [&] { panel->SaveAsCsv(); }},
  };
  std::printf("%-52s %12s %12s\n", "action", "longest gap", "until idle");
  bool ok = true;
  for (const Step& step : steps) {
    if (application.limit >= 0) std::fprintf(stderr, "%s:\n", step.what);
    const Measured m = Measure(step.action, step.done ? step.done : idle);
    std::printf("%-52s %9.1f ms %9.0f ms\n", step.what, m.gap, m.total);
    ok = ok && m.gap < 50;
  }
  std::error_code noTable;
  const auto tableBytes = std::filesystem::file_size(work + "/table.csv", noTable);
  std::printf("rows: %d; clipboard: %lld characters; table: %lld bytes\n", panel->Model().rowCount(),
              static_cast<long long>(QGuiApplication::clipboard()->text().size()),
              noTable ? -1LL : static_cast<long long>(tableBytes));
  std::printf("status bar: %s\npanel: %s\n", qPrintable(frame->MessageText()), qPrintable(panel->StateText()));
  std::printf("every action under 50 ms: %s\n", ok ? "yes" : "NO");
  std::filesystem::remove_all(work);
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace spotwise

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  spotwise::TracingApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);  // the user's own settings stay as they are
  // Each run from none: a switch a run left on (the mark, a hidden panel)
  // would change what the next one measures.
  spotwise::CPeltraApp::OpenSettings()->clear();
  return spotwise::Main(app, argc, argv);
}
