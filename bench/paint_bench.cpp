// What a repaint of the view costs with a small and with a huge image: the
// view converts and draws only the part of the image that is exposed, so
// a 100-megapixel image should cost no more than a 1-megapixel one. Runs on
// Qt's offscreen platform (set here unless QT_QPA_PLATFORM is given).
//
// The view is 1280 x 800 pixels, smaller than both images, as on a
// desktop; the second case exposes a quarter of it, as uncovering part of
// the window does. The repaint is measured at several zooms, with and
// without the counted colour's mark: each costs the view's size, never the
// image's.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <map>
#include <memory>

#include "analysis/document/peltra_doc.h"
#include "bench/test_images.h"
#include "null_services.h"
#include "platform/byte_stream.h"
#include "analysis/counting/incremental_color_tally.h"
#include "ui/interaction_hooks.h"
#include "ui/peltra_view.h"
#include "ui/qt_device_context.h"

namespace {

constexpr int kViewWidth = 1280;
constexpr int kViewHeight = 800;

// A document holding a square photo-like image of about that many
// megapixels, made once per size.
spotwise::CPeltraDoc& DocumentWith(int megapixels) {
  static spotwise::testing::NullServices services;
  static std::map<int, std::unique_ptr<spotwise::CPeltraDoc>> made;
  auto& slot = made[megapixels];
  if (!slot) {
    slot = std::make_unique<spotwise::CPeltraDoc>(services);
    const int side = megapixels == 1 ? 1000 : 10000;
    spotwise::MemoryStream stream(spotwise::bench::MakeTestBmp("photo", side, side, 3), "photo.bmp");
    slot->SelectImage("photo.bmp", &stream);
    if (slot->CurrentImageRefused()) std::abort();
  }
  return *slot;
}

// A full repaint of the shown view: paint event, adapter, Qt's drawing.
// arg 1: the zoom in percent (12 stands for 1/8, 50 for 1/2, ...); arg 2:
// 1 to mark the counted colour as well.
void BM_RepaintView(benchmark::State& state) {
  spotwise::testing::NullServices services;
  spotwise::QtInteractionHooks hooks;
  spotwise::CPeltraDoc& document = DocumentWith(static_cast<int>(state.range(0)));
  spotwise::CPeltraView view(document, services, hooks);
  view.resize(kViewWidth, kViewHeight);
  const auto percent = static_cast<int>(state.range(1));
  view.SetZoom(percent == 12 ? spotwise::ViewZoom::Fraction(1, 8) : spotwise::ViewZoom::Fraction(percent, 100), QPointF());
  if (state.range(2)) view.SetHighlightedColor(document.m_image.GetPixel(0, 0));
  view.show();
  QApplication::processEvents();
  for (auto _ : state) view.repaint();
}

// The document's picture drawn through the Qt adapter into an image, with
// the given share of the view exposed (arg 1: percent of each side).
void BM_DrawExposed(benchmark::State& state) {
  spotwise::CPeltraDoc& doc = DocumentWith(static_cast<int>(state.range(0)));
  QImage target(kViewWidth, kViewHeight, QImage::Format_RGB32);
  const auto share = static_cast<int>(state.range(1));
  const QRegion exposed(QRect(0, 0, kViewWidth * share / 100, kViewHeight * share / 100));
  for (auto _ : state) {
    QPainter painter(&target);
    spotwise::QtDeviceContext dc(painter, exposed, spotwise::CPeltraView::CaptionFont());
    doc.DrawImage(dc);
  }
}

// One slice of the Colours panel's count (2^21 pixels, as the panel takes
// them between events) of the 100-megapixel image: how long the window
// waits at most while the panel fills.
void BM_ColorPanelSlice(benchmark::State& state) {
  const spotwise::PixelRows24 rows = DocumentWith(100).CountedPixels();
  std::unique_ptr<spotwise::IncrementalColorTally> tally;
  for (auto _ : state) {
    state.PauseTiming();
    if (!tally || tally->Done()) {
      tally = std::make_unique<spotwise::IncrementalColorTally>(rows);
      tally->Step(1);  // the counters' allocation is timed once, below
    }
    state.ResumeTiming();
    tally->Step(std::int64_t{1} << 21);
  }
}

// The first slice, which also allocates and clears the 2^24 counters.
void BM_ColorPanelFirstSlice(benchmark::State& state) {
  const spotwise::PixelRows24 rows = DocumentWith(100).CountedPixels();
  for (auto _ : state) {
    spotwise::IncrementalColorTally tally(rows);
    tally.Step(std::int64_t{1} << 21);
    benchmark::DoNotOptimize(tally.Progress());
  }
}

BENCHMARK(BM_ColorPanelSlice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorPanelFirstSlice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintView)->ArgsProduct({{1, 100}, {12, 50, 100, 200, 800}, {0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintView)->ArgsProduct({{1, 100}, {12, 100, 800}, {1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawExposed)->ArgsProduct({{1, 100}, {100, 50}})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "1");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
