/*
 * Keeps one process-wide registry, behind one mutex, of files, name-matching families and folders
 * to delete when a run is cut short. Register calls add to it and unregister calls take out of it.
 * removeTemporaryFiles deletes everything named and empties the registry.
 * removeTemporaryFilesBeforeExit does the same but keeps the lock, so any later call blocks.
 * RegisteredTemporaryFiles pairs each of its registrations with an unregister in its destructor.
 */
#include "common/RunCleanup.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

namespace tarnvel {

namespace {

struct Registry {
  std::mutex mutex;
  // A multiset: unregisterTemporaryFile erases through one iterator, so it takes away one copy of
  // a path registered several times.
  std::multiset<std::string> files;
  std::map<int, std::function<bool(const std::string&)>> families;
  // Keys count up from 1, one per family registration, so each family can be unregistered on its
  // own.
  int nextFamilyKey = 1;
  std::set<std::string> folders;
};

Registry& registry() {
  static Registry state;
  return state;
}

// Removes what `state` names; the caller holds its lock.
void removeRegistered(Registry& state) {
  // Copied into a set first, so that a path registered twice is removed once; a failed removal,
  // such as of a file not yet made, is ignored.
  for (const std::string& path : std::set<std::string>(state.files.begin(), state.files.end()))
    std::remove(path.c_str());
  state.files.clear();

  std::error_code error;
  if (!state.families.empty()) {
    // Only the working folder is scanned, without subfolders; a name accepted by several families
    // is removed once. Scan and removal errors land in error and are not acted on.
    for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
      const std::string name = entry.path().filename().string();
      for (const auto& family : state.families)
        if (family.second(name)) {
          std::filesystem::remove(entry.path(), error);
          break;
        }
    }
  }
  state.families.clear();

  for (const std::string& folder : state.folders)
    std::filesystem::remove_all(folder, error);
  state.folders.clear();
}

}  // namespace

void registerTemporaryFile(const std::string& path) {
  Registry& state = registry();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.files.insert(path);
}

void unregisterTemporaryFile(const std::string& path) {
  Registry& state = registry();
  std::lock_guard<std::mutex> lock(state.mutex);
  const auto found = state.files.find(path);
  if (found != state.files.end())
    state.files.erase(found);
}

int registerTemporaryFileFamily(std::function<bool(const std::string& name)> belongs) {
  Registry& state = registry();
  std::lock_guard<std::mutex> lock(state.mutex);
  const int key = state.nextFamilyKey++;
  state.families[key] = std::move(belongs);
  return key;
}

void unregisterTemporaryFileFamily(int key) {
  Registry& state = registry();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.families.erase(key);
}

// Making and registering happen under one lock, so no folder exists unregistered; mkdtemp fills
// the trailing XXXXXX inside path's own buffer.
std::string makeTemporaryFolder(const std::string& pattern) {
  Registry& state = registry();
  std::lock_guard<std::mutex> lock(state.mutex);
  std::string path = pattern;
  if (mkdtemp(path.data()) == nullptr)
    return "";
  state.folders.insert(path);
  return path;
}

void unregisterTemporaryFolder(const std::string& path) {
  Registry& state = registry();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.folders.erase(path);
}

void removeTemporaryFiles() {
  Registry& state = registry();
  std::lock_guard<std::mutex> lock(state.mutex);
  removeRegistered(state);
}

void removeTemporaryFilesBeforeExit() {
  Registry& state = registry();
  // Never unlocked: the process ends next.
  state.mutex.lock();
  removeRegistered(state);
}

RegisteredTemporaryFiles::RegisteredTemporaryFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    add(path);
}

RegisteredTemporaryFiles::~RegisteredTemporaryFiles() {
  // Only what this object registered is unregistered, so the same path registered elsewhere stays
  // registered.
  for (const std::string& path : paths_)
    unregisterTemporaryFile(path);
  for (const int key : families_)
    unregisterTemporaryFileFamily(key);
}

void RegisteredTemporaryFiles::add(const std::string& path) {
  registerTemporaryFile(path);
  paths_.push_back(path);
}

void RegisteredTemporaryFiles::addFamily(std::function<bool(const std::string& name)> belongs) {
  families_.push_back(registerTemporaryFileFamily(std::move(belongs)));
}

}  // namespace tarnvel
