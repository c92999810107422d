// table --manifest as a script sees it: the manifest beside the table, one
// line per image in the table's order, each image's hash the hash of its
// rows' bytes, and a first line that names what else changed the rows.

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/report/report_manifest.h"
#include "platform/sha256.h"
#include "run_process.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::ProcessResult;
using testing::RunCli;

// The rows of image in a table: every row that begins with its name.
std::string RowsOf(const std::string& table, const std::string& image) {
  std::string rows;
  for (std::size_t at = table.find("\r\n") + 2; at < table.size();) {
    const std::size_t end = table.find("\r\n", at) + 2;
    if (table.compare(at, image.size() + 1, image + ",") == 0) rows += table.substr(at, end - at);
    at = end;
  }
  return rows;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

class TableManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a = testing::WriteBmp24(dir / "a.bmp", {{testing::kRed, testing::kRed}, {testing::kBlue, testing::kWhite}});
    b = testing::WriteBmp24(dir / "b.bmp", {{testing::kGreen, testing::kNearRed}});
    refused = dir / "c.bmp";
    testing::WriteFile(refused, testing::Bmp8Bytes());
    legend = dir / "legend.csv";
    testing::WriteFile(legend, "red,255,0,0\r\nblue,#0000FF\r\n");
  }
  testing::TempDir dir;
  std::string a, b, refused, legend;
};

TEST_F(TableManifestTest, DescribesEveryImageWithTheHashOfItsRows) {
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const std::string out = dir / "table.csv";
    const ProcessResult r = RunCli({"table", "-j", jobs, "--manifest", out, refused, b, a});
    EXPECT_EQ(r.status, 3) << r.err;
    std::string error;
    const auto manifest = ReportManifest::Parse(testing::ReadFile(out + ".manifest.jsonl"), error);
    ASSERT_TRUE(manifest) << error;
    ASSERT_TRUE(manifest->table);
    EXPECT_TRUE(*manifest->table == TableManifestOptions{});
    const std::string table = testing::ReadFile(out);
    const std::string order[] = {a, b, refused};
    ASSERT_EQ(manifest->entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(order[i]);
      EXPECT_EQ(manifest->entries[i].path, order[i]);
      EXPECT_TRUE(manifest->entries[i].looked);
      EXPECT_EQ(manifest->entries[i].sectionSha256, Sha256::HexOf(RowsOf(table, order[i])));
    }
    EXPECT_FALSE(manifest->entries[0].refused);
    EXPECT_NE(RowsOf(table, a), "");
    // A refused image has no rows: its hash is that of nothing.
    EXPECT_TRUE(manifest->entries[2].refused);
    EXPECT_EQ(manifest->entries[2].reason, "8-bit palette");
    EXPECT_EQ(manifest->entries[2].sectionSha256, Sha256::HexOf(""));
  }
}

// Whatever changes the table's bytes is in the first line, the same however
// it was spelt; what does not (the object table, --check) is not.
TEST_F(TableManifestTest, TheFirstLineNamesTheOptionsThatChangeTheRows) {
  const std::string legendHash = Sha256::HexOf(testing::ReadFile(legend));
  const std::string start = "{\"spotwise_manifest\":1,\"version\":\"1.0.0.1\",\"all_bmp\":false,\"table\":true";
  const struct {
    std::vector<std::string> options;
    std::string header;
  } cases[] = {
      {{}, start + "}"},
      {{"--all-images"}, "{\"spotwise_manifest\":1,\"version\":\"1.0.0.1\",\"all_bmp\":false,\"all_images\":true,\"table\":true}"},
      {{"--legend", legend, "--nearest=2.50", "--check"}, start + ",\"legend_sha256\":\"" + legendHash + "\",\"nearest\":2.5}"},
      {{"--exclude=#ff0000", "--exclude=#0000FF", "--exclude=#ff0000"}, start + ",\"exclude\":[\"#0000FF\",\"#ff0000\"]}"},
      {{"--pixel-size=650nm"}, start + ",\"pixel_size\":\"650nm\"}"},
      {{"--pixel-size=0.65um", "--objects-table=" + dir / "objects.csv"}, start + ",\"pixel_size\":\"0.65um\"}"},
      {{"--objects"}, start + ",\"objects\":true,\"connectivity\":8}"},
      {{"--objects", "--connectivity=4"}, start + ",\"objects\":true,\"connectivity\":4}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    std::vector<std::string> args = {"table", "--manifest=" + dir / "m.jsonl"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir / "t.csv");
    args.push_back(a);
    const ProcessResult r = RunCli(args);
    EXPECT_EQ(r.status, c.options.size() == 4 ? 4 : 0) << r.err;  // white is of no class: --check tells
    EXPECT_EQ(FirstLine(testing::ReadFile(dir / "m.jsonl")), c.header);
  }
}

TEST_F(TableManifestTest, IsWrittenOnlyBesideATableThatWasWrittenAndNeverOverItsInputs) {
  const std::string objects = dir / "objects.csv";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--manifest", "-", a}, 2, "--manifest needs =FILE when OUTPUT is - (standard output) (see spotwise-cli --help)"},
      {{"--manifest=" + legend, "--legend", legend, dir / "t.csv", a}, 2,
       "the manifest " + legend + " exists and is not a Spotwise manifest; --force replaces it (see spotwise-cli --help)"},
      {{"--manifest=" + objects, "--objects-table=" + objects, dir / "t.csv", a}, 2,
       "--manifest names the object table " + objects + " (see spotwise-cli --help)"},
      {{"--manifest", "--skip-unchanged=" + dir / "t.csv.manifest.jsonl", dir / "t.csv", a}, 2,
       "--skip-unchanged is for report only: table reads every image (see spotwise-cli --help)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = {"table"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunCli(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, (c.status == 2 ? "spotwise-cli: " : "") + c.err + "\n");
  }
  EXPECT_EQ(RunCli({"table", "--manifest=" + dir / "m.jsonl", dir / "no-folder/t.csv", a}).status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "t.csv.manifest.jsonl"));
  EXPECT_FALSE(std::filesystem::exists(dir / "m.jsonl"));
  EXPECT_EQ(testing::ReadFile(legend), "red,255,0,0\r\nblue,#0000FF\r\n");

  const ProcessResult toStdout = RunCli({"table", "--manifest=" + dir / "m.jsonl", "-", a});
  EXPECT_EQ(toStdout.status, 0) << toStdout.err;
  std::string error;
  const auto manifest = ReportManifest::Parse(testing::ReadFile(dir / "m.jsonl"), error);
  ASSERT_TRUE(manifest) << error;
  ASSERT_EQ(manifest->entries.size(), 1u);
  EXPECT_EQ(manifest->entries[0].sectionSha256, Sha256::HexOf(RowsOf(toStdout.out, a)));
}

}  // namespace
}  // namespace spotwise
