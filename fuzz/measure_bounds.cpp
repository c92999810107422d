// Measures the reader's bounds that docs/reliability.md states: the peak heap
// a load of an n-byte input takes, and the time a hostile header takes to be
// refused, through memory and through a real file.
//
//   build/fuzz/measure_bounds [FILE...]
//
// With no arguments it measures the built-in worst cases; with files (e.g.
// fuzz/corpus/bmp/*) it measures those and prints the largest ratio of peak
// heap to input size. The heap is counted by wrapping the C allocator, so
// this program is not built under the sanitizers, which bring their own.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/dib_image.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {

std::size_t g_live = 0;
std::size_t g_peak = 0;

void Count(void* block) {
  if (!block) return;
  g_live += malloc_usable_size(block);
  g_peak = std::max(g_peak, g_live);
}
void Uncount(void* block) {
  if (block) g_live -= malloc_usable_size(block);
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) {
  void* block = __libc_malloc(size);
  Count(block);
  return block;
}
void* calloc(std::size_t count, std::size_t size) {
  void* block = __libc_calloc(count, size);
  Count(block);
  return block;
}
void* realloc(void* old, std::size_t size) {
  Uncount(old);
  void* block = __libc_realloc(old, size);
  Count(block ? block : old);
  return block;
}
void free(void* block) {
  Uncount(block);
  __libc_free(block);
}
}

namespace {

using spotwise::CDibImage;
using spotwise::FileStream;
using spotwise::MemoryStream;

struct Measurement {
  std::size_t peakHeap;  // bytes above what was live before the load
  int loaded;
  double memoryNs;       // per load from a MemoryStream
  double fileNs;         // per load from a FileStream over the same bytes
};

Measurement Measure(const std::vector<std::uint8_t>& bytes) {
  Measurement m{};
  {
    MemoryStream stream(bytes);
    CDibImage image;
    const std::size_t before = g_live;
    g_peak = g_live;
    m.loaded = image.LoadFromStream(stream);
    m.peakHeap = g_peak - before;
  }
  // Repeat for about a tenth of a second to time one load.
  auto time = [](auto&& load) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    long runs = 0;
    while (Clock::now() - start < std::chrono::milliseconds(100)) {
      for (int i = 0; i < 16; ++i, ++runs) load();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(runs);
  };
  CDibImage image;
  m.memoryNs = time([&] {
    MemoryStream stream(bytes);
    image.LoadFromStream(stream);
  });
  char path[] = "/tmp/spotwise_bounds_XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
    m.fileNs = time([&] { image.LoadFromFile(path); });
  }
  if (fd >= 0) {
    ::close(fd);
    ::unlink(path);
  }
  return m;
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A BMP of the given shape over `body` bytes of pixel data (bfSize counts them).
std::vector<std::uint8_t> Header(std::int32_t width, std::int32_t height, std::uint16_t bits, std::size_t body) {
  const std::size_t table = static_cast<std::size_t>(spotwise::NumColorEntries(bits)) * 4;
  std::vector<std::uint8_t> b(54 + table + body, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, static_cast<std::uint32_t>(54 + table));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(width));
  Put32(b, 22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = static_cast<std::uint8_t>(bits);
  b[29] = static_cast<std::uint8_t>(bits >> 8);
  return b;
}

void Report(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const Measurement m = Measure(bytes);
  std::printf("%-52s %10zu %10zu %6.2f %-6s %10.0f %10.0f\n", name.c_str(), bytes.size(), m.peakHeap,
              static_cast<double>(m.peakHeap) / static_cast<double>(std::max<std::size_t>(bytes.size(), 1)),
              m.loaded ? "loads" : "refused", m.memoryNs, m.fileNs);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%-52s %10s %10s %6s %-6s %10s %10s\n", "input", "bytes", "peak heap", "ratio", "result", "ns (mem)",
              "ns (file)");
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::ifstream file(argv[i], std::ios::binary);
      const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      Report(argv[i], bytes);
    }
    return 0;
  }
  // Refusals: the headers that ask for the most.
  Report("30000 x 30000 x 24 over 100 bytes", Header(30000, 30000, 24, 100));
  Report("20000 x 20000 x 24 over 100 bytes (holdable)", Header(20000, 20000, 24, 100));
  Report("46340 x 46340 x 8 over 100 bytes (reads 1 KB table)", Header(46340, 46340, 8, 100));
  Report("2^31-1 x 1 x 32 over 100 bytes", Header(0x7fffffff, 1, 32, 100));
  std::vector<std::uint8_t> lastByteMissing = Header(4096, 4096, 24, 4096 * 4096 * 3);
  lastByteMissing.pop_back();
  Report("4096 x 4096 x 24, last pixel byte missing", lastByteMissing);
  // Loads: the block is at most the file's size; a top-down picture adds one row.
  Report("4096 x 4096 x 24 bottom-up", Header(4096, 4096, 24, 4096 * 4096 * 3));
  Report("4096 x 4096 x 24 top-down", Header(4096, -4096, 24, 4096 * 4096 * 3));
  Report("16777216 x 1 x 24 top-down (one 48 MiB row)", Header(16777216, -1, 24, 16777216 * 3));
  Report("1 x 1 x 24", Header(1, 1, 24, 4));
  Report("1 x 1 x 8 (256-entry table)", Header(1, 1, 8, 4));
  return 0;
}
