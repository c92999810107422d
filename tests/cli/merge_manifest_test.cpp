// merge as a script that spread a report over shards sees it: with every
// shard's manifest beside it the merge tells refused images (exit status 3)
// and sections that do not match their hashes, writes the single run's
// manifest, and --expect refuses a merge of other images than the list's.
// More shards than the process may open merge all the same.

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/report/report_manifest.h"
#include "run_process.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::ProcessResult;

using testing::RunCli;

class MergeManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const testing::Rows pictures[] = {{{testing::kRed, testing::kRed}, {testing::kBlue, testing::kWhite}},
                                      {{testing::kGreen}},
                                      {{testing::kWhite, testing::kNearRed, testing::kRed}}};
    for (int i = 0; i < 6; ++i) {
      const std::string name = dir / ("image" + std::to_string(i) + ".bmp");
      if (i == 4) {
        testing::WriteFile(name, testing::Bmp8Bytes());  // refused
      } else {
        testing::WriteBmp24(name, pictures[i % 3]);
      }
      images.push_back(name);
    }
    std::vector<std::string> all = {"report", "--manifest", dir / "single.txt"};
    all.insert(all.end(), images.begin(), images.end());
    ASSERT_EQ(RunCli(all).status, 3);
    // Image 2 in two shards; the refused image in the second.
    ASSERT_EQ(RunCli({"report", "--manifest", dir / "s1.txt", images[0], images[1], images[2]}).status, 0);
    ASSERT_EQ(RunCli({"report", "--manifest", dir / "s2.txt", images[2], images[3], images[4]}).status, 3);
    ASSERT_EQ(RunCli({"report", "--manifest", dir / "s3.txt", images[5]}).status, 0);
  }
  std::vector<std::string> Shards() const { return {dir / "s3.txt", dir / "s2.txt", dir / "s1.txt"}; }
  std::vector<std::string> MergeArgs(std::vector<std::string> front) const {
    front.insert(front.begin(), "merge");
    for (const std::string& shard : Shards()) front.push_back(shard);
    return front;
  }

  testing::TempDir dir;
  std::vector<std::string> images;
};

