// PNG and TIFF files as the tools of the field write them (Pillow,
// ImageMagick, GraphicsMagick, libvips, ffmpeg, tifffile): with
// --all-images their counts must equal an independent decoder's pixels
// (Pillow's for PNG, tifffile's stored values for TIFF, every page of a
// stack under its page name); without it each is refused by its kind,
// naming the switch. The files are made by the test from two small
// pictures; a missing tool skips its files.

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

// The independent decoders' pixels of each image: the image's name (a
// page of a stack as FILE/page N), then "r g b count" lines, then "end".
// PNG through Pillow; TIFF through tifffile, as stored (a palette index
// through the colour map / 256, a 1 bit as 255, extra samples dropped), or
// through Pillow where tifffile lacks the codec (LZW and PackBits need
// imagecodecs), min-is-white turned back to the stored values.
constexpr const char* kExpected = R"(
import sys, collections
import numpy as np
from PIL import Image
import tifffile

def colours(rgb):
    flat = rgb.reshape(-1, 3).astype(np.int64)
    keys, counts = np.unique(flat[:, 0] << 16 | flat[:, 1] << 8 | flat[:, 2], return_counts=True)
    return [((k >> 16) & 255, (k >> 8) & 255, k & 255, n) for k, n in zip(keys, counts)]

def tiff_page(page):
    a = page.asarray()
    if a.dtype == bool:
        a = a.astype(np.uint8) * 255
    elif page.photometric != tifffile.PHOTOMETRIC.PALETTE and page.bitspersample in (2, 4):
        a = a * (255 // ((1 << page.bitspersample) - 1))
    if page.photometric == tifffile.PHOTOMETRIC.PALETTE:
        cmap = (page.colormap >> 8).astype(np.uint8)
        return np.stack([cmap[0][a], cmap[1][a], cmap[2][a]], axis=-1)
    if page.photometric == tifffile.PHOTOMETRIC.RGB:
        if page.planarconfig == tifffile.PLANARCONFIG.SEPARATE:
            a = np.moveaxis(a, 0, -1)
        return a[..., :3]
    if a.ndim == 3:  # grey with extra samples
        a = a[..., 0] if page.planarconfig == tifffile.PLANARCONFIG.CONTIG else a[0]
    return np.stack([a, a, a], axis=-1)

def pillow_page(path, index):
    with Image.open(path) as im:
        im.seek(index)
        rgb = np.asarray(im.convert('RGB'))
        if im.tag_v2.get(262) == 0:  # min-is-white, which Pillow inverts
            rgb = 255 - rgb
        return rgb

def show(name, rgb):
    print(name)
    for r, g, b, n in colours(rgb):
        print(r, g, b, n)
    print('end')

for path in sys.argv[1:]:
    if path.endswith('.png'):
        with Image.open(path) as im:
            show(path, np.asarray(im.convert('RGB')))
        continue
    with tifffile.TiffFile(path) as tif:
        pages = []
        for page in tif.pages:
            try:
                pages.append(tiff_page(page))
            except (ValueError, NotImplementedError):
                pages.append(pillow_page(path, len(pages)))
    if len(pages) == 1:
        show(path, pages[0])
    else:
        width = len(str(len(pages)))
        for i, rgb in enumerate(pages):
            show('%s/page %0*d' % (path, width, i + 1), rgb)
)";

std::map<std::string, Histogram> ExpectedHistograms(const std::vector<std::string>& paths) {
  std::vector<std::string> args = {kPython, "-c", kExpected};
  args.insert(args.end(), paths.begin(), paths.end());
  const auto r = testing::RunProcess(args);
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, Histogram> out;
  std::istringstream lines(r.out);
  for (std::string name; std::getline(lines, name);) {
    Histogram& h = out[name];
    for (std::string line; std::getline(lines, line) && line != "end";) {
      int red, green, blue;
      long n;
      std::istringstream(line) >> red >> green >> blue >> n;
      h[{red, green, blue}] = n;
    }
  }
  return out;
}

class EveryImageKindEncodersTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !SPOTWISE_READS_PNG_TIFF
    GTEST_SKIP() << "this build has no PNG and TIFF reader";
