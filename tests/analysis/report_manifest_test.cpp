// The manifest's text: written as its header describes, read back the same,
// and every damaged line refused with its number.

#include "analysis/report/report_manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace spotwise {
namespace {

// Sixty-four hex digits, the shape Parse demands of a sha256; the three digits "abc" are refused
// further down.
const std::string kHash(64, 'a');

// One entry for each way a line can differ: an analysed image whose path needs escapes, a refused
// one whose path is not UTF-8, and one that could not be looked at. everyImageKind and table stay
// at their defaults, so the tests below can set one of them and compare with the plain sample.
ReportManifest Sample() {
  ReportManifest manifest;
  manifest.version = "1.0.0.1";
  manifest.everyBmpKind = true;
  // The time is above 2^53 and odd, so a reader that went through a double would round it and fail
  // the read-back test.
  manifest.entries.push_back({"/scans/a \"quoted\" \\ \t.bmp", true, 1234, 1766000000123456789, false, "", kHash});
  // The bytes 0xff and 0xfe cannot occur in UTF-8, so the path is written as path_base64: 2f ff
  // fe, the third group of three bytes, becomes "L//+". The time of -5 shows that mtime_ns may be
  // negative, while a size of -1 is refused below.
  manifest.entries.push_back({std::string("/scans/\xff\xfe.bmp"), true, 96, -5, true, "8-bit palette", kHash});
  // With looked false, size and time are written as null, not 0. They must still read back as 0,
  // because the read-back test compares both fields for this entry too.
  manifest.entries.push_back({"/scans/missing.bmp", false, 0, 0, true, "No such file or directory", kHash});
  return manifest;
}

TEST(ReportManifestTest, WritesOneJsonLinePerImage) {
  EXPECT_EQ(Sample().Text(),
            "{\"spotwise_manifest\":1,\"version\":\"1.0.0.1\",\"all_bmp\":true}\n"
            "{\"path\":\"/scans/a \\\"quoted\\\" \\\\ \\u0009.bmp\",\"size\":1234,\"mtime_ns\":1766000000123456789,"
            "\"status\":\"analysed\",\"sha256\":\"" + kHash + "\"}\n"
            "{\"path_base64\":\"L3NjYW5zL//+LmJtcA==\",\"size\":96,\"mtime_ns\":-5,"
            "\"status\":\"refused\",\"reason\":\"8-bit palette\",\"sha256\":\"" + kHash + "\"}\n"
            "{\"path\":\"/scans/missing.bmp\",\"size\":null,\"mtime_ns\":null,"
            "\"status\":\"refused\",\"reason\":\"No such file or directory\",\"sha256\":\"" + kHash + "\"}\n");
}

TEST(ReportManifestTest, ReadsBackWhatItWrote) {
  const ReportManifest sample = Sample();
  std::string error;
  const auto read = ReportManifest::Parse(sample.Text(), error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->version, sample.version);
  EXPECT_TRUE(read->everyBmpKind);
  // Fatal, since the loop below indexes read->entries by the sample's size.
  ASSERT_EQ(read->entries.size(), sample.entries.size());
  for (std::size_t i = 0; i < sample.entries.size(); ++i) {
    SCOPED_TRACE(i);
    const ManifestEntry& a = sample.entries[i];
    const ManifestEntry& b = read->entries[i];
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.looked, b.looked);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.modifiedNanoseconds, b.modifiedNanoseconds);
    EXPECT_EQ(a.refused, b.refused);
    EXPECT_EQ(a.reason, b.reason);
    EXPECT_EQ(a.sectionSha256, b.sectionSha256);
  }
}

// --all-images reads other files than --all-bmp alone: a rerun or a merge
// must tell the two apart, while a manifest without it keeps its bytes.
TEST(ReportManifestTest, TheEveryImageKindSwitchIsWrittenWhenOnAndReadBack) {
  ReportManifest manifest = Sample();
  manifest.everyImageKind = true;
  const std::string text = manifest.Text();
  // The text up to the first line feed is the header line alone; the entries are no part of this
  // check.
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "{\"spotwise_manifest\":1,\"version\":\"1.0.0.1\",\"all_bmp\":true,\"all_images\":true}");
  std::string error;
  const auto on = ReportManifest::Parse(text, error);
  ASSERT_TRUE(on) << error;
  EXPECT_TRUE(on->everyImageKind);
  // The plain sample has no all_images key, and Parse takes the missing key as false rather than
  // as damage.
  const auto off = ReportManifest::Parse(Sample().Text(), error);
  ASSERT_TRUE(off) << error;
  EXPECT_FALSE(off->everyImageKind);
}

