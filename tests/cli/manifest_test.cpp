// report --manifest as a script sees it: the manifest beside the report,
// one line per image in the report's order, each section's hash the hash of
// its bytes in the report; the names --manifest refuses to write over.

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/report/report_manifest.h"
#include "platform/file_system.h"
#include "platform/sha256.h"
#include "run_process.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::ProcessResult;
using testing::RunCli;

// Each image's section in a report: its path line and its colour lines.
std::vector<std::string> Sections(const std::string& report) {
  // A report without the "Per file:" heading gives an empty vector, so callers check the number of
  // sections before they index it, or use at().
  std::vector<std::string> sections;
  std::size_t at = report.find("Per file:\r\n");
  if (at == std::string::npos) return sections;
  // Skips the heading itself: nine characters of "Per file:" and the CR LF make 11.
  at += 11;
  // The list ends at an empty line, which is a CR LF right where a line would start, or at the end
  // of the report.
  while (at < report.size() && report.compare(at, 2, "\r\n") != 0) {
    const bool colour = report.compare(at, 4, "RGB=") == 0;
    // The + 2 keeps the CR LF in the section. The tests hash these strings as they are, so a
    // dropped line ending would change every SHA-256.
    const std::size_t end = report.find("\r\n", at) + 2;
    // A line that doesn't start with "RGB=" is a path and opens a new section; colour lines join
    // the last one opened. The first line under the heading must therefore be a path, as back()
    // needs a section to exist. A path followed by two colour lines gives one section of three
    // lines.
    if (!colour) sections.emplace_back();
    sections.back() += report.substr(at, end - at);
    at = end;
  }
  return sections;
}

std::optional<ReportManifest> ReadManifest(const std::string& path) {
  std::string error;
  auto manifest = ReportManifest::Parse(testing::ReadFile(path), error);
  // EXPECT rather than ASSERT, because a fatal assertion can't return from a function with a
  // result. A manifest that doesn't parse comes back empty with its error already reported, so
  // callers test it with ASSERT_TRUE before using it.
  EXPECT_TRUE(manifest) << error;
  return manifest;
}

// GoogleTest builds a new fixture for each test, so each has its own folder and names such as
// a.bmp or out.txt can be used again without meeting another test's files.
class ManifestTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
};

TEST_F(ManifestTest, DescribesEveryImageOfTheReportInItsOrder) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{testing::kRed, testing::kRed}, {testing::kBlue, testing::kWhite}});
  const std::string b = testing::WriteBmp24(dir / "B.bmp", {{testing::kGreen}});
  const std::string refused = dir / "c.bmp";
  testing::WriteFile(refused, testing::Bmp8Bytes());
  const std::string missing = dir / "d.bmp";
  // Both runs write the same report.txt, so the second also replaces the first one's report and
  // manifest. The expectations don't depend on the number of jobs.
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const std::string out = dir / "report.txt";
    const ProcessResult r = RunCli({"report", "-j", jobs, "--manifest", out, a, refused, b, missing});
    // Two of the four images can't be counted, c.bmp and the missing d.bmp, yet the report and its
    // manifest are still written.
    EXPECT_EQ(r.status, 3) << r.err;
    const auto manifest = ReadManifest(out + ".manifest.jsonl");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, "1.0.0.1");
    EXPECT_FALSE(manifest->everyBmpKind);
    const std::vector<std::string> sections = Sections(testing::ReadFile(out));
    // The arguments were given as a, c, B, d, so this order can't come from the command line. All
    // share the folder's prefix, and 'B' (0x42) sorts before 'a' (0x61).
    const std::string order[] = {b, a, refused, missing};  // capital letters first
    ASSERT_EQ(manifest->entries.size(), 4u);
    // Both sizes are fatal checks because the loop indexes the two lists with the same i.
    ASSERT_EQ(sections.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      const ManifestEntry& entry = manifest->entries[i];
      SCOPED_TRACE(entry.path);
      EXPECT_EQ(entry.path, order[i]);
      EXPECT_EQ(entry.sectionSha256, Sha256::HexOf(sections[i]));
      // The images haven't been touched since the run, so their status now is what the manifest
      // should have recorded. For d.bmp, exists is false and looked must be too.
      const os::FileStatus status = os::StatusOf(order[i]);
      EXPECT_EQ(entry.looked, status.exists);
      EXPECT_EQ(entry.size, status.size);
      EXPECT_EQ(entry.modifiedNanoseconds, status.modifiedNanoseconds);
    }
    EXPECT_FALSE(manifest->entries[0].refused);
    EXPECT_FALSE(manifest->entries[1].refused);
    EXPECT_TRUE(manifest->entries[2].refused);
    EXPECT_EQ(manifest->entries[2].reason, "8-bit palette");
    EXPECT_TRUE(manifest->entries[3].refused);
    EXPECT_FALSE(manifest->entries[3].looked);