#endif
    if (!testing::ProgramExists(kImageMagick)) GTEST_SKIP() << kImageMagick << " is not installed (imagemagick)";
    if (testing::RunProcess({kPython, "-c", "import PIL.Image, tifffile, numpy"}).status != 0) {
      GTEST_SKIP() << "no Pillow, tifffile or numpy (python3-pil, python3-tifffile, python3-numpy)";
    }
    many = dir / "many.ppm";
    few = dir / "few.ppm";
    Make({kImageMagick, "rose:", "-resize", "37x23!", many});
    Make({kImageMagick, "rose:", "-resize", "37x23!", "-colors", "12", few});
  }

  void Make(const std::vector<std::string>& args) {
    const auto r = testing::RunProcess(args);
    ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
  }

  std::string many, few;
  testing::TempDir dir;
};

TEST_F(EveryImageKindEncodersTest, CountsEqualTheDecodersPixelsWithTheSwitchAndAreRefusedByKindWithout) {
  std::vector<std::string> files;
  auto tool = [&](const std::string& name, std::vector<std::string> args) {
    const std::string path = dir / name;
    args.back() += path;
    Make(args);
    files.push_back(path);
  };
  const std::string m = many, f = few;
  // ImageMagick: the PNG kinds by their prefixes, grey at low depths,
  // Adam7; TIFF compressions, the predictor, tiles, planar, min-is-white,
  // palette.
  for (const auto& [name, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"im-png24.png", {m, "PNG24:"}},
           {"im-png32.png", {m, "-alpha", "on", "PNG32:"}},
           {"im-png8.png", {f, "PNG8:"}},
           {"im-palette-4bit.png", {f, "-type", "palette", "-depth", "4", "PNG8:"}},
           {"im-grey8.png", {m, "-colorspace", "gray", "-type", "grayscale", "PNG8:"}},
           {"im-grey2.png", {m, "-colorspace", "gray", "-depth", "2", "-type", "grayscale", ""}},
           {"im-grey1.png", {m, "-monochrome", ""}},
           {"im-grey-alpha.png", {m, "-colorspace", "gray", "-alpha", "on", "-type", "grayscalealpha", ""}},
           {"im-adam7.png", {m, "-interlace", "PNG", "PNG24:"}},
           {"im-lzw.tif", {m, "-compress", "LZW", ""}},
           {"im-zip-predictor.tif", {m, "-compress", "Zip", "-define", "tiff:predictor=2", ""}},
           {"im-packbits.tif", {m, "-compress", "RLE", ""}},
           {"im-none-tiled.tif", {m, "-compress", "None", "-define", "tiff:tile-geometry=16x16", ""}},
           {"im-planar.tif", {m, "-interlace", "Plane", "-compress", "LZW", ""}},
           {"im-rgba.tif", {m, "-alpha", "on", ""}},
           {"im-minwhite.tif", {m, "-colorspace", "gray", "-define", "quantum:polarity=min-is-white", ""}},
           {"im-bilevel.tif", {m, "-monochrome", "-compress", "None", ""}},
           {"im-palette.tif", {f, "-type", "palette", ""}},
           {"im-stack.tif", {m, f, "-colorspace", "gray", m, "-compress", "LZW", ""}},
       }) {
    std::vector<std::string> full = {kImageMagick};
    full.insert(full.end(), args.begin(), args.end());
    tool(name, full);
  }

  // Pillow's modes and TIFF compressions, and a stack.
  const char* pillow = R"(
import sys
from PIL import Image
src, out = sys.argv[1], sys.argv[2]
im = Image.open(src).convert('RGB')
for mode in ['1', 'L', 'LA', 'RGB', 'RGBA']:
    im.convert(mode).save(out + mode + '.png')
im.convert('P', palette=Image.ADAPTIVE, colors=20).save(out + 'P.png')
im.convert('P', palette=Image.ADAPTIVE, colors=4).save(out + 'P2.png', bits=2)
for c in ['raw', 'tiff_lzw', 'tiff_adobe_deflate', 'packbits']:
    im.save(out + c + '.tif', compression=c)
