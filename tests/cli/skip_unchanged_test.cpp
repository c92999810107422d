// report --skip-unchanged as a rerun sees it: images whose size and time
// are those of the earlier manifest take their sections from the earlier
// report, byte for byte the full run's, and are not read; changed images,
// sections that no longer match their hash, and manifests of other runs'
// options are read again.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "run_process.h"
#include "sample_images.h"

namespace spotwise {
namespace {

using testing::ProcessResult;

using testing::RunCli;

class SkipUnchangedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      images.push_back(testing::WriteBmp24(dir / ("a" + std::to_string(i) + ".bmp"), Picture(i)));
      // A whole second, which every std::filesystem keeps: MinGW's reads a
      // file's time in seconds, so a finer one would not survive ChangeUnseen.
      const auto time = std::filesystem::last_write_time(images.back());
      std::filesystem::last_write_time(images.back(), std::chrono::floor<std::chrono::seconds>(time));
    }
    refused = dir / "refused.bmp";
    testing::WriteFile(refused, testing::Bmp8Bytes());
    ASSERT_EQ(Report("earlier.txt", {}).status, 3);
  }
  static testing::Rows Picture(int i) {
    const testing::Rows pictures[] = {{{testing::kRed, testing::kRed}, {testing::kBlue, testing::kWhite}},
                                      {{testing::kGreen, testing::kGreen}, {testing::kGreen, testing::kBlue}},
                                      {{testing::kWhite, testing::kNearRed}, {testing::kRed, testing::kRed}}};
    return pictures[i % 3];
  }
  ProcessResult Report(const std::string& out, std::vector<std::string> options) {
    std::vector<std::string> args = {"report", "--manifest"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir / out);
    args.insert(args.end(), images.begin(), images.end());
    args.push_back(refused);
    return RunCli(args);
  }
  // Rewrites an image with other pixels, keeping its size and time: only a
  // run that reads it sees the change.
  void ChangeUnseen(const std::string& image, int picture) {
    const auto time = std::filesystem::last_write_time(image);
    testing::WriteBmp24(image, Picture(picture));
    std::filesystem::last_write_time(image, time);
  }
  std::string Read(const std::string& name) { return testing::ReadFile(dir / name); }

  testing::TempDir dir;
  std::vector<std::string> images;
  std::string refused;
};

TEST_F(SkipUnchangedTest, ARerunAfterAddingImagesReadsOnlyTheNewOnesAndWritesTheFullRunsBytes) {
  images.push_back(testing::WriteBmp24(dir / "b-new.bmp", {{testing::kBlack}}));
  // The unchanged images' sections are taken on threads of their own with
  // several jobs, here with one.
  for (const char* jobs : {"--jobs=1", "--jobs=3"}) {
    SCOPED_TRACE(jobs);
    ChangeUnseen(images[0], 1);  // unchanged by its looks: its earlier section is taken
    const ProcessResult rerun = Report("rerun.txt", {jobs, "--skip-unchanged=" + dir / "earlier.txt.manifest.jsonl"});
    EXPECT_EQ(rerun.status, 3);  // the refused image is read again, and refused again
    EXPECT_EQ(rerun.err, "Non compatible Bitmap " + refused + "\n  why: 8-bit palette (--all-bmp reads it)\n");
    // The full run reads a0 as it is now; put its earlier pixels back first.
    ChangeUnseen(images[0], 0);
    ASSERT_EQ(Report("full.txt", {}).status, 3);
    EXPECT_TRUE(Read("rerun.txt") == Read("full.txt"));
    EXPECT_EQ(Read("rerun.txt.manifest.jsonl"), Read("full.txt.manifest.jsonl"));
  }
  // The earlier report may be OUTPUT itself: it is read before it is replaced.
  ChangeUnseen(images[1], 2);
  EXPECT_EQ(Report("rerun.txt", {"--skip-unchanged=" + dir / "rerun.txt.manifest.jsonl"}).status, 3);
  ChangeUnseen(images[1], 1);
  EXPECT_TRUE(Read("rerun.txt") == Read("full.txt"));
}

TEST_F(SkipUnchangedTest, WhatCannotBeTakenAsItWasIsReadAgain) {
  const std::string earlier = dir / "earlier.txt.manifest.jsonl";
  const std::string manifest = Read("earlier.txt.manifest.jsonl");
  const std::string report = Read("earlier.txt");
  const struct Case {
    std::string name;
    std::string manifest;  // the earlier manifest's text
    std::string report;    // the earlier report's text
  } cases[] = {
      {"a section that does not match its hash", manifest,
       report.substr(0, report.find("RGB=")) + "RGB=0+0+1\t1\r\n" + report.substr(report.find("RGB=") + 0)},
      {"another version", std::string(manifest).replace(manifest.find("1.0.0.1"), 7, "0.9.0.0"), report},
      {"other options", std::string(manifest).replace(manifest.find("false"), 5, "true"), report},
      {"read with --all-images", std::string(manifest).replace(manifest.find('}'), 1, ",\"all_images\":true}"), report},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteFile(earlier, c.manifest);
    testing::WriteFile(dir / "earlier.txt", c.report);
    ChangeUnseen(images[0], 2);  // what a reading sees
    ASSERT_EQ(Report("full.txt", {}).status, 3);
    const ProcessResult rerun = Report("rerun.txt", {"--skip-unchanged", earlier});
    EXPECT_EQ(rerun.status, 3) << rerun.err;
    EXPECT_TRUE(Read("rerun.txt") == Read("full.txt"));
    ChangeUnseen(images[0], 0);
  }
  // A first run has no earlier manifest: everything is read.
  const ProcessResult first = Report("first.txt", {"--skip-unchanged", dir / "none.txt.manifest.jsonl"});
  EXPECT_EQ(first.status, 3);
  ASSERT_EQ(Report("full.txt", {}).status, 3);
  EXPECT_TRUE(Read("first.txt") == Read("full.txt"));
}

