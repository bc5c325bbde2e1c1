// The CPUs a process may use: its affinity set, bounded by the CPU limits of
// its cgroups, read from fixture files laid out as the kernel shows them.
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/UsableCpus.h"
#include "e2e/ProcessRunner.h"

namespace {

namespace fs = std::filesystem;

// The process's cgroup list and the files under the cgroup root, each path
// relative to the root.
struct LimitCase {
  std::string name;
  // One line per cgroup in the form the cases use, "0::/jobs/run" for cgroup v2 or
  // "3:cpu,cpuacct:/jobs/run" for v1, written to the file handed over as processCgroups.
  std::string processCgroups;
  // Keyed by path under the cgroup root; a key that goes on below a name, as "cpu.max/x", makes
  // that name a folder instead of a file.
  std::map<std::string, std::string> files;
  // The whole CPUs cgroupCpuLimit should report, where 0 stands for no limit found, whether none
  // is set or none can be read.
  int limit;
};

// Each case gets a fresh temporary tree, so files written for one case are never seen by the next.
int limitOf(const LimitCase& c) {
  tarnvel_test::TempDir dir;
  for (const auto& file : c.files) {
    // Every fixture file sits under "root"; its parent folders are made first, and it is then
    // written through its path relative to the temporary folder, the form dir.write takes.
    const fs::path path = dir.path() / "root" / file.first;
    fs::create_directories(path.parent_path());
    dir.write(fs::relative(path, dir.path()).string(), file.second);
  }
  // Made even when a case lists no files, so the "no files" case meets an empty root rather than a
  // missing one.
  fs::create_directories(dir.path() / "root");
  tarnvel::CpuLimitFiles files;
  files.processCgroups = dir.write("cgroup", c.processCgroups);
  files.cgroupRoot = (dir.path() / "root").string();
  // The overload taking CpuLimitFiles reads only the two paths set above, so the result depends on
  // the fixture alone.
  return tarnvel::cgroupCpuLimit(files);
}

TEST(UsableCpus, CgroupLimitIsTheQuotaOverThePeriodRoundedDown) {
  const std::string v2 = "0::/jobs/run\n";
  const std::string v1 = "4:memory:/jobs/run\n3:cpu,cpuacct:/jobs/run\n1:name=systemd:/jobs/run\n";
  // The limit is the quota divided by the period, rounded down, but never below one: "250000
  // 100000" gives 2.5, kept as 2, and "50000 100000" gives 0.5, kept as 1. A quota of
  // 999999999999999999 over a period of 1 is capped at 2147483647, the largest int. When several
  // limits apply, the lowest one wins.
  const std::vector<LimitCase> cases = {
      // cgroup v2
      {"v2 two and a half CPUs", v2, {{"jobs/run/cpu.max", "250000 100000\n"}}, 2},
      {"v2 no limit", v2, {{"jobs/run/cpu.max", "max 100000\n"}}, 0},
      {"v2 exactly one CPU", v2, {{"jobs/run/cpu.max", "100000 100000\n"}}, 1},
      {"v2 half a CPU counts as one", v2, {{"jobs/run/cpu.max", "50000 100000\n"}}, 1},
      {"v2 a limit above the process's cgroup holds it too",
       v2,
       {{"jobs/run/cpu.max", "max 100000\n"}, {"jobs/cpu.max", "300000 100000\n"}},
       3},
      {"v2 the lowest limit on the way up",
       v2,
       {{"jobs/run/cpu.max", "200000 100000\n"}, {"jobs/cpu.max", "800000 100000\n"}},
       2},
      {"v2 under the unified mount of a hybrid layout",
       v2,
       {{"unified/jobs/run/cpu.max", "400000 100000\n"}},
       4},
      {"v2 a huge quota", v2, {{"jobs/run/cpu.max", "999999999999999999 1\n"}}, 2147483647},
      // cgroup v1
      {"v1 three CPUs",
       v1,
       {{"cpu,cpuacct/jobs/run/cpu.cfs_quota_us", "300000\n"},
        {"cpu,cpuacct/jobs/run/cpu.cfs_period_us", "100000\n"}},
       3},
      {"v1 under the cpu link",
       v1,
       {{"cpu/jobs/run/cpu.cfs_quota_us", "150000\n"},
        {"cpu/jobs/run/cpu.cfs_period_us", "100000\n"}},
       1},
      {"v1 no quota",
       v1,
       {{"cpu/jobs/run/cpu.cfs_quota_us", "-1\n"}, {"cpu/jobs/run/cpu.cfs_period_us", "100000\n"}},
       0},
      {"v1 a quarter of a CPU counts as one",
       v1,
       {{"cpu/jobs/run/cpu.cfs_quota_us", "25000\n"},
        {"cpu/jobs/run/cpu.cfs_period_us", "100000\n"}},
       1},
      // A container sees the host's path but has its own cgroup mounted as the root.
      {"v1 the container's own cgroup at the mount",
       v1,
       {{"cpu/cpu.cfs_quota_us", "200000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
       2},
      {"v1 and v2 both: the lower",
       "0::/a\n2:cpu:/b\n",
       {{"a/cpu.max", "500000 100000\n"},
        {"cpu/b/cpu.cfs_quota_us", "200000\n"},
        {"cpu/b/cpu.cfs_period_us", "100000\n"}},
       2},
      // Nothing that can be read sets a limit.
      {"no files", v2, {}, 0},
      {"no cgroup list", "", {{"jobs/run/cpu.max", "100000 100000\n"}}, 0},
      {"v2 one word", v2, {{"jobs/run/cpu.max", "150000\n"}}, 0},
      {"v2 three words", v2, {{"jobs/run/cpu.max", "150000 100000 7\n"}}, 0},
      {"v2 not numbers", v2, {{"jobs/run/cpu.max", "abc 100000\n"}}, 0},
      {"v2 a negative quota", v2, {{"jobs/run/cpu.max", "-100000 100000\n"}}, 0},
      {"v2 a fraction", v2, {{"jobs/run/cpu.max", "1.5 1\n"}}, 0},
      {"v2 a zero period", v2, {{"jobs/run/cpu.max", "150000 0\n"}}, 0},
      {"v2 a number too long", v2, {{"jobs/run/cpu.max", "1234567890123456789012 1\n"}}, 0},
      {"v2 an empty file", v2, {{"jobs/run/cpu.max", ""}}, 0},
      {"v2 a folder in place of the file", v2, {{"jobs/run/cpu.max/x", "100000 100000\n"}}, 0},
      {"v1 the period missing", v1, {{"cpu/jobs/run/cpu.cfs_quota_us", "300000\n"}}, 0},
      {"v1 a period that is not a number",
       v1,
       {{"cpu/jobs/run/cpu.cfs_quota_us", "300000\n"}, {"cpu/jobs/run/cpu.cfs_period_us", "x\n"}},
       0},
      {"a cgroup list of nonsense",
       "nonsense\n::\n0:\n\n:::\n0::relative\n",
       {{"cpu.max", "100000 100000\n"}},
       0},
      {"a path leading out of the tree",
       "0::/../outside\n",
       {{"../outside/cpu.max", "100000 100000\n"}},
       0},
      {"a controller list without cpu",
       "3:cpuacct,cpuset:/jobs\n",
       {{"cpuacct,cpuset/jobs/cpu.cfs_quota_us", "100000\n"},
        {"cpuacct,cpuset/jobs/cpu.cfs_period_us", "100000\n"}},
       0},
  };
  // The case name is printed with a failed comparison, since a single test checks all the cases.
  for (const LimitCase& c : cases)
    EXPECT_EQ(limitOf(c), c.limit) << c.name;
}

// usableCpusOf keeps the first `limit` CPUs of the affinity list in their order, and a limit of 0
// keeps them all. With {0, 2, 5, 7}, a limit of 2 keeps {0, 2}, while a limit of 4 or 9 keeps the
// whole list.
TEST(UsableCpus, TheAffinitySetCutToTheLimit) {
  const std::vector<int> affinity = {0, 2, 5, 7};
  EXPECT_EQ(tarnvel::usableCpusOf(affinity, 0), affinity);
  EXPECT_EQ(tarnvel::usableCpusOf(affinity, 2), (std::vector<int>{0, 2}));
  EXPECT_EQ(tarnvel::usableCpusOf(affinity, 1), (std::vector<int>{0}));
  EXPECT_EQ(tarnvel::usableCpusOf(affinity, 4), affinity);
  EXPECT_EQ(tarnvel::usableCpusOf(affinity, 9), affinity);

  // This process: its affinity set as the kernel gives it.
  cpu_set_t set;
  // The set is cleared before it is filled, so only bits the kernel sets are counted. Pid 0 asks
  // for the calling thread's own affinity.
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
  const std::vector<int> own = tarnvel::affinityCpus();
  // The counts must match and each listed CPU must be in the set, so affinityCpus reports the set
  // as the kernel gives it.
  ASSERT_EQ(static_cast<int>(own.size()), CPU_COUNT(&set));
  for (const int cpu : own)
    EXPECT_TRUE(CPU_ISSET(cpu, &set)) << cpu;
  const std::vector<int> usable = tarnvel::usableCpus();
  ASSERT_FALSE(usable.empty());
  // usableCpus must be the same as cutting this process's affinity list to the limit of its own
  // cgroups.
  EXPECT_EQ(usable, tarnvel::usableCpusOf(own, tarnvel::cgroupCpuLimit()));
}

}  // namespace
