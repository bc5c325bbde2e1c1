#ifndef TARNVEL_COMMON_USABLECPUS_H
#define TARNVEL_COMMON_USABLECPUS_H

#include <string>
#include <vector>

// The CPUs this process may use: those of its affinity set (taskset, a
// scheduler's cpuset), no more than its cgroup's CPU limit allows (a
// container or batch job given 1.5 CPUs may run 1 thread at full speed).

namespace tarnvel {

// Where the limits are read. The defaults are the system's; tests name
// folders of fixture files.
struct CpuLimitFiles {
  // The process's cgroups, one "id:controllers:path" line each.
  std::string processCgroups = "/proc/self/cgroup";
  // The cgroup mounts: the unified (v2) tree itself or "unified" below it,
  // and the v1 "cpu" controller as "cpu" or "cpu,cpuacct" below it.
  std::string cgroupRoot = "/sys/fs/cgroup";
};

// The CPU numbers of this process's affinity set, in increasing order; 0 to
// n - 1 for the n CPUs of the machine when the set cannot be read.
std::vector<int> affinityCpus();

// The whole CPUs the cgroup CPU limits of this process allow: the quota over
// the period (cgroup v2 "cpu.max", v1 "cpu.cfs_quota_us" and
// "cpu.cfs_period_us") rounded down, at least 1, the lowest of the process's
// cgroup and of each cgroup above it. 0 when no limit is set or none can be
// read: a file that is missing, unreadable or not as the kernel writes it
// sets no limit.
int cgroupCpuLimit(const CpuLimitFiles& files = CpuLimitFiles());

// The CPUs of `affinity` this process may use: all of them, or the first
// `cgroupLimit` when that limit (0 for none) is lower. Its size is the number
// of threads that can run at once.
std::vector<int> usableCpusOf(const std::vector<int>& affinity, int cgroupLimit);

// usableCpusOf(affinityCpus(), cgroupCpuLimit(files)): never empty.
std::vector<int> usableCpus(const CpuLimitFiles& files = CpuLimitFiles());

}  // namespace tarnvel

#endif