im.convert('L').save(out + 'L.tif')
im.convert('P', palette=Image.ADAPTIVE, colors=20).save(out + 'P.tif')
im.save(out + 'stack.tif', save_all=True, append_images=[im.convert('L'), im.rotate(180)])
)";
  Make({kPython, "-c", pillow, many, dir / "pillow-"});
  for (const char* name : {"1.png", "L.png", "LA.png", "RGB.png", "RGBA.png", "P.png", "P2.png", "raw.tif",
                           "tiff_lzw.tif", "tiff_adobe_deflate.tif", "packbits.tif", "L.tif", "P.tif", "stack.tif"}) {
    files.push_back(dir / (std::string("pillow-") + name));
  }

  // tifffile: planar RGB, Deflate with the predictor, a stack of label
  // pages (values 0 to 3, as a segmentation tool leaves them).
  const char* tifffile = R"(
import sys
import numpy as np
import tifffile
out = sys.argv[1]
rng = np.random.default_rng(7)
rgb = rng.integers(0, 256, (23, 37, 3), dtype=np.uint8)
tifffile.imwrite(out + 'planar.tif', np.moveaxis(rgb, -1, 0), planarconfig='separate', photometric='rgb')
tifffile.imwrite(out + 'deflate-predictor.tif', rgb, compression='zlib', predictor=True, photometric='rgb')
labels = rng.integers(0, 4, (5, 23, 37), dtype=np.uint8)
tifffile.imwrite(out + 'label-stack.tif', labels, photometric='minisblack', compression='zlib')
tifffile.imwrite(out + 'tiles.tif', rgb, tile=(16, 16), photometric='rgb')
)";
  Make({kPython, "-c", tifffile, dir / "tifffile-"});
  for (const char* name : {"planar.tif", "deflate-predictor.tif", "label-stack.tif", "tiles.tif"}) {
    files.push_back(dir / (std::string("tifffile-") + name));
  }

  if (testing::ProgramExists("gm")) {
    tool("gm.png", {"gm", "convert", m, ""});
    tool("gm-lzw.tif", {"gm", "convert", m, "-compress", "LZW", ""});
    tool("gm-grey.png", {"gm", "convert", m, "-colorspace", "gray", ""});
  }
  if (testing::ProgramExists("vips")) {
    const std::string png = dir / "vips.png";
    Make({"vips", "copy", m, png + "[interlace]"});
    files.push_back(png);
    for (const char* options : {"compression=deflate,predictor=horizontal,tile,tile-width=16,tile-height=16",
                                "compression=lzw", "compression=zstd", "compression=packbits"}) {
      const std::string path = dir / ("vips-" + std::to_string(files.size()) + ".tif");
      Make({"vips", "copy", m, path + "[" + options + "]"});
      files.push_back(path);
    }
  }
  if (testing::ProgramExists("ffmpeg")) {
    for (const char* format : {"rgb24", "rgba", "gray", "pal8", "monob"}) {
      const std::string path = dir / (std::string("ffmpeg-") + format + ".png");
      Make({"ffmpeg", "-v", "error", "-y", "-i", m, "-pix_fmt", format, path});
      files.push_back(path);
    }
    for (const char* algo : {"lzw", "deflate", "packbits", "raw"}) {
      const std::string path = dir / (std::string("ffmpeg-") + algo + ".tif");
      Make({"ffmpeg", "-v", "error", "-y", "-i", m, "-pix_fmt", "rgb24", "-compression_algo", algo, path});
      files.push_back(path);
    }
    const std::string grey = dir / "ffmpeg-gray.tif";
    Make({"ffmpeg", "-v", "error", "-y", "-i", m, "-pix_fmt", "gray", grey});
    files.push_back(grey);
  }

  const std::map<std::string, Histogram> expected = ExpectedHistograms(files);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string report = dir / "report.txt";
    const auto on = testing::RunProcess({SPOTWISE_CLI_PATH, "report", "--all-images", "--jobs=2", report, file});
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.err, "");
    const std::string text = testing::ReadFile(report);
    // Every image of the file (each page of a stack) is in the report with
    // the decoder's pixels.
    int images = 0;
    for (const auto& [name, histogram] : expected) {
      if (name != file && name.rfind(file + "/page ", 0) != 0) continue;
      ++images;
      ASSERT_FALSE(histogram.empty()) << name;
      EXPECT_EQ(ReportHistogram(text, name), histogram) << name;
      // The pixel at the top-left corner, counted on its own.
      const auto corner = testing::RunProcess({SPOTWISE_CLI_PATH, "count", "--all-images", name, "0", "0"});
      ASSERT_EQ(corner.status, 0) << corner.err;
      EXPECT_GT(std::stol(corner.out), 0);
    }
    EXPECT_GT(images, 0);

    // Without the switch (and with only --all-bmp) the file is refused by
    // its kind.
    for (const char* bmp : {"--jobs=1", "--all-bmp"}) {
      const auto off = testing::RunProcess({SPOTWISE_CLI_PATH, "report", bmp, report, file});
      const std::string kind = file.ends_with(".png") ? "PNG image" : "TIFF image";
      EXPECT_EQ(off.err, "Non compatible Bitmap " + file + "\n  why: " + kind + " (--all-images reads it)\n");
      EXPECT_EQ(off.status, 3);
    }
  }
}

}  // namespace
}  // namespace spotwise