#if !defined(_WIN32)
    EXPECT_EQ(manifest->entries[3].reason, "No such file or directory");
#endif
  }

  // --all-bmp changes counts: the manifest says so.
  const ProcessResult every = RunCli({"report", "--all-bmp", "--manifest=" + dir / "every.jsonl", dir / "every.txt", refused});
  // The same 8-bit image that gave status 3 above is counted here, so nothing is refused.
  EXPECT_EQ(every.status, 0) << every.err;
  const auto manifest = ReadManifest(dir / "every.jsonl");
  ASSERT_TRUE(manifest);
  EXPECT_TRUE(manifest->everyBmpKind);
  ASSERT_EQ(manifest->entries.size(), 1u);
  EXPECT_FALSE(manifest->entries[0].refused);
  // A manifest given by name goes only there, not also to the default name beside the report.
  EXPECT_FALSE(std::filesystem::exists(dir / "every.txt.manifest.jsonl"));
}

TEST_F(ManifestTest, ToStandardOutputTheManifestIsNamed) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{testing::kRed}});
  // A bare --manifest derives its name from OUTPUT by adding .manifest.jsonl, and "-" gives it no
  // file name to start from.
  const ProcessResult unnamed = RunCli({"report", "--manifest", "-", a});
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_EQ(unnamed.err, "spotwise-cli: --manifest needs =FILE when OUTPUT is - (standard output) (see spotwise-cli --help)\n");
  const ProcessResult named = RunCli({"report", "--manifest=" + dir / "m.jsonl", "-", a});
  EXPECT_EQ(named.status, 0) << named.err;
  const auto manifest = ReadManifest(dir / "m.jsonl");
  ASSERT_TRUE(manifest);
  ASSERT_EQ(manifest->entries.size(), 1u);
  // The report comes from the captured standard output here, and its section must hash the same as
  // one written to a file.
  EXPECT_EQ(manifest->entries[0].sectionSha256, Sha256::HexOf(Sections(named.out).at(0)));
}

TEST_F(ManifestTest, NeverWritesOverAnInputOrAFileThatIsNoManifest) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{testing::kRed}});
  const std::string other = dir / "notes.txt";
  testing::WriteFile(other, "my notes\n");
  const std::string out = dir / "out.txt";
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--manifest=" + a, out, a}, "the manifest " + a + " is also an input; --force replaces it"},
      {{"--manifest=" + other, out, a}, "the manifest " + other + " exists and is not a Spotwise manifest; --force replaces it"},
      {{"--manifest=", out, a}, "--manifest= needs a file name, not an empty one"},
      {{"--manifest=" + out, out, a}, "--manifest names OUTPUT " + out},
  };
  // Each case must fail before anything is written. The successful runs come after the loop
  // because they create out.txt, which would break the check that it doesn't exist.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<std::string> args = {"report"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunCli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "spotwise-cli: " + c.error + " (see spotwise-cli --help)\n");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  EXPECT_EQ(testing::ReadFile(other), "my notes\n");
  // A manifest of an earlier run is replaced, and so is anything with --force.
  EXPECT_EQ(RunCli({"report", "--manifest", out, a}).status, 0);
  // The first run left out.txt.manifest.jsonl behind; this one finds it and may replace it without
  // --force.
  EXPECT_EQ(RunCli({"report", "--manifest", out, a}).status, 0);
  EXPECT_EQ(RunCli({"report", "--force", "--manifest=" + other, out, a}).status, 0);
  EXPECT_TRUE(ReadManifest(other));
}

