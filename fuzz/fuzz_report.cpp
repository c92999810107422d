// Fuzz target: the batch report over several images made from the bytes,
// compared byte for byte with a report composed here from a plain count (one
// GetPixel per pixel into a std::map), on one thread and on three workers,
// with thresholds so small that the streamed sections and the table made in
// parts on threads run on these few pixels. The counter table, which the
// report uses only from 2 million pixels on, is compared with the plain
// count directly. Then, as the bytes choose, one allocation of a run fails
// (the run must write the same report or end with the memory message and
// keep the old one), and the report goes to a missing folder, a folder, or
// through a symbolic link.
//
// The bytes: a flags byte (images 1 to 4; whether an allocation fails, on
// one thread or three; the output; whether the table is checked), two bytes for the allocation that fails, two for the thresholds,
// then each image: a mode byte, and either a raw file (a length byte and
// that many bytes) or a 24-bit picture (width and height up to 64, a palette
// of up to 256 colours, one palette index per pixel).

#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analysis/counting/color_tally.h"
#include "analysis/document/peltra_doc.h"
#include "bmp_builder.h"
#include "failing_allocations.h"
#include "fuzz_checks.h"
#include "fuzz_scratch.h"
#include "res/resource.h"

namespace {

using spotwise::fuzz::Require;

// Takes bytes from the input in turn; zeros once it is used up.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  std::vector<std::uint8_t> Take(std::size_t n) {
    std::vector<std::uint8_t> out;
    while (n-- > 0 && at_ < size_) out.push_back(data_[at_++]);
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::vector<std::uint8_t> MakeImage(Bytes& in) {
  const std::uint8_t mode = in.Next();
  if (mode & 1) return in.Take(in.Next() + 256u * (mode >> 7));  // a raw file, refused or not
  const int width = 1 + in.Next() % 64, height = 1 + in.Next() % 64;
  const std::size_t colors = 1 + in.Next();
  std::vector<spotwise::testing::Rgb> palette(colors);
  for (auto& c : palette) c = {in.Next(), in.Next(), in.Next()};
  std::vector<std::vector<spotwise::testing::Rgb>> rows(static_cast<std::size_t>(height));
  for (auto& row : rows) {
    for (int x = 0; x < width; ++x) row.push_back(palette[in.Next() % colors]);
  }
  return spotwise::testing::BuildBmp(spotwise::testing::Bmp24(rows, /*topDown=*/(mode & 2) != 0));
}

using PlainCount = std::map<spotwise::PixelColor, std::int64_t>;

PlainCount CountPlainly(const spotwise::CDibImage& image) {
  PlainCount counts;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) ++counts[image.GetPixel(x, y)];
  }
  return counts;
}

// What the report must say of one file: its own pixels if it is a 24-bit
// BMP the reader takes, else the error picture's.
PlainCount ExpectedCount(const std::string& path) {
  spotwise::CDibImage image;
  if (image.LoadFromFile(path, spotwise::ImageKinds::kOnly24Bit) != 1 || image.BitCount() != 24) {
    Require(image.LoadResourceBitmap(spotwise::IDB_INCOMPATIBLE) == 1);
  }
  return CountPlainly(image);
}

std::string ColorText(spotwise::PixelColor c) {
  return std::to_string(c & 255) + "+" + std::to_string((c >> 8) & 255) + "+" + std::to_string((c >> 16) & 255);
}

std::string ExpectedReport(const std::set<std::string>& paths) {
  std::string text = "Spotwise Report\r\nPer file:\r\n";
  std::map<std::string, PlainCount> columns;
  std::set<spotwise::PixelColor> colors;
  for (const std::string& path : paths) {
    const PlainCount counts = ExpectedCount(path);
    text += path + "\r\n";
    for (const auto& [color, count] : counts) {
      text += "RGB=" + ColorText(color) + "\t" + std::to_string(count) + "\r\n";
      colors.insert(color);
    }
    if (!counts.empty()) columns[path] = counts;
  }
  text += "\r\nTable All Files:\r\nColor/Filename\t";
  for (const auto& [path, counts] : columns) text += path + "\t";
  text += "\r\n";
  for (const spotwise::PixelColor color : colors) {
    text += ColorText(color) + "\t";
    for (const auto& [path, counts] : columns) {
      const auto at = counts.find(color);
      text += std::to_string(at == counts.end() ? 0 : at->second) + "\t";
    }
    text += "\r\n";
  }
  return text;
}