namespace spotwise {
namespace {

// A stack of 12 pages beside files whose names sort around its pages: the
// report lists the pages in page order, under names no file can have, and
// shards of them merge into the one run's report.
TEST_F(EveryImageKindEncodersTest, StackPagesAreImagesInPageOrderAndMergeAsOneRun) {
  const char* make = R"(
import sys
import numpy as np
import tifffile
out = sys.argv[1]
pages = np.stack([np.full((3, 4), i, dtype=np.uint8) for i in range(12)])
tifffile.imwrite(out + 'stack.tif', pages, photometric='minisblack')
tifffile.imwrite(out + 'stack.tif.bak', pages[:1], photometric='minisblack')
tifffile.imwrite(out + 'stack.tif0', pages[:1], photometric='minisblack')
)";
  Make({kPython, "-c", make, dir / ""});
  const std::string stack = dir / "stack.tif", before = dir / "stack.tif.bak", after = dir / "stack.tif0";
  const std::string whole = dir / "whole.txt";
  const auto run = testing::RunProcess({SPOTWISE_CLI_PATH, "report", "--all-images", whole, after, stack, before});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = testing::ReadFile(whole);
  std::vector<std::string> names = {before};
  for (int page = 1; page <= 12; ++page) {
    names.push_back(stack + "/page " + (page < 10 ? "0" : "") + std::to_string(page));
  }
  names.push_back(after);
  std::size_t at = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::size_t found = report.find("\r\n" + names[i] + "\r\n", at);
    ASSERT_NE(found, std::string::npos);
    at = found + 1;
    if (names[i].find("/page ") != std::string::npos) {
      const int value = static_cast<int>(i) - 1;
      EXPECT_EQ(ReportHistogram(report, names[i]), (Histogram{{{value, value, value}, 12}}));
    }
  }
  // One page counted by name, as a double-click counts it.
  const auto count = testing::RunProcess({SPOTWISE_CLI_PATH, "count", "--all-images", stack + "/page 07", "1", "1"});
  EXPECT_EQ(count.out, "12\n") << count.err;
  const auto whole_stack = testing::RunProcess({SPOTWISE_CLI_PATH, "count", "--all-images", stack, "1", "1"});
  EXPECT_EQ(whole_stack.status, 1);
  EXPECT_EQ(whole_stack.err, "Non compatible Bitmap " + stack + "\n  why: stack of 12 pages: name one, FILE/page N\n");