TEST_F(ManifestTest, NoManifestWhenTheReportIsNotWritten) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{testing::kRed}});
  // The folder is not created, so the report can't be opened. The manifest's own folder does
  // exist, so its absence comes from the failed report and not from a bad path.
  const std::string out = dir / "missing-folder/out.txt";
  const std::string manifest = dir / "m.jsonl";
  const ProcessResult r = RunCli({"report", "--manifest=" + manifest, out, a});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(manifest));
}

// Regression test: a report written again without --manifest left the
// earlier manifest beside it, describing sections that were no longer
// there. Whatever replaces OUTPUT takes a manifest of ours beside it away,
// unless it wrote that manifest itself; nothing else is touched.
TEST_F(ManifestTest, ReplacingOutputRemovesTheManifestOfTheOutputItReplaced) {
  const std::string a = testing::WriteBmp24(dir / "a.bmp", {{testing::kRed}});
  const std::string out = dir / "out.txt", table = dir / "out.csv", merged = dir / "merged.txt";
  // Input for the merge cases below. It needs its own manifest, since merge --manifest builds the
  // merged one from those beside its reports.
  ASSERT_EQ(RunCli({"report", "--manifest", dir / "shard.txt", a}).status, 0);
  // The cases reuse the same outputs, but each earlier run writes the manifest again, so none
  // depends on what the case before it left. With "-" or the refused --jobs=0, OUTPUT is not
  // replaced and its manifest stays.
  const struct {
    std::string output;                 // the file whose manifest is looked at
    std::vector<std::string> earlier;   // the run that wrote it and its manifest
    std::vector<std::string> again;     // the run after it
    int status;
    bool manifestStays;
  } cases[] = {
      {out, {"report", "--manifest", out, a}, {"report", out, a}, 0, false},
      {out, {"report", "--manifest", out, a}, {"report", "--manifest=" + dir / "other.jsonl", out, a}, 0, false},
      {out, {"report", "--manifest", out, a}, {"report", "--manifest", out, a}, 0, true},
      {out, {"report", "--manifest", out, a}, {"report", "-", a}, 0, true},
      {out, {"report", "--manifest", out, a}, {"report", "--jobs=0", out, a}, 2, true},
      {table, {"table", "--manifest", table, a}, {"table", table, a}, 0, false},
      {merged, {"merge", "--manifest", merged, dir / "shard.txt"}, {"merge", merged, dir / "shard.txt"}, 0, false},
      {merged, {"merge", "--manifest", merged, dir / "shard.txt"}, {"merge", "--manifest", merged, dir / "shard.txt"}, 0,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.again[0] + " " + c.again[1]);
    ASSERT_EQ(RunCli(c.earlier).status, 0);
    // Without this check, a case that expects the manifest to be gone would also pass if it had
    // not been written at all.
    ASSERT_TRUE(std::filesystem::exists(c.output + ".manifest.jsonl"));
    const ProcessResult r = RunCli(c.again);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(std::filesystem::exists(c.output + ".manifest.jsonl"), c.manifestStays);
  }
  // A file of the user's that only has the name stays.
  testing::WriteFile(out + ".manifest.jsonl", "my notes\n");
  // The content decides, not the name: this run replaces out.txt just as the first case does, but
  // the file beside it is not a manifest.
  EXPECT_EQ(RunCli({"report", out, a}).status, 0);
  EXPECT_EQ(testing::ReadFile(out + ".manifest.jsonl"), "my notes\n");
}

}  // namespace
}  // namespace spotwise
