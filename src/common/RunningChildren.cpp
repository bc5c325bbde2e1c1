#include "common/RunningChildren.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>

namespace tarnvel {

namespace {

struct Children {
  std::mutex mutex;
  std::condition_variable noneRunning;
  std::set<pid_t> running;
  bool stopping = false;
};

Children& children() {
  static Children state;
  return state;
}

// Waits until the process ends: an interruption is being handled and will
// end it with its own status.
[[noreturn]] void waitForTheEnd(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  for (;;)
    pause();
}

}  // namespace

pid_t forkRegisteredChild() {
  Children& state = children();
  std::unique_lock<std::mutex> lock(state.mutex);
  if (state.stopping)
    waitForTheEnd(lock);
  // Forking under the lock: a child is either registered before an
  // interruption signals the running ones, or never started.
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    return 0;
  }
  if (pid > 0) {
    // Also from here, so that the group exists before anyone signals it.
    setpgid(pid, pid);
    state.running.insert(pid);
  }
  return pid;
}

void childEnded(pid_t pid) {
  Children& state = children();
  std::unique_lock<std::mutex> lock(state.mutex);
  state.running.erase(pid);
  if (state.stopping) {
    // What the child started and left behind goes with it, and the child is
    // reaped here: its caller will not return to do it.
    kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (state.running.empty())
    state.noneRunning.notify_all();
  if (state.stopping)
    waitForTheEnd(lock);
}

std::vector<pid_t> runningChildren() {
  Children& state = children();
  std::lock_guard<std::mutex> lock(state.mutex);
  return std::vector<pid_t>(state.running.begin(), state.running.end());
}

void signalRunningChildren(int signal) {
  Children& state = children();
  std::lock_guard<std::mutex> lock(state.mutex);
  for (const pid_t pid : state.running)
    kill(-pid, signal);
}

void stopRunningChildren(int signal) {
  Children& state = children();
  std::unique_lock<std::mutex> lock(state.mutex);
  state.stopping = true;
  for (const pid_t pid : state.running)
    kill(-pid, signal);
  state.noneRunning.wait(lock, [&state] { return state.running.empty(); });
}

}  // namespace tarnvel
