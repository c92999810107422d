#pragma once

// How much of the machine this process may use: the processors the
// scheduler lets it run on, and the memory it may take. A batch system or a
// container gives a job a share of a large machine (an affinity mask, a
// cgroup's CPU quota and memory limit); the machine's own figures would
// start a thread per processor of the whole machine and size buffers for
// memory the job cannot have.

#include <cstdint>
#include <optional>
#include <string_view>

namespace spotwise {

// The processors this process may run on: the affinity mask, lowered to
// the CPU quota of its cgroup where one is set (rounded up). At least 1.
int UsableProcessors();

// The usable processors that other programs are not keeping busy: fewer
// on a loaded machine, where threads that find no idle processor only wait
// and each other's caches. The processors busy are the smaller of the
// one-minute load average and the tasks runnable now besides this one
// (/proc/loadavg; a passing spike or a stale average alone does not count).
// At least 1; UsableProcessors where the load cannot be read.
int IdleUsableProcessors();

// The physical memory, lowered to the memory limit of the process's cgroup
// where one is set. 0 when neither can be found.
std::uint64_t UsableMemoryBytes();

// The address space the process may still map under its address-space
// limit (RLIMIT_AS, as ulimit -v and prlimit --as set): the soft limit
// less what is mapped now (0 when that is more). Nothing without a limit,
// and off Linux (where what is mapped cannot be read).
std::optional<std::uint64_t> AddressSpaceLeftBytes();

// --- The parts, for the tests ---

// A cgroup v2 "cpu.max" ("200000 100000": 2 processors; "max 100000": no
// quota) or cgroup v1 quota and period ("-1" for none): processors, rounded
// up, or nothing without a quota.
std::optional<int> ProcessorsOfCpuMax(std::string_view cpuMax);
std::optional<int> ProcessorsOfCfsQuota(std::string_view quotaMicroseconds, std::string_view periodMicroseconds);
// The processors other programs keep busy, from the text of /proc/loadavg
// ("12.40 9.83 7.01 14/1123 4567": at most 12.4 and 13 others runnable).
std::optional<double> BusyProcessorsOfLoadavg(std::string_view loadavg);
// A cgroup's memory limit ("max", or bytes; v1 writes a huge number for
// none): bytes, or nothing without a limit.
std::optional<std::uint64_t> BytesOfMemoryLimit(std::string_view limit);
// The bytes mapped by the process, from the text of /proc/self/statm
// ("123456 2345 ...": its first field, in pages of pageSize bytes).
std::optional<std::uint64_t> MappedBytesOfStatm(std::string_view statm, std::uint64_t pageSize);
// The path of the process's cgroup v2 ("0::/user.slice/job.scope") in the
// text of /proc/self/cgroup, or, for v1, that of the hierarchy with the
// given controller ("4:cpu,cpuacct:/slurm/job_7"); nothing when absent.
std::optional<std::string_view> CgroupPathOf(std::string_view procSelfCgroup, std::string_view controller);

}  // namespace spotwise
