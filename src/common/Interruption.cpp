#include "common/Interruption.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "common/RunCleanup.h"
#include "common/RunningChildren.h"

namespace tarnvel {

namespace {

bool isIgnored(int signal) {
  struct sigaction current = {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

std::string signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal);
  }
}

void writeLine(const std::string& line) {
  const std::string text = line + "\n";
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(STDERR_FILENO, text.data() + written, text.size() - written);
    if (n <= 0)
      break;
    written += static_cast<size_t>(n);
  }
}

[[noreturn]] void endInterruptedRun(int signal, InterruptionLine line, sigset_t watched) {
  // A second signal while a program is slow to stop (or ignores the first)
  // kills what still runs, so that the cleanup goes on.
  std::thread([watched] {
    int again = 0;
    while (sigwait(&watched, &again) != 0) {
    }
    signalRunningChildren(SIGKILL);
  }).detach();
  stopRunningChildren(signal);
  removeTemporaryFilesBeforeExit();
  // After a hang-up, standard error may be a pipe nobody reads any more.
  ::signal(SIGPIPE, SIG_IGN);
  writeLine(line(signalName(signal)));
  // No exit handlers: other threads may still be working.
  _exit(128 + signal);
}

}  // namespace

void handleInterruptions(InterruptionLine line) {
  sigset_t watched;
  sigemptyset(&watched);
  bool any = false;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    if (!isIgnored(signal)) {
      sigaddset(&watched, signal);
      any = true;
    }
  if (!any)
    return;
  // Blocked here, before any other thread exists, so that every thread
  // started later inherits the mask and only the watcher receives them.
  pthread_sigmask(SIG_BLOCK, &watched, nullptr);
  std::thread([watched, line] {
    int signal = 0;
    while (sigwait(&watched, &signal) != 0) {
    }
    endInterruptedRun(signal, line, watched);
  }).detach();
}

}  // namespace tarnvel
