#include "common/UsableCpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>
#include <thread>

namespace tarnvel {

namespace {

// The first `most` bytes of a file; empty when it cannot be read. The files
// read here hold a line (a limit) or a few (the cgroups of a process).
std::string readFileStart(const std::string& path, size_t most) {
  std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
  if (!in)
    return "";
  std::string text(most, '\0');
  in.read(&text[0], static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

constexpr size_t kLimitFileBytes = 256;
constexpr size_t kCgroupListBytes = 65536;

// The words of a text separated by blanks and line ends.
std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word)
    words.push_back(word);
  return words;
}

// A whole number above 0 written in decimal digits alone; 0 for anything
// else (a sign, other characters, too many digits).
long long positiveNumber(const std::string& word) {
  if (word.empty() || word.size() > 18)
    return 0;
  long long value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9')
      return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// quota / period in whole CPUs, at least 1; 0 (no limit) when either is not
// a number above 0.
int wholeCpus(long long quota, long long period) {
  if (quota <= 0 || period <= 0)
    return 0;
  return static_cast<int>(std::max(1LL, std::min(quota / period, static_cast<long long>(INT_MAX))));
}

// cgroup v2: "max <period>" (no limit) or "<quota> <period>".
int limitOfCpuMax(const std::string& folder) {
  const std::vector<std::string> words =
      wordsOf(readFileStart(folder + "/cpu.max", kLimitFileBytes));
  if (words.size() != 2)
    return 0;
  return wholeCpus(positiveNumber(words[0]), positiveNumber(words[1]));
}

// cgroup v1: the quota (-1 for none) and the period, in microseconds.
int limitOfCfsQuota(const std::string& folder) {
  const std::vector<std::string> quota =
      wordsOf(readFileStart(folder + "/cpu.cfs_quota_us", kLimitFileBytes));
  const std::vector<std::string> period =
      wordsOf(readFileStart(folder + "/cpu.cfs_period_us", kLimitFileBytes));
  if (quota.size() != 1 || period.size() != 1)
    return 0;
  return wholeCpus(positiveNumber(quota[0]), positiveNumber(period[0]));
}

// A cgroup path as the kernel writes it: absolute, without "." or ".."
// steps, which could lead out of the cgroup tree.
bool isPlainCgroupPath(const std::string& path) {
  if (path.empty() || path[0] != '/')
    return false;
  std::istringstream steps(path);
  std::string step;
  while (std::getline(steps, step, '/'))
    if (step == "." || step == "..")
      return false;
  return true;
}

// The lowest limit set on `path` or any cgroup above it, in the tree mounted
// at `mount`, by `limitOf` (0 for none).
int lowestLimitUp(const std::string& mount, std::string path, int (*limitOf)(const std::string&)) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  int lowest = 0;
  for (;;) {
    const int limit = limitOf(mount + (path == "/" ? "" : path));
    if (limit > 0 && (lowest == 0 || limit < lowest))
      lowest = limit;
    if (path == "/")
      return lowest;
    const size_t slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

bool namesCpuController(const std::string& controllers) {
  std::istringstream names(controllers);
  std::string name;
  while (std::getline(names, name, ','))
    if (name == "cpu")
      return true;
  return false;
}

}  // namespace

std::vector<int> affinityCpus() {
  std::vector<int> cpus;
  // The set's size grows until it holds every CPU the kernel knows.
  for (int size = 1024; size <= (1 << 20) && cpus.empty(); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr)
      break;
    const size_t bytes = CPU_ALLOC_SIZE(size);
    CPU_ZERO_S(bytes, set);
    const bool read = sched_getaffinity(0, bytes, set) == 0;
    if (read)
      for (int cpu = 0; cpu < size; ++cpu)
        if (CPU_ISSET_S(cpu, bytes, set))
          cpus.push_back(cpu);
    CPU_FREE(set);
    if (!read && errno != EINVAL)
      break;
  }
  if (cpus.empty()) {
    const int all = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    for (int cpu = 0; cpu < all; ++cpu)
      cpus.push_back(cpu);
  }
  return cpus;
}

int cgroupCpuLimit(const CpuLimitFiles& files) {
  std::istringstream lines(readFileStart(files.processCgroups, kCgroupListBytes));
  int lowest = 0;
  const auto lower = [&lowest](int limit) {
    if (limit > 0 && (lowest == 0 || limit < lowest))
      lowest = limit;
  };
  std::string line;
  while (std::getline(lines, line)) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos)
      continue;
    const std::string id = line.substr(0, first);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (!isPlainCgroupPath(path))
      continue;
    if (id == "0" && controllers.empty()) {
      for (const std::string& mount : {files.cgroupRoot, files.cgroupRoot + "/unified"})
        lower(lowestLimitUp(mount, path, limitOfCpuMax));
    } else if (namesCpuController(controllers)) {
      for (const std::string& mount : {files.cgroupRoot + "/cpu", files.cgroupRoot + "/cpu,cpuacct",
                                       files.cgroupRoot + "/cpuacct,cpu"})
        lower(lowestLimitUp(mount, path, limitOfCfsQuota));
    }
  }
  return lowest;
}

std::vector<int> usableCpusOf(const std::vector<int>& affinity, int cgroupLimit) {
  if (cgroupLimit > 0 && static_cast<size_t>(cgroupLimit) < affinity.size())
    return std::vector<int>(affinity.begin(), affinity.begin() + cgroupLimit);
  return affinity;
}

std::vector<int> usableCpus(const CpuLimitFiles& files) {
  return usableCpusOf(affinityCpus(), cgroupCpuLimit(files));
}

}  // namespace tarnvel