// The counter table against the plain count, on one thread and shared by
// three.
void CheckTable(const std::string& path) {
  spotwise::CDibImage image;
  if (image.LoadFromFile(path, spotwise::ImageKinds::kOnly24Bit) != 1 || image.BitCount() != 24) return;
  const spotwise::PixelRows24 rows{image.Bits(), image.Width(), image.Height(), image.Stride()};
  const PlainCount plain = CountPlainly(image);
  for (const int threads : {1, 3}) {
    PlainCount tallied;
    for (const auto& entry : spotwise::TallyColorsInTable(rows, threads)) {
      Require(entry.count >= 1);
      tallied[entry.color] = entry.count;
    }
    Require(tallied == plain);
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class RecordingServices final : public spotwise::DesktopServices {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void SetStatusText(const std::string&) override {}
  bool OpenWithDefaultProgram(const std::string&) override { return false; }
  std::vector<std::string> messages;
};

struct Run {
  bool written;
  std::vector<std::string> messages;
};

Run Report(const std::set<std::string>& paths, const std::string& out, int jobs,
           const spotwise::ReportThresholds& thresholds, long failAt = 0) {
  RecordingServices services;
  spotwise::CPeltraDoc doc(services);
  for (const std::string& path : paths) doc.AddImageFile(path);
  std::string target = out;
  if (failAt > 0) spotwise::testing::FailingAllocations::Arm(failAt);
  const bool written = doc.WriteReport(std::move(target), jobs, thresholds);
  spotwise::testing::FailingAllocations::Disarm();
  return {written, std::move(services.messages)};
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

bool IsMemoryMessage(const std::string& text, const std::string& out) {
  return text.rfind("Cannot write the report " + out + ":\nnot enough memory", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const spotwise::fuzz::Scratch scratch;
  std::filesystem::remove_all(scratch.Path("run"));
  const std::string folder = scratch.Path("run");
  Require(std::filesystem::create_directory(folder));

  Bytes in(data, size);
  const std::uint8_t flags = in.Next();
  const long failAt = (flags & 4) ? 1 + in.Next() + 256L * in.Next() : 0;
  spotwise::ReportThresholds small;
  small.tablePartText = 256 + in.Next() * 64u;
  small.sectionTextMaxColors = in.Next() % 32;

  std::set<std::string> paths;
  const int images = 1 + (flags & 3);
  for (int i = 0; i < images; ++i) {
    const std::string path = folder + "/image-" + std::to_string(i) + ".bmp";
    const std::vector<std::uint8_t> bytes = MakeImage(in);
    scratch.Write(path, bytes.data(), bytes.size());
    paths.insert(path);
    // Each table is 64 MB to make and clear, which dominates: not always.
    if (flags & 128) CheckTable(path);
  }
  const std::string expected = ExpectedReport(paths);

  // The report, on one thread and on three, is the plain count's.
  const std::string out = folder + "/report.txt";
  for (const int jobs : {1, 3}) {
    const Run run = Report(paths, out, jobs, small);
    Require(run.written);
    Require(ReadAll(out) == expected);
  }
  const std::set<std::string> names = NamesIn(folder);

  // One allocation fails: the same report, or the memory message, the old
  // report kept and no temporary file left.
  if (failAt > 0) {
    const std::string old = "the old report";
    scratch.Write(out, reinterpret_cast<const std::uint8_t*>(old.data()), old.size());
    const Run run = Report(paths, out, (flags & 8) ? 3 : 1, small, failAt);
    Require(NamesIn(folder) == names);
    if (run.written) {
      Require(ReadAll(out) == expected);
    } else {
      Require(!run.messages.empty() && IsMemoryMessage(run.messages.back(), out));
      Require(ReadAll(out) == old);
    }
  }

  // Where the report goes: a missing folder or a folder fails with the
  // reason; through a link the report lands where the link points.
  switch ((flags >> 4) & 3) {
    case 1: {
      const std::string missing = folder + "/no folder/report.txt";
      const Run run = Report(paths, missing, 1, small);
      Require(!run.written && !run.messages.empty());
      Require(run.messages.back() == "Cannot write the report " + missing + ":\n" + std::strerror(ENOENT));
      break;
    }
    case 2: {
      const Run run = Report(paths, folder, 1, small);
      Require(!run.written && !run.messages.empty());
      Require(run.messages.back().rfind("Cannot write the report " + folder + ":\n", 0) == 0);
      Require(NamesIn(folder) == names);
      break;
    }
    case 3: {
#if defined(_WIN32)
      break;  // symbolic links need a privilege there
#else
      const std::string link = folder + "/link.txt", linked = folder + "/linked.txt";
      Require(::symlink("linked.txt", link.c_str()) == 0);
      if (flags & 64) scratch.Write(linked, data, 0);  // else the link dangles
      const Run run = Report(paths, link, 1, small);
      Require(run.written);
      struct stat info {};
      Require(::lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode));
      Require(ReadAll(linked) == expected);
      break;
#endif
    }
    default:
      break;
  }
  return 0;
}
