// The plain way to put every core on the report of one image: all threads
// add the pixels of their band of rows into one flat table of 2^24 atomic
// counters, then each formats the colour lines of its share of the table,
// and the shares are written in order. The benchmarks time spotwise-cli's
// report of one large image against it and compare their output bytes.
//
//   spotwise-shared-table-report OUTPUT.txt IMAGE.bmp
//
// Only a 24-bit image is counted (exit status 1 otherwise).

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/dib_image.h"

namespace {

constexpr std::size_t kColors = std::size_t{1} << 24;

// "R+G+B" of a colour packed as GetPixel packs it (red in the low byte).
char* WriteColor(char* out, std::uint32_t color) {
  out = std::to_chars(out, out + 3, color & 255).ptr;
  *out++ = '+';
  out = std::to_chars(out, out + 3, (color >> 8) & 255).ptr;
  *out++ = '+';
  return std::to_chars(out, out + 3, (color >> 16) & 255).ptr;
}

template <typename Task>
void OnEveryCore(unsigned threads, Task task) {
  std::vector<std::thread> running;
  for (unsigned t = 1; t < threads; ++t) running.emplace_back(task, t);
  task(0);
  for (std::thread& thread : running) thread.join();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: spotwise-shared-table-report OUTPUT.txt IMAGE.bmp\n");
    return 2;
  }
  const std::string path = argv[2];
  spotwise::CDibImage image;
  if (!image.LoadFromFile(path) || image.BitCount() != 24) {
    std::fprintf(stderr, "%s: not a 24-bit BMP\n", argv[2]);
    return 1;
  }
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  // calloc: fresh zero pages, faulted in by whichever thread touches them.
  std::unique_ptr<std::uint32_t, decltype(&std::free)> table(
      static_cast<std::uint32_t*>(std::calloc(kColors, sizeof(std::uint32_t))), &std::free);
  if (!table) return 1;

  const int rows = image.Height(), width = image.Width();
  OnEveryCore(threads, [&](unsigned t) {
    for (int y = rows * static_cast<int>(t) / static_cast<int>(threads);
         y < rows * static_cast<int>(t + 1) / static_cast<int>(threads); ++y) {
      const std::uint8_t* p = image.Bits() + y * image.Stride();
      for (int x = 0; x < width; ++x, p += 3) {
        const std::uint32_t color = p[2] | p[1] << 8 | p[0] << 16;
        std::atomic_ref<std::uint32_t>(table.get()[color]).fetch_add(1, std::memory_order_relaxed);
      }
    }
  });

  // Each thread's share of the colours: its section lines and its table
  // rows, made at once.
  std::vector<std::string> section(threads), rowsText(threads);
  OnEveryCore(threads, [&](unsigned t) {
    char line[64];
    for (std::size_t c = kColors * t / threads; c < kColors * (t + 1) / threads; ++c) {
      const std::uint32_t count = table.get()[c];  // the threads that added have been joined
      if (count == 0) continue;
      char* color = line + 4;
      char* end = WriteColor(color, static_cast<std::uint32_t>(c));
      *end++ = '\t';
      end = std::to_chars(end, end + 11, count).ptr;
      section[t].append("RGB=", 4).append(color, end).append("\r\n", 2);
      rowsText[t].append(color, end).append("\t\r\n", 3);
    }
  });

  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  const std::string head = "Spotwise Report\r\nPer file:\r\n" + path + "\r\n";
  std::fwrite(head.data(), 1, head.size(), out);
  for (const std::string& text : section) std::fwrite(text.data(), 1, text.size(), out);
  const std::string table_head = "\r\nTable All Files:\r\nColor/Filename\t" + path + "\t\r\n";
  std::fwrite(table_head.data(), 1, table_head.size(), out);
  for (const std::string& text : rowsText) std::fwrite(text.data(), 1, text.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
