// Class tables merged from shards: byte for byte the table of one run over
// all their images, whatever the split and whatever the columns; a table
// that does not read back as one is refused with its line.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include "analysis/report/class_table.h"
#include "analysis/report/image_file_set.h"
#include "analysis/report/table_merge.h"

namespace spotwise {
namespace {

// Builds class tables from made-up images and checks how TableMerge joins them. TableOf writes one
// table for a set of images, and Merge feeds several such texts through Check and then Write,
// keeping either the fault or the joined text. The first test compares that text with the table of
// a single run for several splits and settings. The others give malformed, conflicting or changing
// tables and compare the exact fault.
struct Image {
  std::string path;
  ColorHistogram histogram;
  std::vector<ValueCount> values;  // a 16-bit image's, instead
};

// A group of columns after the fixed ones, as the objects' figures come.
class ClassFigures final : public ClassColumnGroup {
 public:
  // The header and the cells must name the same number of columns in the same order. Both figures
  // come from the row's pixels alone, so a shard and the single run write the same cells: 10
  // pixels give ",3,3".
  void AppendNames(std::string& header) const override { header += ",objects,largest"; }
  void AppendCells(const ClassRow& row, std::string& text) const override {
    text += "," + std::to_string(row.pixels / 3) + "," + std::to_string(row.pixels % 7);
  }
};

// The images are taken by value because the sort reorders them. Sorting here gives every table the
// path order the merge insists on, so callers may pass shares in any order.
std::string TableOf(std::vector<const Image*> images, const ClassTableSettings& settings, bool figures) {
  std::sort(images.begin(), images.end(), [](const Image* a, const Image* b) { return PathBytesLess()(a->path, b->path); });
  std::string text;
  std::vector<std::shared_ptr<const ClassColumnGroup>> groups;
  if (figures) groups.push_back(std::make_shared<ClassFigures>());
  ClassTable table([&text](std::string_view piece) { text += piece; }, settings, groups);
  for (const Image* image : images) {
    // An image with no 16-bit values is added by its histogram, so a sample fills one of the two
    // and leaves the other empty.
    if (image->values.empty()) {
      table.AddImage(image->path, image->histogram);
    } else {
      table.AddValues(image->path, image->values);
    }
  }
  table.Finish();
  return text;
}

std::unique_ptr<MemoryStream> Stream(const std::string& text, const std::string& name) {
  return std::make_unique<MemoryStream>(std::vector<std::uint8_t>(text.begin(), text.end()), name);
}

struct Merged {
  std::optional<std::string> fault;
  std::string text;
};

// Each table is named by its place, t0.csv, t1.csv and so on, and the expected faults quote those
// names. The streams vector owns what the raw pointers refer to, so it has to outlive the merge.
Merged Merge(const std::vector<std::string>& tables) {
  std::vector<std::unique_ptr<MemoryStream>> streams;
  std::vector<ByteStream*> pointers;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    streams.push_back(Stream(tables[i], "t" + std::to_string(i) + ".csv"));
    pointers.push_back(streams.back().get());
  }
  TableMerge merge(pointers);
  Merged merged;
  merged.fault = merge.Check();
  // Write runs only if Check found nothing, and its own fault is kept too. A table can pass the
  // first and still fail the second.
  if (!merged.fault) merged.fault = merge.Write([&merged](std::string_view text) { merged.text += text; });
  return merged;
}

std::vector<Image> SampleImages() {
  std::vector<Image> images;
  // The paths mix upper and lower case, a comma, double quotes, a line break and non-ASCII bytes,
  // so quoting and ordering are both exercised. They stand out of order, page 2 before page 1.
  const char* paths[] = {"/m/b.bmp", "/m/A.bmp", "/m/a, \"quoted\".bmp", "/m/line\r\nend.bmp", "/m/\xC3\xA4.bmp",
                         "/m/stack.tif/page 2", "/m/stack.tif/page 1"};
  std::uint32_t seed = 7;
  for (const char* path : paths) {
    Image image{path, {}, {}};
    for (int i = 0; i < 12; ++i) {
      // A fixed seed with wrapping unsigned arithmetic gives the same pictures on every run. The
      // first draw, 3429651764, yields 204 and 0 as the first two colour arguments and a count of
      // 28.
      seed = seed * 1103515245u + 12345u;
      image.histogram.Add(MakePixelColor(static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(seed >> 16) & 3, 0),
                          1 + (seed >> 8) % 50);
    }
    images.push_back(std::move(image));
  }
  images.push_back({"/m/labels.png", {}, {{0, 40}, {3, 2}, {40000, 9}}});
  return images;
}

TEST(TableMergeTest, TheMergeIsTheSingleRunWhateverTheSplitAndTheColumns) {
  const std::vector<Image> images = SampleImages();
  ClassTableSettings legend;
  legend.legend = std::make_shared<const ClassLegend>(
      *ParseLegend("black,0,0,0\n\"dark, red\",#010000\nthird,2,0,0\n", "legend.csv").legend);
  ClassTableSettings areas;
  areas.pixelSize = PixelSize{0.65, "um"};
  areas.excluded = {"0"};
  // Settings and the extra column group vary independently, so the last pair has the legend and
  // the figures together.
  for (const auto& [settings, figures] : {std::pair{ClassTableSettings{}, false}, std::pair{legend, false},
                                          std::pair{areas, true}, std::pair{legend, true}}) {
    std::vector<const Image*> all;
    for (const Image& image : images) all.push_back(&image);
    const std::string single = TableOf(all, settings, figures);
    // Shards by a rule of each image's place: disjoint, overlapping, one
    // shard holding everything, empty shards.
    const struct {
      // A split is a rule that says whether shard s holds image i, counted in SampleImages order.
      // With eight images, the nine shards of the last split leave shard 8 empty, and the thirds
      // put image 4 in all three shards.
      const char* name;
      std::size_t shards;
      bool (*holds)(std::size_t image, std::size_t shard);
    } splits[] = {
        {"halves", 2, [](std::size_t i, std::size_t s) { return i % 2 == s; }},
        {"thirds with overlap", 3, [](std::size_t i, std::size_t s) { return i % 3 == s || i == 4; }},
        {"all twice", 2, [](std::size_t, std::size_t) { return true; }},
        {"one each, and an empty one", 9, [](std::size_t i, std::size_t s) { return i == s; }},
    };
    for (const auto& split : splits) {
      std::vector<std::string> shards;
      for (std::size_t s = 0; s < split.shards; ++s) {
        std::vector<const Image*> share;
        for (std::size_t i = 0; i < images.size(); ++i)
          if (split.holds(i, s)) share.push_back(&images[i]);
        // Shards take the same settings and figures as the single run, since tables with differing
        // columns are refused.
        shards.push_back(TableOf(share, settings, figures));
      }
      std::reverse(shards.begin(), shards.end());  // the order given does not matter
      const Merged merged = Merge(shards);
      EXPECT_EQ(merged.fault, std::nullopt) << split.name;
      EXPECT_EQ(merged.text, single) << split.name;
    }
  }
}

TEST(TableMergeTest, ATableThatDoesNotReadBackIsRefusedWithItsLine) {
  const std::string header = "image,class,red,green,blue,pixels,fraction\r\n";
  const std::string a = header + "a.bmp,#000000,0,0,0,1,1\r\n";
  const std::string b = header + "b.bmp,#000000,0,0,0,2,1\r\n";
  const struct {
    std::string name;
    std::vector<std::string> tables;
    std::string fault;
  } cases[] = {
      {"not a table", {a, "Spotwise report\r\n"}, "t1.csv:1: not a class table"},
      {"a header only begun", {"image,class,red,green,blue,pixels,fraction"}, "t0.csv:1: not a class table"},
      {"other columns", {a, "image,class,red,green,blue,pixels,fraction,area_um2\r\nb.bmp,#000000,0,0,0,2,1,2\r\n"},
       "t1.csv:1: its columns differ from those of t0.csv (image,class,red,green,blue,pixels,fraction)"},
      {"cut short in a row", {a, header + "b.bmp,#000000,0,0"}, "t1.csv:2: cut short: the last row has no CR LF"},
      {"cut short at a CR", {header + "b.bmp,#000000,0,0,0,2,1\r"}, "t0.csv:2: a CR without its LF"},
      {"LF alone", {header + "b.bmp,#000000,0,0,0,2,1\n"}, "t0.csv:2: a row ended by LF alone, not CR LF"},
      {"too few fields", {header + "b.bmp,#000000,0,0,0,2\r\n"}, "t0.csv:2: a row of 6 fields, not 7"},
      {"an empty line", {a + "\r\n"}, "t0.csv:3: a row of 1 field, not 7"},
      {"no image", {header + ",#000000,0,0,0,2,1\r\n"}, "t0.csv:2: a row that names no image"},
      {"a stray quote", {header + "b\".bmp,#000000,0,0,0,2,1\r\n"},
       "t0.csv:2: a double quote inside a field that is not quoted"},
      {"text after a quote", {header + "\"b\"x,#000000,0,0,0,2,1\r\n"},
       "t0.csv:2: text after a quoted field's closing quote"},
      {"an open quote", {header + "\"b.bmp,#000000,0,0,0,2,1\r\n"}, "t0.csv:3: cut short inside a quoted field"},
      {"out of order", {b + "a.bmp,#000000,0,0,0,1,1\r\n"}, "t0.csv:3: a.bmp is out of path order (after b.bmp)"},
      {"an image's rows apart", {a + "b.bmp,#000000,0,0,0,1,1\r\na.bmp,#ffffff,255,255,255,1,1\r\n"},
       "t0.csv:4: a.bmp is out of path order (after b.bmp)"},
      {"an image with other rows", {a + b.substr(header.size()), header + "b.bmp,#000000,0,0,0,3,1\r\n"},
       "t1.csv:2: the rows of b.bmp differ from those in t0.csv:3"},
  };
  for (const auto& c : cases) {
    const Merged merged = Merge(c.tables);
    EXPECT_EQ(merged.fault, c.fault) << c.name;
  }
  // A line feed inside a quoted path is part of the field, and counts as a
  // line of the file.
  const std::string quoted = header + "\"x\r\ny.bmp\",#000000,0,0,0,1,1\r\n";
  // Identical rows for one image in two tables are written once, and a table of only a header adds
  // nothing.
  EXPECT_EQ(Merge({quoted, quoted, header}).text, quoted);
  EXPECT_EQ(Merge({quoted + "\"x\r\ny.bmp\",#000001,0,0,1,1,1\n"}).fault,
            "t0.csv:5: a row ended by LF alone, not CR LF");
}

// A stream whose bytes change after the merge has indexed them, as a file
// rewritten in place does.
class RewrittenStream final : public ByteStream {
 public:
  RewrittenStream(std::string before, std::string after) : before_(std::move(before)), after_(std::move(after)) {}
  std::uint64_t Position() const override { return position_; }
  std::size_t Read(void* buffer, std::size_t count) override {
    // The switch counts calls to Read, not bytes or seeks: the first two see the old bytes, later
    // ones the new. The test therefore depends on how many reads Check makes.
    const std::string& bytes = reads_++ < 2 ? before_ : after_;
    // Returning here at or past the end also keeps the unsigned subtraction below from wrapping.
    if (position_ >= bytes.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, bytes.size() - position_);
    std::copy_n(bytes.data() + position_, n, static_cast<char*>(buffer));
    position_ += n;
    return n;
  }
  void Seek(std::uint64_t offset) override { position_ = offset; }
  std::uint64_t Length() const override { return before_.size(); }
  const std::string& Path() const override { return path_; }

 private:
  std::string before_, after_, path_ = "r.csv";
  std::uint64_t position_ = 0;
  int reads_ = 0;
};

TEST(TableMergeTest, ATableChangedWhileMergedIsRefused) {
  const std::string header = "image,class,red,green,blue,pixels,fraction\r\n";
  // The same length, other counts: only the bytes tell.
  RewrittenStream table(header + "a.bmp,#000000,0,0,0,1,1\r\n", header + "a.bmp,#000000,0,0,0,2,1\r\n");
  TableMerge merge({&table});
  // Check has to accept the old bytes first, otherwise the fault from Write would say nothing
  // about the change.
  ASSERT_EQ(merge.Check(), std::nullopt);
  EXPECT_EQ(merge.Write([](std::string_view) {}), "r.csv: changed while being merged");
}

}  // namespace
}  // namespace spotwise