// A table's manifest names what its rows depend on, each only when given,
// and reads back the same: two tables are one run's only when these agree.
TEST(ReportManifestTest, ATablesOptionsAreWrittenWhenGivenAndReadBack) {
  TableManifestOptions every;
  every.legendSha256 = kHash;
  every.nearest = 2.5;
  every.excluded = {"(unlisted)", "a \"quoted\" class"};
  every.pixelSize = "1e-07m";
  // Objects and connectivity go together: a header with objects but no connectivity of 4 or 8 is
  // refused below.
  every.objects = true;
  every.connectivity = 4;
  TableManifestOptions large;
  // A large distance is written with an exponent, as 1e300, so Parse has to accept that form as
  // well as 2.5.
  large.nearest = 1e300;
  const struct {
    TableManifestOptions options;
    std::string header;
  } cases[] = {
      {{}, "{\"spotwise_manifest\":1,\"version\":\"1.0.0.1\",\"all_bmp\":true,\"table\":true}"},
      {every, "{\"spotwise_manifest\":1,\"version\":\"1.0.0.1\",\"all_bmp\":true,\"table\":true,\"legend_sha256\":\"" +
                  kHash +
                  "\",\"nearest\":2.5,\"exclude\":[\"(unlisted)\",\"a \\\"quoted\\\" class\"],\"pixel_size\":\"1e-07m\","
                  "\"objects\":true,\"connectivity\":4}"},
      {large, "{\"spotwise_manifest\":1,\"version\":\"1.0.0.1\",\"all_bmp\":true,\"table\":true,\"nearest\":1e300}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    ReportManifest manifest = Sample();
    // Assigning even default options makes the table present: the first case writes "table":true
    // and nothing more about it.
    manifest.table = c.options;
    const std::string text = manifest.Text();
    EXPECT_EQ(text.substr(0, text.find('\n')), c.header);
    std::string error;
    const auto read = ReportManifest::Parse(text, error);
    ASSERT_TRUE(read) << error;
    ASSERT_TRUE(read->table);
    EXPECT_TRUE(*read->table == c.options);
    // The longer header must leave the three image lines after it readable.
    EXPECT_EQ(read->entries.size(), 3u);
  }
  std::string error;
  const auto report = ReportManifest::Parse(Sample().Text(), error);
  ASSERT_TRUE(report) << error;
  // A manifest without the table key reads back with no table at all, which differs from a table
  // with default options.
  EXPECT_FALSE(report->table);
}

TEST(ReportManifestTest, RefusesDamagedLinesWithTheirNumber) {
  const std::string header = "{\"spotwise_manifest\":1,\"version\":\"1\",\"all_bmp\":false}\n";
  // The common tail of an image line, from the comma before sha256 to the line feed.
  const std::string hash = ",\"sha256\":\"" + kHash + "\"}\n";
  // Dropping just its last character leaves complete JSON without a line feed, which still counts
  // as cut short.
  const std::string good = "{\"path\":\"/a\",\"size\":1,\"mtime_ns\":2,\"status\":\"analysed\"" + hash;
  // Each text is paired with the exact message. The unfinished "/b" line is reported as cut short,
  // not as bad JSON, so the missing line feed takes precedence; its number 3 also shows that the
  // good line before it passed. The size of twenty nines is beyond 64 bits and must be refused,
  // not wrapped. An empty text has no line to name, so its message carries no number.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "empty"},
      {"{\"spotwise_manifest\":2,\"version\":\"1\",\"all_bmp\":false}\n", "line 1: not a Spotwise manifest of format 1"},
      {"Spotwise Report\r\n", "line 1: not a JSON object of plain values"},
      {header + good.substr(0, good.size() - 1), "line 2: cut short (no line feed)"},
      {header + good + "{\"path\":\"/b\"", "line 3: cut short (no line feed)"},
      {header + "{\"path\":\"/a\",\"path\":\"/b\"}\n", "line 2: not a JSON object of plain values"},
      {header + "{\"path\":\"/a\",\"size\":1,\"mtime_ns\":2,\"status\":\"analysed\",\"sha256\":\"abc\"}\n",
       "line 2: no sha256 of 64 hex digits"},
      {header + "{\"path\":\"/a\",\"size\":1,\"mtime_ns\":2,\"status\":\"refused\"" + hash,
       "line 2: status is neither analysed nor refused with a reason"},
      {header + "{\"path\":\"/a\",\"size\":-1,\"mtime_ns\":2,\"status\":\"analysed\"" + hash,
       "line 2: size and mtime_ns are not whole numbers"},
      {header + "{\"path\":\"/a\",\"size\":99999999999999999999,\"mtime_ns\":2,\"status\":\"analysed\"" + hash,
       "line 2: size and mtime_ns are not whole numbers"},
      {header + "{\"path_base64\":\"L3N=Y\",\"size\":1,\"mtime_ns\":2,\"status\":\"analysed\"" + hash,
       "line 2: path_base64 is not base64"},
      {header + "{\"size\":1,\"mtime_ns\":2,\"status\":\"analysed\"" + hash,
       "line 2: no path (or both path and path_base64)"},
      {header + "{\"path\":\"/a\\u12\",\"size\":1}\n", "line 2: not a JSON object of plain values"},
      {header + "{\"path\":\"/a\"} x\n", "line 2: not a JSON object of plain values"},
      {"{\"spotwise_manifest\":1,\"version\":\"1\",\"all_bmp\":false,\"table\":1}\n", "line 1: table is not true"},
      {"{\"spotwise_manifest\":1,\"version\":\"1\",\"all_bmp\":false,\"table\":true,\"nearest\":-1}\n",
       "line 1: nearest is no distance"},
      {"{\"spotwise_manifest\":1,\"version\":\"1\",\"all_bmp\":false,\"table\":true,\"nearest\":1.}\n",
       "line 1: not a JSON object of plain values"},
      {"{\"spotwise_manifest\":1,\"version\":\"1\",\"all_bmp\":false,\"table\":true,\"exclude\":[\"a\",2]}\n",
       "line 1: not a JSON object of plain values"},
      {"{\"spotwise_manifest\":1,\"version\":\"1\",\"all_bmp\":false,\"table\":true,\"exclude\":[]}\n",
       "line 1: exclude is no list of names"},
      {"{\"spotwise_manifest\":1,\"version\":\"1\",\"all_bmp\":false,\"table\":true,\"objects\":true}\n",
       "line 1: objects without a connectivity of 4 or 8"},
      {"{\"spotwise_manifest\":1,\"version\":\"1\",\"all_bmp\":false,\"table\":true,\"legend_sha256\":\"ab\"}\n",
       "line 1: legend_sha256 is no SHA-256"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Fresh for each case, so a message left by the case before cannot match.
    std::string error;
    EXPECT_FALSE(ReportManifest::Parse(c.text, error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace spotwise
