// The README's recipe for spreading a report over machines, run as written
// (under sh -e) with GNU parallel running the shards on this machine, after
// an earlier run left a shard behind: the merged report and its manifest
// must be the single run's, byte for byte, and so must its exit status.
// tools/cluster-test runs the recipe over SSH and on Slurm too.

#include <gtest/gtest.h>

// A POSIX shell recipe with symbolic links: not for Windows, where the
// recipe does not apply.
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "run_process.h"
#include "sample_images.h"

namespace spotwise {
namespace {

// The shell block that follows the recipe's marker in the README.
std::string RecipeFromReadme() {
  const char* source = std::getenv("SPOTWISE_SOURCE_DIR");
  if (!source) return "";
  const std::string readme = testing::ReadFile(std::string(source) + "/README.md");
  const std::size_t marker = readme.find("<!-- cluster recipe: parallel;");
  if (marker == std::string::npos) return "";
  const std::size_t begin = readme.find("```sh\n", marker);
  const std::size_t end = readme.find("\n```\n", begin);
  if (begin == std::string::npos || end == std::string::npos) return "";
  return readme.substr(begin + 6, end - begin - 6) + "\n";
}

TEST(ClusterRecipeTest, TheReadmesParallelRecipeMergesToTheSingleRun) {
  if (!testing::ProgramExists("parallel")) GTEST_SKIP() << "GNU parallel is not installed (tools/deps installs it)";
  const std::string recipe = RecipeFromReadme();
  ASSERT_NE(recipe, "") << "no recipe found in the README";

  testing::TempDir dir;
  ::mkdir((dir / "scans").c_str(), 0755);
  ::mkdir((dir / "scans/more").c_str(), 0755);
  ::mkdir((dir / "bin").c_str(), 0755);
  ASSERT_EQ(::symlink(SPOTWISE_CLI_PATH, (dir / "bin/spotwise-cli").c_str()), 0);
  const testing::Rows pictures[] = {{{testing::kRed, testing::kRed}, {testing::kBlue, testing::kWhite}},
                                    {{testing::kGreen}},
                                    {{testing::kWhite, testing::kNearRed, testing::kRed}}};
  for (int i = 0; i < 24; ++i) {
    const std::string name = dir / ((i % 5 == 0 ? "scans/more/" : "scans/") + std::string("image ") + std::to_string(i) + ".bmp");
    if (i % 7 == 3) {
      testing::WriteFile(name, testing::Bmp8Bytes());  // refused: its shard ends with status 3
    } else {
      testing::WriteBmp24(name, pictures[i % 3]);
    }
  }

  // A shard of an earlier run, over an image since deleted: merged, it
  // would bring the image back.
  const std::string gone = testing::WriteBmp24(dir / "scans/gone.bmp", pictures[0]);
  ASSERT_EQ(testing::RunProcess({SPOTWISE_CLI_PATH, "report", "--manifest", dir / "shard-99.txt", gone}).status, 0);
  ::unlink(gone.c_str());

  // The recipe runs in the folder that holds scans/, with spotwise-cli on
  // the PATH; parallel keeps its notes under HOME.
  testing::ProcessOptions options;
  options.folder = dir.path();
  const char* path = std::getenv("PATH");
  options.extraEnvironment = {"PATH=" + dir / "bin" + ":" + (path ? path : "/usr/bin:/bin"), "HOME=" + dir.path()};
  const testing::ProcessResult ran = testing::RunProcess({"sh", "-e", "-c", recipe}, options);
  EXPECT_EQ(ran.status, 3) << ran.err;  // the merge's, as the single run's: an image was refused
  const std::vector<std::string> names = dir.Names();
  EXPECT_GT(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("shard-", 0) == 0; }), 2)
      << "the images were spread over several shards";
  EXPECT_EQ(std::count(names.begin(), names.end(), "shard-99.txt"), 0) << "the earlier run's shard was left";

  const testing::ProcessResult single = testing::RunProcess(
      {SPOTWISE_CLI_PATH, "report", "--manifest", "--files-from", dir / "images.list", "-0", dir / "single.txt"});
  ASSERT_EQ(single.status, 3);
  EXPECT_TRUE(testing::ReadFile(dir / "counts.txt") == testing::ReadFile(dir / "single.txt"));
  EXPECT_EQ(testing::ReadFile(dir / "counts.txt.manifest.jsonl"), testing::ReadFile(dir / "single.txt.manifest.jsonl"));
}

}  // namespace
}  // namespace spotwise
#endif
