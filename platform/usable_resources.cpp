#include "platform/usable_resources.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#elif defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace spotwise {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

template <typename Number>
std::optional<Number> NumberOf(std::string_view text) {
  text = Trimmed(text);
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int> ProcessorsOf(std::int64_t quota, std::int64_t period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  const std::int64_t processors = (quota + period - 1) / period;
  return static_cast<int>(std::min<std::int64_t>(processors, 1 << 20));
}

#if defined(__linux__)
// The whole text of a small file of /proc or /sys, by plain system calls: a
// stream would set up its locale first, which costs a run of one small
// image more than the rest of this file's reading.
std::optional<std::string> FileText(const std::string& path) {
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(file, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > (std::size_t{1} << 20)) break;  // none of these files is this long
  }
  ::close(file);
  return text;
}

// The limits of a cgroup and of every cgroup above it, up to the root of its
// hierarchy (mounted at mount): the tightest counts (a job's limit is often
// set on a parent of the process's own cgroup).
template <typename Value, typename Read>
std::optional<Value> TightestUpwards(const std::string& mount, std::string_view cgroup, Read read) {
  while (!cgroup.empty() && cgroup.back() == '/') cgroup.remove_suffix(1);  // "/" is the root itself
  std::optional<Value> tightest;
  for (;;) {
    if (const std::optional<Value> value = read(mount + std::string(cgroup))) {
      tightest = tightest ? std::min(*tightest, *value) : *value;
    }
    if (cgroup.empty()) break;
    cgroup = cgroup.substr(0, cgroup.find_last_of('/'));
  }
  return tightest;
}

