// Where the time of loading a large BMP goes. The file (48 megapixels,
// 144 MB) is written once to the temporary folder and read from the page
// cache, as it is when a user browses or reports on files read before.
//
// The phases: allocating and first touching a fresh pixel block, copying
// the file into memory that is already touched, and mapping the file
// instead; then the whole load as CDibImage does it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/test_images.h"
#include "image/dib_image.h"
#include "platform/byte_stream.h"

namespace {

constexpr int kWidth = 8000;
constexpr int kHeight = 6000;

const std::string& BigFile() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "spotwise-loader-bench-48mp.bmp").string();
    if (!spotwise::bench::WriteTestBmp(p, "photo", kWidth, kHeight, 48)) std::abort();
    return p;
  }();
  return path;
}

std::size_t FileSize() { return std::filesystem::file_size(BigFile()); }

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(FileSize()));
}

// The whole load: headers, checks, pixel block, read.
void BM_LoadFromFile(benchmark::State& state) {
  const std::string& path = BigFile();
  for (auto _ : state) {
    spotwise::CDibImage image;
    if (!image.LoadFromFile(path)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image.Bits());
  }
  SetBytes(state);
}

// Phase: a fresh zero-filled block, first touched by writing every page.
void BM_FreshBlockFirstTouch(benchmark::State& state) {
  const std::size_t size = FileSize();
  for (auto _ : state) {
    auto* block = static_cast<std::uint8_t*>(std::calloc(size, 1));
    for (std::size_t i = 0; i < size; i += 4096) block[i] = 1;
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
  SetBytes(state);
}

// Phase: the file's bytes copied into memory that is already touched.
void BM_ReadIntoTouchedBlock(benchmark::State& state) {
  auto file = spotwise::FileStream::Open(BigFile());
  std::vector<std::uint8_t> block(FileSize(), 1);
  for (auto _ : state) {
    file->Seek(0);
    benchmark::DoNotOptimize(file->Read(block.data(), block.size()));
  }
  SetBytes(state);
}

// Phase: the fresh block and the copy together, as one read into new memory.
void BM_ReadIntoFreshBlock(benchmark::State& state) {
  auto file = spotwise::FileStream::Open(BigFile());
  const std::size_t size = FileSize();
  for (auto _ : state) {
    auto* block = static_cast<std::uint8_t*>(std::calloc(size, 1));
    file->Seek(0);
    benchmark::DoNotOptimize(file->Read(block, size));
    std::free(block);
  }
  SetBytes(state);
}

// The alternative: a private mapping of the file, every page read once.
void BM_MapPrivateAndTouch(benchmark::State& state) {
  const int fd = ::open(BigFile().c_str(), O_RDONLY);
  const std::size_t size = FileSize();
  for (auto _ : state) {
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) state.SkipWithError("mmap failed");
    const auto* bytes = static_cast<const std::uint8_t*>(map);
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; i += 4096) sum += bytes[i];
    benchmark::DoNotOptimize(sum);
    ::munmap(map, size);
  }
  ::close(fd);
  SetBytes(state);
}

// For scale: one pass over a loaded pixel block, 8 bytes at a time.
void BM_ScanLoadedBlock(benchmark::State& state) {
  spotwise::CDibImage image;
  image.LoadFromFile(BigFile());
  const std::size_t size = static_cast<std::size_t>(image.Stride()) * static_cast<std::size_t>(image.Height());
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, image.Bits() + i, 8);
      sum += word;
    }
    benchmark::DoNotOptimize(sum);
  }
  SetBytes(state);
}

BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreshBlockFirstTouch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadIntoTouchedBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadIntoFreshBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MapPrivateAndTouch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanLoadedBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
