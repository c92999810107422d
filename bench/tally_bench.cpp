// The inner loops of counting, on images already in memory: one colour
// (CountColorAt's scan) and every colour (BuildHistogram's tally), each
// beside the plain per-pixel loop it replaces.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "analysis/counting/color_counter_table.h"
#include "analysis/counting/color_tally.h"
#include "bench/test_images.h"
#include "image/dib_image.h"
#include "platform/byte_stream.h"

namespace {

using spotwise::CDibImage;
using spotwise::PixelRows24;

// Test pictures, made once per process.
const CDibImage& Picture(const std::string& kind, int width, int height) {
  static std::map<std::tuple<std::string, int, int>, std::unique_ptr<CDibImage>> made;
  auto& slot = made[{kind, width, height}];
  if (!slot) {
    slot = std::make_unique<CDibImage>();
    spotwise::MemoryStream stream(spotwise::bench::MakeTestBmp(kind, width, height, 7));
    if (!slot->LoadFromStream(stream)) std::abort();
  }
  return *slot;
}

PixelRows24 RowsOf(const CDibImage& image) {
  return {image.Bits(), image.Width(), image.Height(), image.Stride()};
}

const char* KindName(std::int64_t k) {
  const char* const kinds[] = {"photo", "random", "segmented", "colors10", "mask", "colors1000"};
  return kinds[k];
}

void SetPixels(benchmark::State& state, const CDibImage& image) {
  state.counters["Mpixel/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * image.Width() * image.Height() / 1e6, benchmark::Counter::kIsRate);
}

// --- One colour on 48 megapixels ---

// The walk as the document first did it: column by column, GetPixel each.
void BM_CountColor_ColumnMajorGetPixel(benchmark::State& state) {
  const CDibImage& image = Picture("photo", 8000, 6000);
  const spotwise::PixelColor target = image.GetPixel(100, 100);
  for (auto _ : state) {
    std::int32_t count = 0;
    for (int i = 0; i < image.Width(); ++i)
      for (int j = 0; j < image.Height(); ++j) count += image.GetPixel(i, j) == target;
    benchmark::DoNotOptimize(count);
  }
  SetPixels(state, image);
}

// Row by row, GetPixel each: what the cache-friendly order alone gives.
void BM_CountColor_RowMajorGetPixel(benchmark::State& state) {
  const CDibImage& image = Picture("photo", 8000, 6000);
  const spotwise::PixelColor target = image.GetPixel(100, 100);
  for (auto _ : state) {
    std::int32_t count = 0;
    for (int j = 0; j < image.Height(); ++j)
      for (int i = 0; i < image.Width(); ++i) count += image.GetPixel(i, j) == target;
    benchmark::DoNotOptimize(count);
  }
  SetPixels(state, image);
}

// CountColorAt's scan: the pixel block read directly, 16 pixels at a time.
void BM_CountColor_Rows(benchmark::State& state) {
  const CDibImage& image = Picture("photo", 8000, 6000);
  const spotwise::PixelColor target = image.GetPixel(100, 100);
  for (auto _ : state) benchmark::DoNotOptimize(spotwise::CountColorInRows(RowsOf(image), target));
  SetPixels(state, image);
}

// --- Every colour, 12 megapixels (arg 0: photo, 1: random, 2: segmented, 3: ten
// colours shuffled, 4: a black-and-white mask, 5: a thousand colours shuffled) ---

void BM_Tally_MapPerPixel(benchmark::State& state) {
  const CDibImage& image = Picture(KindName(state.range(0)), 4000, 3000);
  for (auto _ : state) {
    std::map<std::uint32_t, std::int32_t> histogram;
    for (int j = 0; j < image.Height(); ++j)
      for (int i = 0; i < image.Width(); ++i) ++histogram[image.GetPixel(i, j)];
    benchmark::DoNotOptimize(histogram.size());
  }
  SetPixels(state, image);
}

// arg 1: threads sharing the table.
void BM_Tally_Table(benchmark::State& state) {
  const CDibImage& image = Picture(KindName(state.range(0)), 4000, 3000);
  const int threads = static_cast<int>(state.range(1));
  spotwise::TallyColorsInTable(RowsOf(image), threads);  // the table is made once per thread
  for (auto _ : state) benchmark::DoNotOptimize(spotwise::TallyColorsInTable(RowsOf(image), threads).size());
  SetPixels(state, image);
}

// The shared table's way of adding (through each thread's cache of pending
// counts) on one thread, against the plain adds of BM_Tally_Table/kind/1:
// what the cache costs a thread.
void BM_Tally_SharedAddsOnOneThread(benchmark::State& state) {
  const CDibImage& image = Picture(KindName(state.range(0)), 4000, 3000);
  static spotwise::ColorCounterTable table;
  for (auto _ : state) {
    table.AddRowsShared(RowsOf(image), 0, image.Height());
    table.Clear();
  }
  SetPixels(state, image);
}

// The same with the table made anew each time, as a report's first image
// finds it.
void BM_Tally_FreshTable(benchmark::State& state) {
  const CDibImage& image = Picture(KindName(state.range(0)), 4000, 3000);
  const int threads = static_cast<int>(state.range(1));
  for (auto _ : state) {
    spotwise::ReleaseTallyTable();
    benchmark::DoNotOptimize(spotwise::TallyColorsInTable(RowsOf(image), threads).size());
  }
  SetPixels(state, image);
}

void BM_Tally_Sort(benchmark::State& state) {
  const CDibImage& image = Picture(KindName(state.range(0)), 4000, 3000);
  for (auto _ : state) benchmark::DoNotOptimize(spotwise::TallyColorsBySorting(RowsOf(image)).size());
  SetPixels(state, image);
}

// --- Every colour of a small image, 640 x 480: sort or table ---

void BM_SmallTally_Sort(benchmark::State& state) {
  const CDibImage& image = Picture(KindName(state.range(0)), 640, 480);
  for (auto _ : state) benchmark::DoNotOptimize(spotwise::TallyColorsBySorting(RowsOf(image)).size());
  SetPixels(state, image);
}

void BM_SmallTally_Table(benchmark::State& state) {
  const CDibImage& image = Picture(KindName(state.range(0)), 640, 480);
  spotwise::TallyColorsInTable(RowsOf(image));
  for (auto _ : state) benchmark::DoNotOptimize(spotwise::TallyColorsInTable(RowsOf(image)).size());
  SetPixels(state, image);
}

// The table's own cost when it is made anew for every image.
void BM_SmallTally_FreshTable(benchmark::State& state) {
  const CDibImage& image = Picture(KindName(state.range(0)), 640, 480);
  for (auto _ : state) {
    spotwise::ReleaseTallyTable();
    benchmark::DoNotOptimize(spotwise::TallyColorsInTable(RowsOf(image)).size());
  }
  SetPixels(state, image);
}

// The small hash table a report of small images of few colours counts in.
void BM_SmallTally_FewColors(benchmark::State& state) {
  const CDibImage& image = Picture(KindName(state.range(0)), 640, 480);
  for (auto _ : state) benchmark::DoNotOptimize(spotwise::TallyFewColors(RowsOf(image)));
  SetPixels(state, image);
}

BENCHMARK(BM_CountColor_ColumnMajorGetPixel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CountColor_RowMajorGetPixel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CountColor_Rows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tally_MapPerPixel)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Tally_Table)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 4, 8, 15}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tally_FreshTable)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 4, 8, 15}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tally_SharedAddsOnOneThread)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tally_Sort)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallTally_Sort)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallTally_Table)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallTally_FreshTable)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallTally_FewColors)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
