#include "common/RunCleanup.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace tarnvel {

namespace {

std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::set<std::string>& registry() {
  static std::set<std::string> files;
  return files;
}

}  // namespace

void registerTemporaryFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(registryMutex());
  registry().insert(path);
}

void unregisterTemporaryFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(registryMutex());
  registry().erase(path);
}

void removeTemporaryFiles() {
  std::lock_guard<std::mutex> lock(registryMutex());
  for (const std::string& path : registry())
    std::remove(path.c_str());
  registry().clear();
}

}  // namespace tarnvel
