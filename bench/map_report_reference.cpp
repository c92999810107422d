// The plain way to write the colour report: one std::map lookup per pixel,
// read through CDibImage::GetPixel, and one map lookup per table cell. The
// benchmarks time spotwise-cli against it and compare their output bytes.
//
//   spotwise-map-report OUTPUT.txt IMAGE.bmp...
//
// Paths are written as given and sorted by bytes, as the program lists them.
// Only 24-bit images are counted; any other file gets a section without
// colour lines (the program would count its error picture instead).

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "image/dib_image.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: spotwise-map-report OUTPUT.txt IMAGE.bmp...\n");
    return 2;
  }
  using Histogram = std::map<std::uint32_t, std::int32_t>;
  const std::set<std::string> paths(argv + 2, argv + argc);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "Spotwise Report\r\n" << "Per file:\r\n";

  std::set<std::uint32_t> all;
  std::map<std::string, Histogram> perFile;
  for (const std::string& path : paths) {
    out << path << "\r\n";
    spotwise::CDibImage image;
    Histogram histogram;
    if (image.LoadFromFile(path) && image.BitCount() == 24) {
      // Row by row, the cache-friendly order, to give the map its best case.
      for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) ++histogram[image.GetPixel(x, y)];
      }
    }
    for (const auto& [colour, count] : histogram) {
      out << "RGB=" << (colour & 255) << '+' << ((colour >> 8) & 255) << '+' << ((colour >> 16) & 255) << '\t'
          << count << "\r\n";
      all.insert(colour);
    }
    if (!histogram.empty()) perFile.emplace(path, std::move(histogram));
  }

  out << "\r\n" << "Table All Files:\r\n" << "Color/Filename\t";
  for (const auto& [path, histogram] : perFile) out << path << '\t';
  out << "\r\n";
  for (std::uint32_t colour : all) {
    out << (colour & 255) << '+' << ((colour >> 8) & 255) << '+' << ((colour >> 16) & 255) << '\t';
    for (const auto& [path, histogram] : perFile) {
      const auto found = histogram.find(colour);
      out << (found == histogram.end() ? 0 : found->second) << '\t';
    }
    out << "\r\n";
  }
  out.close();
  return out ? 0 : 1;
}
