// Writes the reports of shards of made-up images straight from histograms,
// for the merge benchmarks (bench/merge_compare): a report over millions of
// colours per image without decoding any image. Deterministic for a seed.
//
//   spotwise-make-shard-reports FOLDER SHARDS IMAGES_PER_SHARD COLOURS SEED [--single]
//
// Image i (from 0) of shard s is named FOLDER/images/s-i.bmp in the reports
// and has COLOURS distinct colours (up to 16777216), each with a count from
// 1 to 1000. FOLDER/shard-s.txt gets each shard; with --single also
// FOLDER/single.txt, the report of one run over every image.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "analysis/report/color_report.h"

namespace {

constexpr std::uint64_t kAllColors = std::uint64_t{1} << 24;

// splitmix64: the same numbers on any machine.
std::uint64_t Next(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// colours distinct colours, picked by a walk that takes each colour with the
// right chance and so is ascending already.
spotwise::ColorHistogram MadeUpHistogram(std::uint64_t colours, std::uint64_t seed) {
  std::vector<spotwise::ColorHistogram::Entry> entries;
  entries.reserve(colours);
  std::uint64_t state = seed;
  std::uint64_t left = colours;
  for (std::uint64_t color = 0; color < kAllColors && left > 0; ++color) {
    // Take it with chance left / (colours still to pass).
    if (Next(state) % (kAllColors - color) < left) {
      entries.push_back({static_cast<spotwise::PixelColor>(color), static_cast<std::int32_t>(Next(state) % 1000 + 1)});
      --left;
    }
  }
  spotwise::ColorHistogram histogram;
  histogram.AssignSorted(std::move(entries));
  return histogram;
}

bool WriteReport(const std::string& path, const std::vector<std::pair<std::string, std::uint64_t>>& images,
                 std::uint64_t colours) {
  spotwise::AtomicFile file(path);
  {
    spotwise::ColorReport report([&file](std::string_view text) { file.Write(text); });
    for (const auto& [name, seed] : images) report.AddImage(name, MadeUpHistogram(colours, seed));
    report.Finish();
  }
  if (file.Commit()) return true;
  std::fprintf(stderr, "%s: %s\n", path.c_str(), file.Error().c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool single = argc == 7 && std::strcmp(argv[6], "--single") == 0;
  if (argc != 6 && !single) {
    std::fprintf(stderr, "usage: spotwise-make-shard-reports FOLDER SHARDS IMAGES_PER_SHARD COLOURS SEED [--single]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const long shards = std::strtol(argv[2], nullptr, 10);
  const long perShard = std::strtol(argv[3], nullptr, 10);
  const std::uint64_t colours = std::strtoull(argv[4], nullptr, 10);
  const std::uint64_t seed = std::strtoull(argv[5], nullptr, 10);
  if (shards < 1 || perShard < 0 || colours > kAllColors) {
    std::fprintf(stderr, "spotwise-make-shard-reports: SHARDS from 1, COLOURS up to 16777216\n");
    return 2;
  }
  std::vector<std::pair<std::string, std::uint64_t>> all;
  for (long s = 0; s < shards; ++s) {
    std::vector<std::pair<std::string, std::uint64_t>> images;
    for (long i = 0; i < perShard; ++i) {
      // Zero-padded, so the names sort in the order they are made.
      char name[64];
      std::snprintf(name, sizeof name, "%s/images/%04ld-%04ld.bmp", folder.c_str(), s, i);
      images.emplace_back(name, seed * 1000003 + static_cast<std::uint64_t>(s * perShard + i));
    }
    if (!WriteReport(folder + "/shard-" + std::to_string(s) + ".txt", images, colours)) return 1;
    all.insert(all.end(), images.begin(), images.end());
  }
  if (single && !WriteReport(folder + "/single.txt", all, colours)) return 1;
  return 0;
}
