// Ctrl-C, a kill or a closed terminal in the middle of a report: spotwise-cli
// removes its temporary file, keeps the old report and ends by the signal,
// as a shell expects (130, 143, 129).

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sample_images.h"

extern char** environ;

namespace spotwise {
namespace {

bool HasTemporaryFile(const testing::TempDir& dir) {
  for (const std::string& name : dir.Names())
    if (name.rfind(".report.txt.", 0) == 0) return true;
  return false;
}

TEST(CliInterruptTest, AnInterruptedReportLeavesNoTemporaryFile) {
  testing::TempDir dir;
  // Many images of many colours, so the run lasts long enough to be
  // interrupted: one picture under many names.
  testing::Rows rows(600, std::vector<testing::Rgb>(800));
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x)
      rows[y][x] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x ^ y)};
  const std::string first = testing::WriteBmp24(dir / "image-0.bmp", rows);
  std::vector<std::string> images = {first};
  for (int i = 1; i < 80; ++i) {
    images.push_back(dir / ("image-" + std::to_string(i) + ".bmp"));
    ASSERT_EQ(::link(first.c_str(), images.back().c_str()), 0);
  }
  const std::string out = dir / "report.txt";
  const std::string oldReport = "Spotwise Report\r\nPer file:\r\nthe report of last week\r\n";

  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    testing::WriteFile(out, oldReport);
    std::vector<std::string> args = {SPOTWISE_CLI_PATH, "report", "--jobs", "2", out};
    args.insert(args.end(), images.begin(), images.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The child starts with the three signals at their default, whatever
    // this test inherited (a background job ignores SIGINT).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, &attributes, argv.data(), environ), 0);
    posix_spawnattr_destroy(&attributes);

    // Interrupted as soon as the report is being written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool seen = false;
    int status = 0;
    while (!(seen = HasTemporaryFile(dir)) && std::chrono::steady_clock::now() < deadline &&
           ::waitpid(child, &status, WNOHANG) == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(seen) << "the report never started";
    ASSERT_EQ(::kill(child, signal), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_FALSE(HasTemporaryFile(dir));
    EXPECT_EQ(testing::ReadFile(out), oldReport);
  }
}

}  // namespace
}  // namespace spotwise
