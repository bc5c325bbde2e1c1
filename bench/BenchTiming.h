#ifndef TARNVEL_BENCH_BENCHTIMING_H
#define TARNVEL_BENCH_BENCHTIMING_H

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

// Timing helpers shared by the benchmarks.
namespace tarnvel_bench {

// The median wall-clock time of `repetitions` runs of `action`, in seconds.
// `prepare`, when given, runs before each timed run, untimed.
inline double medianSeconds(int repetitions, const std::function<void()>& action,
                            const std::function<void()>& prepare = nullptr) {
  std::vector<double> times;
  for (int r = 0; r < repetitions; ++r) {
    if (prepare)
      prepare();
    const auto start = std::chrono::steady_clock::now();
    action();
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// One line: what was timed, padded to `width`, then the time.
inline void report(const std::string& what, double seconds, int width = 64) {
  std::cout << std::left << std::setw(width) << what << std::right << std::fixed
            << std::setprecision(4) << seconds << " s" << std::endl;
}

// The CPU time (user + system) of this process so far, in seconds.
inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

// The peak resident memory of this process so far, in megabytes.
inline double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

}  // namespace tarnvel_bench

#endif
