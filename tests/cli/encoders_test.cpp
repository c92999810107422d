// Counts of BMP files written by real encoders (ImageMagick, Pillow) must
// equal ImageMagick's own histogram of the same files. The images are made
// at test time; a missing tool skips its test (tools/deps installs both).

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <regex>
#include <tuple>

#include "run_process.h"

namespace spotwise {
namespace {

using Color = std::tuple<int, int, int>;  // red, green, blue
using Histogram = std::map<Color, long>;

constexpr const char* kImageMagick = "convert-im6.q16";
constexpr const char* kPython = "/usr/bin/python3";

// ImageMagick's "%c histogram:info:" lines: "   12: (255,0,0) #FF0000 red".
Histogram ImageMagickHistogram(const std::string& image, const std::string& crop = "") {
  std::vector<std::string> args = {kImageMagick, image};
  if (!crop.empty()) args.insert(args.end(), {"-crop", crop, "+repage"});
  args.insert(args.end(), {"-format", "%c", "histogram:info:-"});
  const auto r = testing::RunProcess(args);
  EXPECT_EQ(r.status, 0) << r.err;
  Histogram histogram;
  static const std::regex line(R"(^\s*(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)[,)])");
  std::istringstream lines(r.out);
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    if (std::regex_search(text, m, line))
      histogram[{std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])}] += std::stol(m[1]);
  }
  return histogram;
}

// The one section of a single-image report.
Histogram ReportHistogram(const std::string& report, const std::string& image) {
  Histogram histogram;
  std::size_t at = report.find("\r\n" + image + "\r\n");
  EXPECT_NE(at, std::string::npos);
  at += image.size() + 4;
  static const std::regex entry(R"(^RGB=(\d+)\+(\d+)\+(\d+)\t(\d+)$)");
  for (std::size_t end; (end = report.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string text = report.substr(at, end - at);
    std::smatch m;
    if (!std::regex_match(text, m, entry)) break;
    histogram[{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])}] = std::stol(m[4]);
  }
  return histogram;
}

class EncodersTest : public ::testing::Test {
 protected:
  // Reports on the image and counts a few pixels; both must agree with
  // ImageMagick.
  void ExpectCountsMatchImageMagick(const std::string& image, std::vector<std::pair<int, int>> points) {
    const std::string report = dir / "report.txt";
    const auto r = testing::RunProcess({SPOTWISE_CLI_PATH, "report", report, image});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err, "");
    const Histogram expected = ImageMagickHistogram(image);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReportHistogram(testing::ReadFile(report), image), expected);

    for (const auto& [x, y] : points) {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      const Histogram pixel = ImageMagickHistogram(image, "1x1+" + std::to_string(x) + "+" + std::to_string(y));
      ASSERT_EQ(pixel.size(), 1u);
      const auto count = testing::RunProcess({SPOTWISE_CLI_PATH, "count", image, std::to_string(x), std::to_string(y)});
      EXPECT_EQ(count.status, 0) << count.err;
      EXPECT_EQ(count.out, std::to_string(expected.at(pixel.begin()->first)) + "\n");
    }
  }

  static bool HavePillow() {
    return testing::RunProcess({kPython, "-c", "import PIL.Image"}).status == 0;
  }

  testing::TempDir dir;
};

TEST_F(EncodersTest, ImageMagickRose) {
  if (!testing::ProgramExists(kImageMagick)) GTEST_SKIP() << kImageMagick << " is not installed (imagemagick)";
  const std::string rose = dir / "rose.bmp";
  // BMP3 and truecolor: the classic 40-byte header with 24 bits per pixel.
  const auto made = testing::RunProcess({kImageMagick, "rose:", "-type", "truecolor", "BMP3:" + rose});
  ASSERT_EQ(made.status, 0) << made.err;
  ExpectCountsMatchImageMagick(rose, {{0, 0}, {69, 0}, {0, 45}, {69, 45}, {35, 23}});
}

TEST_F(EncodersTest, PillowRgbImagesWithAndWithoutRowPadding) {
  if (!testing::ProgramExists(kImageMagick)) GTEST_SKIP() << kImageMagick << " is not installed (imagemagick)";
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed (python3-pil)";
  // Widths 7 (21 bytes a row, 3 of padding) and 8 (none); a few colours
  // repeated in a pattern, so counts above 1 are checked as well.
  const char* script =
      "import sys\n"
      "from PIL import Image\n"
      "w, h, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]\n"
      "im = Image.new('RGB', (w, h))\n"
      "for y in range(h):\n"
      "    for x in range(w):\n"
      "        k = (x * 7 + y * 3) % 5\n"
      "        im.putpixel((x, y), (k * 60, (x * 40) % 256, 255 - y * 20))\n"
      "im.save(path, 'BMP')\n";
  for (int width : {7, 8}) {
    SCOPED_TRACE(width);
    const std::string image = dir / ("pillow-" + std::to_string(width) + ".bmp");
    const auto made = testing::RunProcess({kPython, "-c", script, std::to_string(width), "5", image});
    ASSERT_EQ(made.status, 0) << made.err;
    ExpectCountsMatchImageMagick(image, {{0, 0}, {width - 1, 0}, {0, 4}, {width - 1, 4}, {3, 2}});
  }
}

}  // namespace
}  // namespace spotwise
