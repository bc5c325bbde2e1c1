/*
 * Numbers come from one Mersenne Twister per process, seeded at first use from the clock in
 * nanoseconds and the process id, and drawn behind a mutex. A number is reserved by creating each
 * of its files with O_EXCL, so the file system, not the generator, decides which caller gets it.
 */
#include "common/FileNumbers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

namespace tarnvel {

namespace {

std::mt19937& generator() {
  // The lambda runs once, at the first call. The language makes that initialization thread-safe,
  // but later draws still need the mutex.
  static std::mt19937 engine([] {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::seed_seq seed{static_cast<unsigned long long>(
                           std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                       static_cast<unsigned long long>(getpid())};
    return std::mt19937(seed);
  }());
  return engine;
}

std::mutex& generatorMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

int drawFileNumber() {
  std::lock_guard<std::mutex> lock(generatorMutex());
  std::uniform_int_distribution<int> numbers(1, 100000);
  return numbers(generator());
}

bool createFileExclusively(const std::string& path) {
  // O_CLOEXEC keeps this briefly open descriptor from being inherited by a program that another
  // thread starts meanwhile.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  if (errno == EEXIST)
    return false;
  throw FileReservationError("Could not create the file " + path + ": " + std::strerror(errno));
}

int reserveFileNumber(int first, const std::function<std::vector<std::string>(int)>& filesOf,
                      const std::function<bool(int)>& taken) {
  // The loop has no upper bound: it ends only when all of some number's files are made, or when a
  // creation throws.
  for (int n = first;; ++n) {
    if (taken && taken(n))
      continue;
    std::vector<std::string> created;
    bool free = true;
    for (const std::string& path : filesOf(n)) {
      bool made = false;
      try {
        made = createFileExclusively(path);
      } catch (...) {
        // Files already made for this number are removed before rethrowing, so an error leaves
        // none of them behind.
        for (const std::string& own : created)
          std::remove(own.c_str());
        throw;
      }
      if (!made) {
        free = false;
        break;
      }
      created.push_back(path);
    }
    if (free)
      return n;
    // For example, with files a5 and b5 for n=5: a5 is made, b5 exists, so a5 is removed and n=6
    // is tried.
    for (const std::string& own : created)
      std::remove(own.c_str());
  }
}

}  // namespace tarnvel
