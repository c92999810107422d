// Files of every BMP kind as today's encoders write them (ImageMagick's
// BMP:, BMP2: and BMP3:, Pillow's modes, netpbm's ppmtobmp, ffmpeg's pixel
// formats): with --all-bmp their counts must equal those of Pillow's decoded
// pixels; without it, every kind but the 40-byte 24-bit one keeps today's
// refusal. The files are made by the test from two small pictures (one of
// many colours, an odd width for row padding; one of few colours for the
// palette and run-length kinds). A missing tool skips its files.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <tuple>

#include "run_process.h"
#include "temp_dir.h"

namespace spotwise {
namespace {

using Color = std::tuple<int, int, int>;
using Histogram = std::map<Color, long>;

constexpr const char* kImageMagick = "convert-im6.q16";
constexpr const char* kPython = "/usr/bin/python3";

// The report's section of one image, as a histogram.
Histogram ReportHistogram(const std::string& report, const std::string& image) {
  Histogram histogram;
  std::size_t at = report.find("\r\n" + image + "\r\n");
  if (at == std::string::npos) return histogram;
  at += image.size() + 4;
  for (std::size_t end; (end = report.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = report.substr(at, end - at);
    int r, g, b;
    long n;
    if (std::sscanf(line.c_str(), "RGB=%d+%d+%d\t%ld", &r, &g, &b, &n) != 4) break;
    histogram[{r, g, b}] = n;
  }
  return histogram;
}

// Pillow's decoded pixels of each file: "path", then "r g b count" lines,
// then "end".
constexpr const char* kPillowHistograms =
    "import sys\n"
    "from PIL import Image\n"
    "for path in sys.argv[1:]:\n"
    "    print(path)\n"
    "    with Image.open(path) as im:\n"
    "        for n, (r, g, b) in im.convert('RGB').getcolors(1 << 24):\n"
    "            print(r, g, b, n)\n"
    "    print('end')\n";

std::map<std::string, Histogram> PillowHistograms(const std::vector<std::string>& paths) {
  std::vector<std::string> args = {kPython, "-c", kPillowHistograms};
  args.insert(args.end(), paths.begin(), paths.end());
  const auto r = testing::RunProcess(args);
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, Histogram> out;
  std::istringstream lines(r.out);
  for (std::string path; std::getline(lines, path);) {
    Histogram& h = out[path];
    for (std::string line; std::getline(lines, line) && line != "end";) {
      int red, green, blue;
      long n;
      std::istringstream(line) >> red >> green >> blue >> n;
      h[{red, green, blue}] = n;
    }
  }
  return out;
}

// Whether the file is the one kind read without --all-bmp: a 40-byte
// header, 24 bits, no compression.
bool IsPlain24Bit(const std::string& bytes) {
  auto u = [&](std::size_t at, int n) {
    unsigned v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
  };
  return bytes.size() >= 54 && u(14, 4) == 40 && u(28, 2) == 24 && u(30, 4) == 0;
}

class EveryBmpKindEncodersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::ProgramExists(kImageMagick)) GTEST_SKIP() << kImageMagick << " is not installed (imagemagick)";
    if (testing::RunProcess({kPython, "-c", "import PIL.Image"}).status != 0) GTEST_SKIP() << "no Pillow (python3-pil)";
    many = dir / "many.ppm";
    few = dir / "few.ppm";
    two = dir / "two.ppm";
    Make({kImageMagick, "rose:", "-resize", "37x23!", many});
    Make({kImageMagick, "rose:", "-resize", "37x23!", "-colors", "12", few});
    Make({kImageMagick, "rose:", "-resize", "37x23!", "-monochrome", two});
  }

  void Make(const std::vector<std::string>& args) {
    const auto r = testing::RunProcess(args);
    ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
  }
  // A file from a tool that writes to standard output.
  void MakeFromOutput(const std::vector<std::string>& args, const std::string& path) {
    const auto r = testing::RunProcess(args);
    ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
    testing::WriteFile(path, std::vector<std::uint8_t>(r.out.begin(), r.out.end()));
  }

  std::string many, few, two;
  testing::TempDir dir;
};