  // Shards: some pages by name, the rest with the other files.
  const std::string one = dir / "one.txt", two = dir / "two.txt", merged = dir / "merged.txt";
  ASSERT_EQ(testing::RunProcess({SPOTWISE_CLI_PATH, "report", "--all-images", one, stack + "/page 03", stack + "/page 11",
                                 after})
                .status,
            0);
  std::vector<std::string> rest = {SPOTWISE_CLI_PATH, "report", "--all-images", two, before};
  for (int page : {1, 2, 4, 5, 6, 7, 8, 9, 10, 12}) rest.push_back(names[static_cast<std::size_t>(page)]);
  ASSERT_EQ(testing::RunProcess(rest).status, 0);
  const auto merge = testing::RunProcess({SPOTWISE_CLI_PATH, "merge", merged, one, two});
  ASSERT_EQ(merge.status, 0) << merge.err;
  EXPECT_EQ(testing::ReadFile(merged), report);
}

}  // namespace
}  // namespace spotwise

namespace spotwise {
namespace {

// 16-bit grey label images (one value per object) from Pillow, tifffile and
// ImageMagick: count gives each value's pixels exactly, as numpy counts
// them; the report, which holds 8-bit colours, refuses them saying where
// they are counted; 16-bit RGB is refused everywhere.
TEST_F(EveryImageKindEncodersTest, SixteenBitGreyIsCountedByValueAndTheReportRefusesIt) {
  const char* make = R"(
import sys
import numpy as np
import tifffile
from PIL import Image
out = sys.argv[1]
rng = np.random.default_rng(16)
labels = rng.choice(np.array([0, 1, 2, 255, 256, 257, 40000, 65535], dtype=np.uint16), (23, 37))
Image.fromarray(labels).save(out + 'pillow-16.png')
tifffile.imwrite(out + 'tifffile-16.tif', labels, photometric='minisblack', compression='zlib')
tifffile.imwrite(out + 'tifffile-16-stack.tif', np.stack([labels, labels[::-1]]), photometric='minisblack')
tifffile.imwrite(out + 'tifffile-rgb16.tif', np.dstack([labels] * 3), photometric='rgb')
np.save(out + 'labels.npy', labels)
)";
  Make({kPython, "-c", make, dir / ""});
  Make({kImageMagick, dir / "tifffile-16.tif", "-depth", "16", dir / "im-16.png"});
  Make({kImageMagick, dir / "tifffile-16.tif", "-depth", "16", "-compress", "LZW", dir / "im-16.tif"});
  // Where each value first lies, and its count, by numpy.
  const auto where = testing::RunProcess({kPython, "-c", R"(
import sys
import numpy as np
labels = np.load(sys.argv[1])
for v in np.unique(labels):
    y, x = np.argwhere(labels == v)[0]
    print(x, y, int(np.count_nonzero(labels == v)))
)",
                                          dir / "labels.npy"});
  ASSERT_EQ(where.status, 0) << where.err;
  std::vector<std::tuple<int, int, long>> points;
  std::istringstream lines(where.out);
  for (int x, y; lines >> x >> y;) {
    long n;
    lines >> n;
    points.emplace_back(x, y, n);
  }
  ASSERT_EQ(points.size(), 8u);
  for (const std::string name : {"pillow-16.png", "tifffile-16.tif", "im-16.png", "im-16.tif",
                                 "tifffile-16-stack.tif/page 1"}) {
    SCOPED_TRACE(name);
    const std::string file = dir / name;
    for (const auto& [x, y, n] : points) {
      const auto count = testing::RunProcess(
          {SPOTWISE_CLI_PATH, "count", "--all-images", file, std::to_string(x), std::to_string(y)});
      EXPECT_EQ(count.out, std::to_string(n) + "\n") << count.err;
    }
    const auto report = testing::RunProcess({SPOTWISE_CLI_PATH, "report", "--all-images", dir / "r.txt", file});
    EXPECT_EQ(report.status, 3);
    EXPECT_EQ(report.err, "Non compatible Bitmap " + file + "\n  why: 16-bit samples: spotwise-cli table counts them\n");
  }
  const std::string rgb = dir / "tifffile-rgb16.tif";
  const auto count = testing::RunProcess({SPOTWISE_CLI_PATH, "count", "--all-images", rgb, "0", "0"});
  EXPECT_EQ(count.err, "Non compatible Bitmap " + rgb + "\n  why: 16-bit RGB TIFF\n");
}

}  // namespace
}  // namespace spotwise