// The earlier sections are found by their path lines, whatever bytes the
// paths are made of: one of a colour line's bytes only ("12+3"), one that
// begins as a colour line does, one with a digit first; and every image
// unchanged by its looks takes its earlier section (none is read again).
TEST_F(SkipUnchangedTest, EarlierSectionsAreFoundWhateverTheirPathsHold) {
  std::filesystem::create_directory(dir / "RGB=1");
  const std::vector<std::string> names = {"12+3", "2024 scan.bmp", "RGB=1/b.bmp", "z.bmp"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    testing::WriteBmp24(dir / names[i], Picture(static_cast<int>(i)));
    const auto time = std::filesystem::last_write_time(dir / names[i]);
    std::filesystem::last_write_time(dir / names[i], std::chrono::floor<std::chrono::seconds>(time));
  }
  testing::ProcessOptions here;
  here.folder = dir.path();
  auto report = [&](const std::string& out, std::vector<std::string> options) {
    std::vector<std::string> args = {SPOTWISE_CLI_PATH, "report", "--manifest"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(out);
    args.insert(args.end(), names.begin(), names.end());
    return testing::RunProcess(args, here);
  };
  ASSERT_EQ(report("old.txt", {}).status, 0);
  for (std::size_t i = 0; i < names.size(); ++i) ChangeUnseen(dir / names[i], static_cast<int>(i) + 1);
  const ProcessResult rerun = report("rerun.txt", {"--skip-unchanged=old.txt.manifest.jsonl"});
  EXPECT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_TRUE(Read("rerun.txt") == Read("old.txt"));
  // An earlier report that lacks an image of its manifest (here the third):
  // the images from the one before it on are read again, as the end of that
  // one's section is not known.
  std::string old = Read("old.txt");
  const std::size_t third = old.find("RGB=1/b.bmp\r\n");
  ASSERT_NE(third, std::string::npos);
  testing::WriteFile(dir / "old.txt", old.replace(third, 11, "RGB=1/c.bmp"));
  const ProcessResult partly = report("partly.txt", {"--skip-unchanged=old.txt.manifest.jsonl"});
  EXPECT_EQ(partly.status, 0) << partly.err;
  ASSERT_EQ(report("now.txt", {}).status, 0);
  const std::string taken = Read("partly.txt"), now = Read("now.txt"), before = Read("rerun.txt");
  // The first section as before, the others as the images are now.
  const auto sections = [](const std::string& report) { return report.substr(0, report.find("\r\n\r\n")); };
  EXPECT_EQ(sections(taken), before.substr(0, before.find("2024 scan.bmp")) + sections(now).substr(now.find("2024 scan.bmp")));
}

TEST_F(SkipUnchangedTest, TheEarlierManifestMustBeOneBesideItsReport) {
  testing::WriteFile(dir / "broken.txt.manifest.jsonl", "{\"spotwise_manifest\":1}\n");
  testing::WriteFile(dir / "lone.txt.manifest.jsonl", Read("earlier.txt.manifest.jsonl"));
  const std::string a = images[0];
  ASSERT_EQ(RunCli({"table", "--manifest", dir / "table.csv", a}).status, 0);
  const struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"report", "--skip-unchanged=" + dir / "earlier.txt.manifest.jsonl", dir / "out.txt", a},
       "--skip-unchanged needs --manifest, which tells the next run what is unchanged"},
      {{"report", "--manifest", "--skip-unchanged=" + dir / "earlier.txt", dir / "out.txt", a},
       "--skip-unchanged needs the manifest of a report, REPORT.manifest.jsonl, not " + dir / "earlier.txt"},
      {{"report", "--manifest", "--skip-unchanged=" + dir / "broken.txt.manifest.jsonl", dir / "out.txt", a},
       "cannot read the manifest " + dir / "broken.txt.manifest.jsonl" + ": line 1: no version"},
      {{"report", "--manifest", "--skip-unchanged=" + dir / "lone.txt.manifest.jsonl", dir / "out.txt", a},
       "cannot read the report " + dir / "lone.txt" + " of " + dir / "lone.txt.manifest.jsonl" +
           ": No such file or directory"},
      {{"report", "--manifest", "--skip-unchanged=" + dir / "table.csv.manifest.jsonl", dir / "out.txt", a},
       dir / "table.csv.manifest.jsonl" + " is the manifest of a class table, not of a report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const ProcessResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "spotwise-cli: " + c.err + " (see spotwise-cli --help)\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
  }
}

}  // namespace
}  // namespace spotwise