TEST_F(EveryBmpKindEncodersTest, CountsEqualPillowsPixelsWithTheSwitchAndTodaysRefusalsWithout) {
  std::vector<std::string> files;
  auto im = [&](const std::string& name, std::vector<std::string> args) {
    const std::string path = dir / name;
    args.insert(args.begin(), kImageMagick);
    args.back() += path;
    Make(args);
    files.push_back(path);
  };
  im("im-bmp.bmp", {many, "BMP:"});                                  // 124-byte header, 24 bits
  im("im-bmp2.bmp", {many, "BMP2:"});                                // 12-byte core header
  im("im-bmp3.bmp", {many, "-type", "truecolor", "BMP3:"});           // the classic kind
  im("im-bmp-palette.bmp", {few, "-type", "palette", "BMP:"});        // 4 bits, 124-byte header
  im("im-bmp2-palette.bmp", {few, "-type", "palette", "BMP2:"});      // 4 bits, 3-byte table
  im("im-bmp3-palette.bmp", {few, "-type", "palette", "BMP3:"});
  im("im-bmp3-rle8.bmp", {few, "-type", "palette", "-compress", "RLE", "BMP3:"});
  im("im-bmp3-bilevel.bmp", {two, "-type", "bilevel", "BMP3:"});
  im("im-bmp-rgb565.bmp", {many, "-define", "bmp:subtype=RGB565", "BMP:"});
  im("im-bmp-argb.bmp", {many, "-alpha", "on", "BMP:"});             // 32 bits with masks

  const char* pillow =
      "import sys\n"
      "from PIL import Image\n"
      "src, out = sys.argv[1], sys.argv[2]\n"
      "im = Image.open(src).convert('RGB')\n"
      "for mode in ['1', 'L', 'RGB', 'RGBA']:\n"
      "    im.convert(mode).save(out + mode + '.bmp')\n"
      "im.convert('P', palette=Image.ADAPTIVE, colors=20).save(out + 'P.bmp')\n";
  Make({kPython, "-c", pillow, many, dir / "pillow-"});
  for (const char* mode : {"1", "L", "RGB", "RGBA", "P"}) files.push_back(dir / (std::string("pillow-") + mode + ".bmp"));

  if (testing::ProgramExists("ppmtobmp")) {
    for (const auto& [name, source] : {std::pair{"netpbm-4bit.bmp", few}, {"netpbm-1bit.bmp", two}, {"netpbm-24.bmp", many}}) {
      MakeFromOutput({"ppmtobmp", source}, dir / name);
      files.push_back(dir / name);
    }
    MakeFromOutput({"ppmtobmp", "-os2", few}, dir / "netpbm-os2.bmp");
    files.push_back(dir / "netpbm-os2.bmp");
  }
  if (testing::ProgramExists("ffmpeg")) {
    for (const char* format : {"bgr24", "rgb555", "pal8", "rgb565", "bgra", "monob"}) {
      const std::string path = dir / (std::string("ffmpeg-") + format + ".bmp");
      Make({"ffmpeg", "-v", "error", "-y", "-i", many, "-pix_fmt", format, path});
      files.push_back(path);
    }
  }

  const std::map<std::string, Histogram> expected = PillowHistograms(files);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ASSERT_FALSE(expected.at(file).empty());
    const std::string report = dir / "report.txt";
    const auto on = testing::RunProcess({SPOTWISE_CLI_PATH, "report", "--all-bmp", "--jobs=1", report, file});
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.err, "");
    EXPECT_EQ(ReportHistogram(testing::ReadFile(report), file), expected.at(file));

    // The pixel at the top-left corner, counted on its own.
    const auto corner = testing::RunProcess({SPOTWISE_CLI_PATH, "count", "--all-bmp", file, "0", "0"});
    EXPECT_EQ(corner.status, 0) << corner.err;
    long most = 0;
    for (const auto& [color, n] : expected.at(file)) most = std::max(most, n);
    EXPECT_GT(std::stol(corner.out), 0);
    EXPECT_LE(std::stol(corner.out), most);

    // Without the switch only the classic kind is counted.
    const auto off = testing::RunProcess({SPOTWISE_CLI_PATH, "report", "--jobs=1", report, file});
    if (IsPlain24Bit(testing::ReadFile(file))) {
      EXPECT_EQ(off.err, "");
      EXPECT_EQ(ReportHistogram(testing::ReadFile(report), file), expected.at(file));
    } else {
      EXPECT_EQ(off.err.rfind("Non compatible Bitmap " + file + "\n  why: ", 0), 0u) << off.err;
      EXPECT_NE(off.err.find("(--all-bmp reads it)\n"), std::string::npos) << off.err;
      EXPECT_NE(ReportHistogram(testing::ReadFile(report), file), expected.at(file));
    }
  }
}

}  // namespace
}  // namespace spotwise
