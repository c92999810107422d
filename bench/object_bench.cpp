// Labels the objects of one BMP and says how long it took: the labelling and
// the per-colour summary only, the image already loaded.
//
//   spotwise-object-bench [--threads N] [--connectivity 4|8] [--repeat R] IMAGE.bmp
//
// Prints "seconds S" (the median of R runs), "objects N", "extra_mb M"
// (the most memory the labelling and its result held at once beyond the
// loaded image: every allocation is counted), then what a double-click in
// the window costs on the pixel (0, 0): "one_colour_seconds S" (its
// colour's objects counted) and "trace_seconds S pixels N" (its object
// traced), and last one line per colour: "colour RRGGBB objects N".

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "analysis/objects/object_labeling.h"
#include "analysis/objects/object_summary.h"
#include "analysis/objects/object_trace.h"
#include "image/dib_image.h"

namespace {

// Bytes allocated and not yet freed, and the most there were since the
// last reset. Each block carries its size in front of it.
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};
constexpr std::size_t kHeader = 16;

void* Allocate(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (!block) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::int64_t live = g_live += static_cast<std::int64_t>(size);
  for (std::int64_t peak = g_peak; live > peak && !g_peak.compare_exchange_weak(peak, live);) {
  }
  return static_cast<char*>(block) + kHeader;
}

void Free(void* pointer) {
  if (!pointer) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  g_live -= static_cast<std::int64_t>(*static_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* pointer) noexcept { Free(pointer); }
void operator delete[](void* pointer) noexcept { Free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Free(pointer); }

int main(int argc, char** argv) {
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  int repeat = 5;
  spotwise::Connectivity connectivity = spotwise::Connectivity::kEight;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--connectivity") && i + 1 < argc) {
      connectivity = std::atoi(argv[++i]) == 4 ? spotwise::Connectivity::kFour : spotwise::Connectivity::kEight;
    } else {
      path = argv[i];
    }
  }
  if (!path) {
    std::fprintf(stderr, "usage: spotwise-object-bench [--threads N] [--connectivity 4|8] [--repeat R] IMAGE.bmp\n");
    return 2;
  }
  spotwise::CDibImage image;
  if (!image.LoadFromFile(path) || image.BitCount() != 24) {
    std::fprintf(stderr, "cannot load %s as a 24-bit BMP\n", path);
    return 1;
  }
  // Rows from the top, as the window and the command line label them.
  const spotwise::DibLayout& layout = image.Layout();
  spotwise::PixelRows24 rows{image.Bits(), image.Width(), image.Height(), layout.stride};
  if (layout.bottomUp) {
    rows.bits += (layout.rows - 1) * layout.stride;
    rows.stride = -layout.stride;
  }
  const std::int64_t before = g_live;
  g_peak = before;
  spotwise::ObjectLabelingOptions options;
  options.connectivity = connectivity;
  options.threads = spotwise::UsefulLabelingThreads(std::int64_t{rows.width} * rows.height, threads);
  std::vector<double> seconds;
  std::vector<spotwise::ObjectSummary> summaries;
  std::size_t objects = 0;
  for (int r = 0; r < repeat; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<spotwise::ImageObject> found = spotwise::LabelObjects(rows, options);
    summaries = spotwise::SummarizeObjects(found);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    objects = found.size();
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("seconds %.6f\nobjects %zu\nextra_mb %.1f\n", seconds[seconds.size() / 2], objects,
              static_cast<double>(g_peak - before) / 1048576.0);

  const spotwise::PixelColor corner = spotwise::ColorAt(spotwise::RowAt(rows, 0));
  const spotwise::OneColorKeys keys(corner);
  spotwise::ObjectLabelingOptions one = options;
  one.keys = &keys;
  auto start = std::chrono::steady_clock::now();
  const std::size_t cornerObjects = spotwise::LabelObjects(rows, one).size();
  const double oneColour = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  start = std::chrono::steady_clock::now();
  const auto traced = spotwise::TraceObjectAt(rows, 0, 0, connectivity);
  const double trace = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("one_colour_seconds %.6f objects %zu\ntrace_seconds %.6f pixels %lld\n", oneColour, cornerObjects, trace,
              static_cast<long long>(traced ? traced->object.pixels : 0));
  for (const spotwise::ObjectSummary& s : summaries)
    std::printf("colour %02X%02X%02X objects %lld\n", spotwise::RedOf(s.key), spotwise::GreenOf(s.key),
                spotwise::BlueOf(s.key), static_cast<long long>(s.objects));
  return 0;
}