std::optional<int> CgroupProcessors(const std::string& cgroups) {
  // A machine may mount both versions (v2 then has no CPU controller):
  // whichever gives a quota.
  if (const auto v2 = CgroupPathOf(cgroups, "")) {
    const auto found = TightestUpwards<int>("/sys/fs/cgroup", *v2, [](const std::string& folder) {
      const auto text = FileText(folder + "/cpu.max");
      return text ? ProcessorsOfCpuMax(*text) : std::nullopt;
    });
    if (found) return found;
  }
  if (const auto v1 = CgroupPathOf(cgroups, "cpu")) {
    for (const char* mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
      // A hierarchy mounted elsewhere, or not at all, is passed over with
      // one look.
      if (::access((std::string(mount) + "/cpu.cfs_quota_us").c_str(), F_OK) != 0) continue;
      const auto found = TightestUpwards<int>(mount, *v1, [](const std::string& folder) -> std::optional<int> {
        // "-1", no quota, the usual case: the period does not matter.
        const auto quota = FileText(folder + "/cpu.cfs_quota_us");
        const auto microseconds = quota ? NumberOf<std::int64_t>(*quota) : std::nullopt;
        if (!microseconds || *microseconds <= 0) return std::nullopt;
        const auto period = FileText(folder + "/cpu.cfs_period_us");
        return period ? ProcessorsOfCfsQuota(*quota, *period) : std::nullopt;
      });
      if (found) return found;
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> CgroupMemory(const std::string& cgroups) {
  if (const auto v2 = CgroupPathOf(cgroups, "")) {
    const auto found = TightestUpwards<std::uint64_t>("/sys/fs/cgroup", *v2, [](const std::string& folder) {
      const auto text = FileText(folder + "/memory.max");
      return text ? BytesOfMemoryLimit(*text) : std::nullopt;
    });
    if (found) return found;
  }
  if (const auto v1 = CgroupPathOf(cgroups, "memory")) {
    return TightestUpwards<std::uint64_t>("/sys/fs/cgroup/memory", *v1, [](const std::string& folder) {
      const auto text = FileText(folder + "/memory.limit_in_bytes");
      return text ? BytesOfMemoryLimit(*text) : std::nullopt;
    });
  }
  return std::nullopt;
}
#endif

}  // namespace

std::optional<int> ProcessorsOfCpuMax(std::string_view cpuMax) {
  cpuMax = Trimmed(cpuMax);
  const std::size_t space = cpuMax.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto quota = NumberOf<std::int64_t>(cpuMax.substr(0, space));  // "max" is none
  const auto period = NumberOf<std::int64_t>(cpuMax.substr(space + 1));
  if (!quota || !period) return std::nullopt;
  return ProcessorsOf(*quota, *period);
}

std::optional<int> ProcessorsOfCfsQuota(std::string_view quotaMicroseconds, std::string_view periodMicroseconds) {
  const auto quota = NumberOf<std::int64_t>(quotaMicroseconds);
  const auto period = NumberOf<std::int64_t>(periodMicroseconds);
  if (!quota || !period) return std::nullopt;
  return ProcessorsOf(*quota, *period);
}

std::optional<std::uint64_t> BytesOfMemoryLimit(std::string_view limit) {
  const auto bytes = NumberOf<std::uint64_t>(limit);
  // cgroup v1 says "no limit" with the largest multiple of the page size
  // below 2^63.
  if (!bytes || *bytes == 0 || *bytes >= (std::uint64_t{1} << 62)) return std::nullopt;
  return bytes;
}

std::optional<std::uint64_t> MappedBytesOfStatm(std::string_view statm, std::uint64_t pageSize) {
  statm = Trimmed(statm);
  const auto pages = NumberOf<std::uint64_t>(statm.substr(0, statm.find(' ')));
  if (!pages || pageSize == 0 || *pages > UINT64_MAX / pageSize) return std::nullopt;
  return *pages * pageSize;
}

std::optional<std::string_view> CgroupPathOf(std::string_view procSelfCgroup, std::string_view controller) {
  while (!procSelfCgroup.empty()) {
    const std::size_t end = std::min(procSelfCgroup.find('\n'), procSelfCgroup.size());
    const std::string_view line = procSelfCgroup.substr(0, end);
    procSelfCgroup.remove_prefix(std::min(end + 1, procSelfCgroup.size()));
    // hierarchy-id:controllers:path
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (path.empty() || path.front() != '/') continue;
    if (controller.empty()) {
      if (id == "0" && controllers.empty()) return path;
      continue;
    }
    while (!controllers.empty()) {
      const std::size_t comma = std::min(controllers.find(','), controllers.size());
      if (controllers.substr(0, comma) == controller) return path;
      controllers.remove_prefix(std::min(comma + 1, controllers.size()));
    }
  }
  return std::nullopt;
}

std::optional<double> BusyProcessorsOfLoadavg(std::string_view loadavg) {
  loadavg = Trimmed(loadavg);
  const std::size_t space = loadavg.find(' ');
  const std::size_t slash = loadavg.find('/');
  if (space == std::string_view::npos || slash == std::string_view::npos) return std::nullopt;
  double average = 0;
  const auto [end, error] = std::from_chars(loadavg.data(), loadavg.data() + space, average);
  if (error != std::errc{} || end != loadavg.data() + space || average < 0) return std::nullopt;
  // The fourth field, "runnable/total", ends at the slash.
  const std::size_t start = loadavg.find_last_of(' ', slash);
  if (start == std::string_view::npos) return std::nullopt;
  const auto runnable = NumberOf<std::int64_t>(loadavg.substr(start + 1, slash - start - 1));
  if (!runnable || *runnable < 0) return std::nullopt;
  return std::min(average, static_cast<double>(std::max<std::int64_t>(*runnable - 1, 0)));
}

int UsableProcessors() {
#if defined(__linux__)
  // The mask names processors that are online only: the machine's count
  // is needed only when the mask cannot be read.
  cpu_set_t mask;
  int processors = sched_getaffinity(0, sizeof mask, &mask) == 0
                       ? std::max(1, CPU_COUNT(&mask))
                       : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (const auto cgroups = FileText("/proc/self/cgroup")) {
    if (const auto quota = CgroupProcessors(*cgroups)) processors = std::clamp(*quota, 1, processors);
  }
#elif defined(_WIN32)
  int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int bits = 0;
    for (DWORD_PTR m = process; m; m &= m - 1) ++bits;
    // A mask covers one processor group of at most 64; a machine of more
    // groups gives the process the processors of one group.
    processors = std::clamp(bits, 1, std::max(processors, bits));
  }
#else
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#endif
  return processors;
}

int IdleUsableProcessors() {
  const int usable = UsableProcessors();
#if defined(__linux__)
  if (const auto text = FileText("/proc/loadavg")) {
    if (const auto busy = BusyProcessorsOfLoadavg(*text)) {
      return std::clamp(usable - static_cast<int>(*busy + 0.5), 1, usable);
    }
  }
#endif
  return usable;
}

std::uint64_t UsableMemoryBytes() {
  std::uint64_t bytes = 0;
#if defined(_WIN32)
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) bytes = status.ullTotalPhys;
#elif defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
#endif
#if defined(__linux__)
  if (const auto cgroups = FileText("/proc/self/cgroup")) {
    if (const auto limit = CgroupMemory(*cgroups)) bytes = bytes ? std::min(bytes, *limit) : *limit;
  }
#endif
  return bytes;
}

std::optional<std::uint64_t> AddressSpaceLeftBytes() {
#if defined(__linux__)
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const long pageSize = sysconf(_SC_PAGESIZE);
  const auto statm = FileText("/proc/self/statm");
  const auto mapped = statm && pageSize > 0 ? MappedBytesOfStatm(*statm, static_cast<std::uint64_t>(pageSize)) : std::nullopt;
  // Where the mapping cannot be read, the whole limit is the best guess.
  const std::uint64_t cap = static_cast<std::uint64_t>(limit.rlim_cur);
  return mapped ? cap - std::min(cap, *mapped) : cap;
#else
  return std::nullopt;
#endif
}

}  // namespace spotwise
