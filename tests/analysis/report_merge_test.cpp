// Reports merged from shards: byte for byte the report of one run over all
// their images, whatever the split; and a report that cannot be read back
// unambiguously is refused with its line.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>

#include "analysis/report/color_report.h"
#include "analysis/report/report_lines.h"
#include "analysis/report/report_merge.h"
#include "platform/pixel_color.h"
#include "temp_dir.h"

namespace spotwise {
namespace {

using Image = std::pair<std::string, ColorHistogram>;

std::string ReportOf(std::vector<Image> images) {
  std::sort(images.begin(), images.end(), [](const Image& a, const Image& b) { return PathBytesLess()(a.first, b.first); });
  std::string text;
  ColorReport report([&text](std::string_view piece) { text += piece; });
  for (const auto& [path, histogram] : images) report.AddImage(path, histogram);
  report.Finish();
  return text;
}

std::unique_ptr<MemoryStream> Stream(const std::string& text, const std::string& name) {
  return std::make_unique<MemoryStream>(std::vector<std::uint8_t>(text.begin(), text.end()), name);
}

// Small enough that the sample images take the threaded table: parts of a
// few hundred bytes, a checkpoint every few lines.
constexpr ReportMergeTuning kThreadedTable{64, 0, 512, 3, 2000};

// The merged text, or the reason it was refused.
std::string Merge(const std::vector<std::string>& reports, ReportMergeTuning tuning = {}) {
  std::vector<std::unique_ptr<MemoryStream>> streams;
  std::vector<ByteStream*> pointers;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    streams.push_back(Stream(reports[i], "shard" + std::to_string(i) + ".txt"));
    pointers.push_back(streams.back().get());
  }
  ReportMerge merge(pointers, tuning);
  if (auto fault = merge.Check()) return "refused: " + *fault;
  std::string text;
  if (auto fault = merge.Write([&text](std::string_view piece) { text += piece; })) return "failed: " + *fault;
  return text;
}

ColorHistogram Histogram(std::initializer_list<std::pair<PixelColor, int>> entries) {
  ColorHistogram histogram;
  for (const auto& [color, count] : entries) histogram.Add(color, count);
  return histogram;
}

std::vector<Image> SampleImages() {
  ColorHistogram many;  // enough colours that the table's readers refill their buffers
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) many.Add(random() & 0xffffff, static_cast<int>(random() % 1000) + 1);
  return {
      {"/a.bmp", Histogram({{MakePixelColor(255, 0, 0), 2}, {MakePixelColor(0, 0, 255), 1}, {MakePixelColor(255, 255, 255), 1}})},
      {"/B.bmp", Histogram({{MakePixelColor(255, 0, 0), 1}, {MakePixelColor(0, 128, 0), 1}})},
      {"/empty.bmp", ColorHistogram{}},  // no pixels: a section, no column
      {"/many.bmp", many},
      {"/path with spaces\nand a line feed\r.bmp", Histogram({{MakePixelColor(0, 128, 0), 2147483647}})},
      {"/\xc3\xa9t\xc3\xa9.bmp", Histogram({{MakePixelColor(1, 2, 3), 4}})},
  };
}

TEST(ReportMergeTest, TheMergeIsTheSingleRunWhateverTheSplit) {
  const std::vector<Image> images = SampleImages();
  const std::string single = ReportOf(images);
  auto shard = [&](std::initializer_list<std::size_t> picks) {
    std::vector<Image> chosen;
    for (std::size_t i : picks) chosen.push_back(images[i]);
    return ReportOf(chosen);
  };
  const struct Case {
    const char* name;
    std::vector<std::string> shards;
  } cases[] = {
      {"one shard", {single}},
      {"two halves", {shard({0, 2, 4}), shard({1, 3, 5})}},
      {"empty shards among them", {shard({}), shard({5, 1, 0}), shard({}), shard({2, 3, 4})}},
      {"each image alone, last first", {shard({5}), shard({4}), shard({3}), shard({2}), shard({1}), shard({0})}},
      {"images in several shards", {shard({0, 1, 3}), shard({1, 2, 3, 4}), shard({5, 0}), single}},
  };
  for (const Case& c : cases) {
    for (const bool threaded : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (threaded ? ", threaded table" : ""));
      const std::string merged = Merge(c.shards, threaded ? kThreadedTable : ReportMergeTuning{});
      EXPECT_TRUE(merged == single) << merged.substr(0, 300);
    }
  }
  EXPECT_EQ(Merge({}), ReportOf({}));
  EXPECT_EQ(Merge({shard({}), shard({})}), ReportOf({}));
}