TEST_F(MergeManifestTest, AMergeOfShardsWithARefusedImageExitsThreeAndWritesTheSingleRunsManifest) {
  const ProcessResult merged = RunCli(MergeArgs({"--manifest", dir / "merged.txt"}));
  EXPECT_EQ(merged.status, 3);  // as the single run; before manifests, 0
  EXPECT_EQ(merged.err, "Non compatible Bitmap " + images[4] + "\n  why: 8-bit palette\n");
  EXPECT_TRUE(testing::ReadFile(dir / "merged.txt") == testing::ReadFile(dir / "single.txt"));
  EXPECT_EQ(testing::ReadFile(dir / "merged.txt.manifest.jsonl"), testing::ReadFile(dir / "single.txt.manifest.jsonl"));

  // Without manifests the merge is as it was: no status 3, no manifest.
  for (const std::string& shard : Shards()) std::filesystem::remove(shard + ".manifest.jsonl");
  const ProcessResult plain = RunCli(MergeArgs({dir / "plain.txt"}));
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(testing::ReadFile(dir / "plain.txt") == testing::ReadFile(dir / "single.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "plain.txt.manifest.jsonl"));
}

TEST_F(MergeManifestTest, ASectionThatDoesNotMatchItsHashIsRefusedNamingTheShard) {
  // s3 replaced by a report of its image as it is now, copied over it: the
  // manifest beside it is the earlier run's.
  testing::WriteBmp24(images[5], {{testing::kBlack}});
  ASSERT_EQ(RunCli({"report", dir / "now.txt", images[5]}).status, 0);
  testing::WriteFile(dir / "s3.txt", testing::ReadFile(dir / "now.txt"));
  const ProcessResult merged = RunCli(MergeArgs({"--manifest=" + dir / "m.jsonl", dir / "merged.txt"}));
  EXPECT_EQ(merged.status, 3);
  EXPECT_EQ(merged.err, "Non compatible Bitmap " + images[4] + "\n  why: 8-bit palette\n" + "Non compatible Bitmap " +
                            images[5] + "\n  why: its section in " + dir / "s3.txt" +
                            " (line 3) does not match its SHA-256 in " + dir / "s3.txt.manifest.jsonl\n");
  std::string error;
  const auto manifest = ReportManifest::Parse(testing::ReadFile(dir / "m.jsonl"), error);
  ASSERT_TRUE(manifest) << error;
  ASSERT_EQ(manifest->entries.size(), 6u);
  EXPECT_TRUE(manifest->entries[5].refused);
  EXPECT_EQ(manifest->entries[5].path, images[5]);
}

TEST_F(MergeManifestTest, ManifestsThatCannotDescribeOneRunAreRefused) {
  const std::string s1 = dir / "s1.txt", s2 = dir / "s2.txt", s3 = dir / "s3.txt";
  const std::string m2 = s2 + ".manifest.jsonl";
  const std::string theirs = testing::ReadFile(m2);
  ASSERT_EQ(RunCli({"report", dir / "bare.txt", images[0]}).status, 0);
  ASSERT_EQ(RunCli({"report", "--all-bmp", "--manifest", dir / "every.txt", images[4]}).status, 0);
  testing::WriteFile(dir / "old.txt", "Spotwise Report\r\nlast week's\r\n");
  const struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string manifestOfS2;  // what s2's manifest holds; empty: its own
    std::string err;
  } cases[] = {
      {"a mix", {s1, dir / "bare.txt"}, "",
       "cannot merge: " + s1 + " has a manifest (" + s1 + ".manifest.jsonl), " + dir / "bare.txt" +
           " has none: merge reports that all have one, or none"},
      {"another report's", {s1, s2}, testing::ReadFile(s3 + ".manifest.jsonl"),
       "cannot merge: " + m2 + " is not the manifest of " + s2 + ": it lists " + images[5] + " where the report has " +
           images[2] + " (line 3)"},
      {"a manifest cut short", {s1, s2}, theirs.substr(0, theirs.size() - 1),
       "cannot read the manifest " + m2 + ": line 4: cut short (no line feed)"},
      {"another version", {s1, s2}, "{\"spotwise_manifest\":1,\"version\":\"0.9\",\"all_bmp\":false}\n",
       "cannot merge: " + m2 + " was written by version 0.9, " + s1 + ".manifest.jsonl by 1.0.0.1: one run would not have made both"},
      {"other options", {s1, dir / "every.txt"}, "",
       "cannot merge: " + dir / "every.txt.manifest.jsonl" + " was written with --all-bmp, " + s1 +
           ".manifest.jsonl without --all-bmp: one run would not have made both"},
      {"--manifest without shard manifests", {"--manifest", dir / "bare.txt"}, "",
       "cannot write the merged manifest: the reports have none beside them (REPORT.manifest.jsonl)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteFile(m2, c.manifestOfS2.empty() ? theirs : c.manifestOfS2);
    std::vector<std::string> args = {"merge", "-o", dir / "old.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunCli(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "spotwise-cli: " + c.err + "\n");
    EXPECT_EQ(testing::ReadFile(dir / "old.txt"), "Spotwise Report\r\nlast week's\r\n");
  }
}

// A rerun with fewer jobs leaves an earlier run's shard behind, and an
// array of fewer tasks than lists leaves images out: both merge without a
// fault, and only the list of the images tells.
TEST_F(MergeManifestTest, ExpectRefusesAMergeOfOtherImagesThanTheList) {
  std::string lines, nulls;
  for (const std::string& image : images) lines += image + "\n", nulls += image + '\0';
  testing::WriteFile(dir / "images.list", lines + images[0] + "\n");  // listed twice: still one image
  testing::WriteFile(dir / "images.list0", nulls);
  testing::WriteFile(dir / "fewer.list", images[0] + "\n" + images[1] + "\n" + images[2] + "\n" + images[4] + "\n");
  testing::WriteFile(dir / "more.list", lines + dir / "new.bmp\n");
  testing::WriteFile(dir / "old.txt", "Spotwise Report\r\nlast week's\r\n");
  const std::string s1 = dir / "s1.txt", s2 = dir / "s2.txt", s3 = dir / "s3.txt";
  const struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--expect", dir / "images.list", s1, s2, s3}, 3, "Non compatible Bitmap " + images[4] + "\n  why: 8-bit palette\n"},
      {{"-0", "--expect=" + dir / "images.list0", s3, s2, s1}, 3,
       "Non compatible Bitmap " + images[4] + "\n  why: 8-bit palette\n"},
      {{"--expect", dir / "images.list", s1, s3}, 1,
       "spotwise-cli: cannot merge: the reports do not hold the images of the list: 2 images missing (the first: " +
           images[3] + ")\n"},
      {{"--expect", dir / "fewer.list", s1, s2, s3}, 1,
       "spotwise-cli: cannot merge: the reports do not hold the images of the list: 2 images not listed (the first: " +
           images[3] + ")\n"},
      {{"--expect", dir / "more.list", s1, s3}, 1,
       "spotwise-cli: cannot merge: the reports do not hold the images of the list: 3 images missing (the first: " +
           images[3] + ")\n"},
      {{"--expect", dir / "fewer.list", s1, s3}, 1,
       "spotwise-cli: cannot merge: the reports do not hold the images of the list: 1 image missing (the first: " +
           images[4] + "), 1 image not listed (the first: " + images[5] + ")\n"},
      {{"--expect", dir / "nowhere.list", s1}, 2,
       "spotwise-cli: cannot read the list " + dir / "nowhere.list" + ": No such file or directory (see spotwise-cli --help)\n"},
      {{"--files-from=-", "--expect", "-", s1}, 2,
       "spotwise-cli: --files-from - and --expect - both read standard input (see spotwise-cli --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = {"merge", "-o", dir / "old.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunCli(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.status == 3) {
      EXPECT_TRUE(testing::ReadFile(dir / "old.txt") == testing::ReadFile(dir / "single.txt"));
      testing::WriteFile(dir / "old.txt", "Spotwise Report\r\nlast week's\r\n");
    } else {
      EXPECT_EQ(testing::ReadFile(dir / "old.txt"), "Spotwise Report\r\nlast week's\r\n");
    }
  }
}

#if !defined(_WIN32)
// Every shard is held open while it is merged: past the limit on open
// files the merge goes in stages, through temporary files that it removes.
TEST_F(MergeManifestTest, MoreShardsThanMayBeOpenMergeInStagesToTheSameBytes) {
  std::vector<std::string> shards;
  for (int i = 0; i < 90; ++i) {
    const std::string shard = dir / ("many" + std::to_string(i) + ".txt");
    const std::string& image = images[static_cast<std::size_t>(i) % images.size()];
    ASSERT_EQ(RunCli({"report", "--manifest", shard, image}).status, i % 6 == 4 ? 3 : 0);
    shards.push_back(shard);
  }
  const std::string temporary = dir / "tmp";
  std::filesystem::create_directory(temporary);
  testing::ProcessOptions options;
  options.extraEnvironment = {"TMPDIR=" + temporary};
  std::string script = "ulimit -n 30 && exec \"$0\" merge --manifest \"$@\"";
  std::vector<std::string> args = {"sh", "-c", script, SPOTWISE_CLI_PATH, dir / "merged.txt"};
  args.insert(args.end(), shards.begin(), shards.end());
  const ProcessResult merged = testing::RunProcess(args, options);
  EXPECT_EQ(merged.status, 3) << merged.err;  // before stages: "Too many open files", status 1
  EXPECT_TRUE(testing::ReadFile(dir / "merged.txt") == testing::ReadFile(dir / "single.txt"));
  EXPECT_EQ(testing::ReadFile(dir / "merged.txt.manifest.jsonl"), testing::ReadFile(dir / "single.txt.manifest.jsonl"));
  EXPECT_EQ(testing::TempDir::NamesIn(temporary), std::vector<std::string>{});
}

// Regression test: two shards in different groups of the first stage give
// one image different sections; the second stage finds it, and named its
// temporary files ("stage-0.txt (line 3)") instead of the user's shards.
TEST_F(MergeManifestTest, AConflictFoundInALaterStageNamesTheUsersShards) {
  std::vector<std::string> shards;
  for (int i = 0; i < 30; ++i) {
    const std::string shard = dir / ("many" + std::to_string(i) + ".txt");
    if (i == 29) testing::WriteBmp24(images[0], {{testing::kBlack}});  // image 0 changed before the last shard
    ASSERT_EQ(RunCli({"report", shard, images[i == 0 || i == 29 ? 0 : 1]}).status, 0);
    shards.push_back(shard);
  }
  std::vector<std::string> args = {"sh", "-c", "ulimit -n 30 && exec \"$0\" merge \"$@\"", SPOTWISE_CLI_PATH,
                                   dir / "merged.txt"};
  args.insert(args.end(), shards.begin(), shards.end());
  const ProcessResult merged = testing::RunProcess(args);
  EXPECT_EQ(merged.status, 1);
  EXPECT_EQ(merged.err, "spotwise-cli: cannot merge " + images[0] + ": its section in " + shards[0] +
                            " (line 3) differs from the one in " + shards[29] + " (line 3)\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "merged.txt"));
}
#endif

}  // namespace
}  // namespace spotwise
