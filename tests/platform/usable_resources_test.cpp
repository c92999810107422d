// What the process may use: the parsers of the cgroup files, and the
// affinity mask as the scheduler reports it.

#include "platform/usable_resources.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "address_space_headroom.h"

namespace spotwise {
namespace {

TEST(UsableResourcesTest, ReadsTheCpuQuotaOfEitherCgroupVersion) {
  const struct {
    const char* text;
    std::optional<int> processors;
  } cpuMax[] = {
      {"200000 100000\n", 2}, {"150000 100000", 2},  // a part of a processor counts as one
      {"50000 100000", 1},    {"max 100000\n", std::nullopt},
      {"", std::nullopt},     {"100000", std::nullopt},
      {"-5 100000", std::nullopt}, {"100000 0", std::nullopt},
      {"12x 100000", std::nullopt},
  };
  for (const auto& c : cpuMax) EXPECT_EQ(ProcessorsOfCpuMax(c.text), c.processors) << c.text;
  EXPECT_EQ(ProcessorsOfCfsQuota("400000\n", "100000\n"), 4);
  EXPECT_EQ(ProcessorsOfCfsQuota("-1\n", "100000\n"), std::nullopt);
  EXPECT_EQ(ProcessorsOfCfsQuota("", "100000"), std::nullopt);
}

TEST(UsableResourcesTest, CountsTheProcessorsOthersKeepBusy) {
  EXPECT_EQ(BusyProcessorsOfLoadavg("12.40 9.83 7.01 14/1123 4567\n"), 12.4);
  EXPECT_EQ(BusyProcessorsOfLoadavg("12.40 9.83 7.01 3/1123 4567\n"), 2.0);  // the spike has passed
  EXPECT_EQ(BusyProcessorsOfLoadavg("0.00 0.01 0.05 1/80 9"), 0.0);          // only this process runs
  EXPECT_EQ(BusyProcessorsOfLoadavg("0.00 0.01 0.05 0/80 9"), 0.0);
  EXPECT_EQ(BusyProcessorsOfLoadavg(""), std::nullopt);
  EXPECT_EQ(BusyProcessorsOfLoadavg("high 1 1 1/2 3"), std::nullopt);
  EXPECT_EQ(BusyProcessorsOfLoadavg("1.0 1 1 x/2 3"), std::nullopt);
  const int idle = IdleUsableProcessors();
  EXPECT_GE(idle, 1);
  EXPECT_LE(idle, UsableProcessors());
}

TEST(UsableResourcesTest, ReadsAMemoryLimitAndKnowsTheWordsForNone) {
  EXPECT_EQ(BytesOfMemoryLimit("1073741824\n"), 1073741824u);
  EXPECT_EQ(BytesOfMemoryLimit("max\n"), std::nullopt);
  EXPECT_EQ(BytesOfMemoryLimit("9223372036854771712\n"), std::nullopt);  // cgroup v1: no limit
  EXPECT_EQ(BytesOfMemoryLimit("0"), std::nullopt);
  EXPECT_EQ(BytesOfMemoryLimit(""), std::nullopt);
}

TEST(UsableResourcesTest, FindsTheCgroupOfEachVersion) {
  const char* hybrid =
      "9:name=systemd:/\n4:memory:/slurm/uid_1/job_7\n2:cpu,cpuacct:/slurm/uid_1/job_7/step_0\n0::/user.slice\n";
  EXPECT_EQ(CgroupPathOf(hybrid, ""), "/user.slice");
  EXPECT_EQ(CgroupPathOf(hybrid, "memory"), "/slurm/uid_1/job_7");
  EXPECT_EQ(CgroupPathOf(hybrid, "cpu"), "/slurm/uid_1/job_7/step_0");
  EXPECT_EQ(CgroupPathOf(hybrid, "cpuacct"), "/slurm/uid_1/job_7/step_0");
  EXPECT_EQ(CgroupPathOf(hybrid, "cpuset"), std::nullopt);
  EXPECT_EQ(CgroupPathOf("0::/", ""), "/");
  EXPECT_EQ(CgroupPathOf("4:memory:/a", ""), std::nullopt);
  EXPECT_EQ(CgroupPathOf("garbage\n::\n0:cpu\n", "cpu"), std::nullopt);
}

TEST(UsableResourcesTest, ReadsWhatIsMappedFromStatm) {
  EXPECT_EQ(MappedBytesOfStatm("2560 300 200 10 0 150 0\n", 4096), 10485760u);
  EXPECT_EQ(MappedBytesOfStatm("7", 65536), 458752u);
  EXPECT_EQ(MappedBytesOfStatm("", 4096), std::nullopt);
  EXPECT_EQ(MappedBytesOfStatm("x 1 2", 4096), std::nullopt);
  EXPECT_EQ(MappedBytesOfStatm("-3 1 2", 4096), std::nullopt);
  EXPECT_EQ(MappedBytesOfStatm("18446744073709551615 1", 4096), std::nullopt);  // more bytes than 64 bits hold
  EXPECT_EQ(MappedBytesOfStatm("1 2", 0), std::nullopt);
}

#if defined(__linux__)
// As under `ulimit -v`: what may still be mapped is the limit less what is
// mapped already.
TEST(UsableResourcesTest, KnowsTheAddressSpaceLeftUnderALimit) {
  constexpr std::uint64_t kHeadroom = 256ull << 20;
  const int result = testing::WithAddressSpaceHeadroom(kHeadroom, [] {
    const std::optional<std::uint64_t> left = AddressSpaceLeftBytes();
    if (!left) return 1;
    // Reading the mapping maps a little itself.
    return *left <= kHeadroom && *left >= kHeadroom / 2 ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
}
#endif

TEST(UsableResourcesTest, ProcessorsAndMemoryAreThereAndBounded) {
  const int processors = UsableProcessors();
  EXPECT_GE(processors, 1);
  EXPECT_LE(processors, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  EXPECT_GT(UsableMemoryBytes(), 0u);
}

#if defined(__linux__)
// Under `taskset -c 3` the process may run on one processor only, however
// many the machine has.
TEST(UsableResourcesTest, FollowsTheAffinityMask) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int processors = UsableProcessors();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(processors, 1);
}
#endif

}  // namespace
}  // namespace spotwise