TEST(ReportMergeTest, AReportThatDoesNotReadBackIsRefusedWithItsLine) {
  const std::string good = ReportOf({{"/a.bmp", Histogram({{MakePixelColor(1, 2, 3), 4}, {MakePixelColor(9, 9, 9), 1}})}});
  auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct Case {
    std::string report;
    std::string reason;  // what follows "shard0.txt:"
  } cases[] = {
      {"", "1: not a Spotwise report"},
      {"\x89PNG\r\n\x1a\n", "1: not a Spotwise report"},
      {std::string(3 << 20, 'x'), "1: not a Spotwise report"},
      {replaced("\r\n", "\n"), "1: not a Spotwise report"},  // line ends converted
      {replaced("Per file:", "Per image:"), "2: not a Spotwise report"},
      {good.substr(0, good.find("Table")), "7: no \"Table All Files:\" after the sections"},
      {good.substr(0, good.find("RGB=9")), "5: the report ends before its table: cut short?"},
      {good.substr(0, good.size() - 1), "10: cut short inside the table"},
      {replaced("RGB=1+2+3\t4", "RGB=01+2+3\t4"), "4: a path holding a tab, or a damaged colour line: cannot be read back unambiguously"},
      {replaced("RGB=9+9+9\t1", "RGB=9+9+9\t0"), "5: a path holding a tab, or a damaged colour line: cannot be read back unambiguously"},
      {replaced("RGB=1+2+3\t4", "RGB=256+2+3\t4"), "4: a path holding a tab, or a damaged colour line: cannot be read back unambiguously"},
      {replaced("/a.bmp\r\nRGB", "/a\tb.bmp\r\nRGB"), "3: a path holding a tab, or a damaged colour line: cannot be read back unambiguously"},
      {replaced("RGB=1+2+3\t4\r\nRGB=9+9+9\t1", "RGB=9+9+9\t1\r\nRGB=1+2+3\t4"), "5: colours out of order"},
      {replaced("Per file:\r\n", "Per file:\r\nRGB=0+0+0\t1\r\n"), "3: a colour line before the first path"},
      {replaced("Per file:\r\n", "Per file:\r\n/b.bmp\r\n"), "4: paths out of order, or listed twice"},
      {replaced("Per file:\r\n", "Per file:\r\n/a.bmp\r\n"), "4: paths out of order, or listed twice"},
      {replaced("1+2+3\t4\t", "1+2+3\t4\t4\t"), "9: not a row of the table"},
      {replaced("9+9+9\t1\t", "9+9+9\t1"), "10: not a row of the table"},
      {replaced("1+2+3\t4\t", "1+2+3\t\t"), "9: not a row of the table"},  // an empty cell
      {good + "0+0+0\t1\t\r\n", "11: table rows out of order"},
      {good + "\r\n", "11: not a row of the table"},
      // A path no file can have: a list read with the wrong separator.
      {replaced("/a.bmp\r\nRGB", std::string("/a.bmp\0/b.bmp\0\r\nRGB", 16)),
       "3: a path holding a NUL byte, which no file name can"},
      // A table that contradicts its sections, or was cut at a line end.
      {replaced("1+2+3\t4\t", "1+2+3\t5\t"), "9: a row of the table whose counts differ from the sections'"},
      {replaced("RGB=9+9+9\t1", "RGB=9+9+9\t2"), "10: a row of the table whose counts differ from the sections'"},
      {replaced("1+2+3\t4\t\r\n", ""), "9: no row of the table before this one for the colour 1+2+3 of the sections"},
      {replaced("9+9+9\t1\t", "5+5+5\t1\t\r\n9+9+9\t1\t"), "10: a row of the table for a colour that no section holds"},
      {good.substr(0, good.find("9+9+9\t1\t")), "10: the table ends before its last colour: cut short?"},
      {good.substr(0, good.find("1+2+3\t4\t")), "9: the table ends before its last colour: cut short?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(Merge({good, c.report}), "refused: shard1.txt:" + c.reason);
  }

  // A path holding CR LF reads as two sections; the header gives it away.
  const std::string crlf = ReportOf({{"/a\r\n/b.bmp", Histogram({{MakePixelColor(1, 2, 3), 4}})}});
  EXPECT_EQ(Merge({crlf}),
            "refused: shard0.txt:8: the table's header does not name the images of the sections (a path holding CR LF?)");
}

TEST(ReportMergeTest, AnImageInTwoShardsMustHaveTheSameSection) {
  const std::string one = ReportOf({{"/a.bmp", Histogram({{MakePixelColor(1, 2, 3), 4}})}});
  const std::string other = ReportOf({{"/0.bmp", ColorHistogram{}}, {"/a.bmp", Histogram({{MakePixelColor(1, 2, 3), 5}})}});
  EXPECT_EQ(Merge({one, other}),
            "refused: /a.bmp: its section in shard0.txt (line 3) differs from the one in shard1.txt (line 4)");
  const std::string none = ReportOf({{"/a.bmp", ColorHistogram{}}});
  EXPECT_EQ(Merge({none, one}),
            "refused: /a.bmp: its section in shard0.txt (line 3) differs from the one in shard1.txt (line 3)");
}

// A report rewritten in place while it is merged: from its k-th read on it
// reads as the other text, of the same length. Its version (a file's size
// and times) moves with the change, or, as a coarse clock may let it, not.
class ChangingStream final : public ByteStream {
 public:
  ChangingStream(std::string before, std::string after, long changeAtRead, bool versionMoves)
      : before_(std::move(before)), after_(std::move(after)), changeAt_(changeAtRead), versionMoves_(versionMoves) {}
  std::uint64_t Position() const override { return position_; }
  std::size_t Read(void* buffer, std::size_t count) override {
    if (++reads_ == changeAt_) changed_ = true;
    const std::string& text = changed_ ? after_ : before_;
    if (position_ >= text.size()) return 0;
    const std::size_t got = std::min<std::size_t>(count, text.size() - position_);
    std::memcpy(buffer, text.data() + position_, got);
    position_ += got;
    return got;
  }
  void Seek(std::uint64_t offset) override { position_ = offset; }
  std::uint64_t Length() const override { return before_.size(); }
  const std::string& Path() const override { return path_; }
  os::FileVersion Version() const override { return {before_.size(), changed_ && versionMoves_ ? 2 : 1, 0}; }
  long reads() const { return reads_; }

 private:
  std::string before_, after_;
  long changeAt_;
  bool versionMoves_;
  bool changed_ = false;
  long reads_ = 0;
  std::uint64_t position_ = 0;
  std::string path_ = "changing.txt";
};

// Whenever the change falls, the merge is refused as changed, or writes
// the merge of one version: never a report whose sections and table
// disagree. When the version moves with the change, a change at any read
// is found.
TEST(ReportMergeTest, AReportChangedWhileMergedIsReadAsOneVersionOrRefused) {
  std::vector<Image> images = SampleImages();
  images[3].second = Histogram({});  // the large image, smaller
  for (int i = 0; i < 600; ++i) images[3].second.Add(static_cast<PixelColor>(i * 4099 & 0xffffff), i % 7 + 1);
  const std::string fixed = ReportOf({images[1], images[5]});
  const std::string before = ReportOf({images[0], images[3]});
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // One count digit of /a.bmp's section, then also its cell in the table:
  // the first is no valid report, the second is.
  const std::string sectionOnly = replaced(before, "RGB=255+255+255\t1", "RGB=255+255+255\t2");
  const std::string both = replaced(sectionOnly, "255+255+255\t1\t", "255+255+255\t2\t");
  const std::string mergedBefore = Merge({before, fixed});
  const std::string mergedAfter = Merge({both, fixed});
  ASSERT_EQ(mergedBefore.rfind("Spotwise Report", 0), 0u) << mergedBefore;
  ASSERT_EQ(mergedAfter.rfind("Spotwise Report", 0), 0u) << mergedAfter;
  const std::string changed = "changing.txt: changed while being merged";

  for (const ReportMergeTuning tuning : {ReportMergeTuning{}, kThreadedTable}) {
    for (const std::string* after : {&sectionOnly, &both}) {
      for (const bool versionMoves : {true, false}) {
        // Count the reads of a merge without a change.
        ChangingStream still(before, before, 0, versionMoves);
        MemoryStream other(std::vector<std::uint8_t>(fixed.begin(), fixed.end()), "fixed.txt");
        ReportMerge counted({&still, &other}, tuning);
        ASSERT_FALSE(counted.Check());
        ASSERT_FALSE(counted.Write([](std::string_view) {}));
        for (long k = 1; k <= still.reads(); ++k) {
          SCOPED_TRACE("change at read " + std::to_string(k) + (after == &both ? ", table too" : ", section only") +
                       (versionMoves ? ", version moves" : ", version stays") +
                       (tuning.threadedFromBytes == 0 ? ", threaded table" : ""));
          ChangingStream stream(before, *after, k, versionMoves);
          MemoryStream again(std::vector<std::uint8_t>(fixed.begin(), fixed.end()), "fixed.txt");
          ReportMerge merge({&stream, &again}, tuning);
          std::string text;
          std::optional<std::string> fault = merge.Check();
          if (!fault) fault = merge.Write([&text](std::string_view piece) { text += piece; });
          if (versionMoves) {
            EXPECT_EQ(fault, changed);
          } else if (!fault) {
            EXPECT_TRUE(text == mergedBefore || (after == &both && text == mergedAfter)) << "a report of no version";
          } else if (*fault != changed) {
            // Read from the start as the new text: then no valid report.
            EXPECT_EQ(k, 1);
            EXPECT_EQ(after, &sectionOnly) << *fault;
          }
        }
      }
    }
  }
}

// On disk: a shard rewritten in place after the check, in its table, which
// the merge does not read again (it makes the table from the sections), is
// found by the file's time of modification.
TEST(ReportMergeTest, AFileRewrittenInPlaceDuringTheMergeIsRefused) {
  testing::TempDir dir;
  const std::string path = dir / "shard.txt";
  const std::string text = ReportOf({{"/a.bmp", Histogram({{MakePixelColor(1, 2, 3), 4}})}});
  testing::WriteFile(path, text);
  // Written a while ago: the rewrite below cannot fall in the same tick of
  // the clock.
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
  const std::unique_ptr<FileStream> file = FileStream::Open(path);
  ASSERT_TRUE(file);
  ReportMerge merge({file.get()});
  ASSERT_FALSE(merge.Check());
  {
    std::fstream rewrite(path, std::ios::in | std::ios::out | std::ios::binary);
    rewrite.seekp(static_cast<std::streamoff>(text.rfind("\t4\t") + 1));
    rewrite.put('5');
  }
  std::string merged;
  EXPECT_EQ(merge.Write([&merged](std::string_view piece) { merged += piece; }),
            path + ": changed while being merged");
}

// Cut at any line end, a report is refused, and the line named is the one
// missing; only the whole report merges.
TEST(ReportMergeTest, AReportCutAtAnyLineEndIsRefused) {
  std::vector<Image> images = SampleImages();
  images.erase(images.begin() + 3);  // not the large one: many cuts
  const std::string good = ReportOf(images);
  std::size_t lines = 0;
  for (std::size_t end = good.find("\r\n"); end != std::string::npos; end = good.find("\r\n", end + 2)) {
    ++lines;
    const std::string cut = good.substr(0, end + 2);
    SCOPED_TRACE(std::to_string(lines) + " lines");
    if (cut.size() == good.size()) {
      EXPECT_EQ(Merge({cut}), good);
      continue;
    }
    const std::string merged = Merge({cut});
    EXPECT_EQ(merged.rfind("refused: shard0.txt:" + std::to_string(lines + 1) + ": ", 0), 0u) << merged.substr(0, 200);
  }
  EXPECT_GT(lines, 20u);
}

// Damaged anywhere (a byte changed, a cut, a line dropped or doubled), a
// report is refused or still read back; never read out of bounds (the
// sanitizer build runs this too), and what it writes is always a report
// that merges with itself to the same bytes.
TEST(ReportMergeTest, DamageAnywhereIsRefusedOrReadBack) {
  std::vector<Image> images = SampleImages();
  images.erase(images.begin() + 3);  // not the large one: many variants
  const std::string good = ReportOf(images);
  std::mt19937 random(11);
  const char bytes[] = {'\r', '\n', '\t', '+', '0', '9', '=', 'R', '/', '\0'};
  for (int variant = 0; variant < 400; ++variant) {
    std::string damaged = good;
    const std::size_t at = random() % damaged.size();
    switch (variant % 4) {
      case 0: damaged[at] = bytes[random() % sizeof bytes]; break;
      case 1: damaged.resize(at); break;
      case 2: damaged.erase(at, random() % 40); break;
      case 3: damaged.insert(at, damaged.substr(at, random() % 40)); break;
    }
    SCOPED_TRACE(variant);
    const std::string merged = Merge({damaged});
    if (merged.rfind("refused: shard0.txt:", 0) == 0) continue;
    ASSERT_EQ(merged.rfind("Spotwise Report\r\n", 0), 0u) << merged.substr(0, 200);
    EXPECT_EQ(Merge({merged, merged}), merged);
    EXPECT_EQ(Merge({damaged}, kThreadedTable), merged);
  }
}

// Lines come out whole wherever the buffer's refills cut them, a lone CR or
// LF stays inside its line, and a line beyond the caller's bound is refused.
TEST(ReportLinesTest, LinesSurviveEveryBufferCut) {
  const std::string text = std::string("one\r\ntwo\rstill two\nand more\r\n\r\n") + std::string(300, 'x') + "\r\nlast\r";
  const std::vector<std::string> expected = {"one", "two\rstill two\nand more", "", std::string(300, 'x')};
  for (std::size_t buffer : {1, 64, 65, 66, 100, 4096}) {
    SCOPED_TRACE(buffer);
    MemoryStream stream(std::vector<std::uint8_t>(text.begin(), text.end()));
    ReportLines lines(stream, 0, text.size() + 10, buffer);
    std::string_view line;
    for (const std::string& want : expected) {
      ASSERT_EQ(lines.Read(line, 1000), ReportLines::Next::kLine);
      EXPECT_EQ(line, want);
    }
    EXPECT_EQ(lines.LineNumber(), 4u);
    EXPECT_EQ(lines.Read(line, 1000), ReportLines::Next::kCutShort);

    ReportLines bounded(stream, 0, text.size(), buffer);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(bounded.Read(line, 100), ReportLines::Next::kLine);
    EXPECT_EQ(bounded.Read(line, 100), ReportLines::Next::kTooLong);

    ReportLines part(stream, 5, 5 + 22, buffer);  // "two...more" without its CR LF
    EXPECT_EQ(part.Read(line, 1000), ReportLines::Next::kCutShort);
    ReportLines whole(stream, 0, 5, buffer);
    ASSERT_EQ(whole.Read(line, 1000), ReportLines::Next::kLine);
    EXPECT_EQ(whole.Read(line, 1000), ReportLines::Next::kEnd);
  }
}

}  // namespace
}  // namespace spotwise
