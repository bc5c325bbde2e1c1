#include "common/ProgramRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <system_error>
#include <thread>

#include "common/RunningChildren.h"

namespace tarnvel {

namespace {

void closeIfOpen(int& fd) {
  if (fd >= 0)
    close(fd);
  fd = -1;
}

// Copies what arrives on `from` into `to` until every writer has closed it.
// Returns the errno value of the first failed write, 0 when none; after a
// failure the rest is still read (and dropped), so that no program waits on
// a full pipe.
int copyUntilEnd(int from, int to) {
  char buffer[65536];
  int error = 0;
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got == 0)
      break;
    if (got < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    size_t done = 0;
    while (error == 0 && done < static_cast<size_t>(got)) {
      const ssize_t put = write(to, buffer + done, static_cast<size_t>(got) - done);
      if (put > 0)
        done += static_cast<size_t>(put);
      else if (put < 0 && errno == EINTR)
        continue;
      else
        error = put < 0 ? errno : EIO;
    }
  }
  return error;
}

// Starts `words` with standard output sent to `outputPath` (unchanged when
// empty), standard error too when `errorToo`, in `folder` (the current one
// when empty), with the descriptors `inherited` left open, and waits for it.
ProgramOutcome runAndWait(const std::vector<std::string>& words, const std::string& outputPath,
                          bool errorToo, bool append, const std::string& folder = std::string(),
                          const std::vector<int>& inherited = std::vector<int>()) {
  ProgramOutcome outcome;
  if (words.empty())
    return outcome;
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& word : words)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  // Every descriptor made here is closed when a program is started, so that
  // a program run at the same time from another thread holds none of them.
  int output = -1;
  int outputPipe[2] = {-1, -1};
  if (!outputPath.empty()) {
    output = open(outputPath.c_str(),
                  O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (output < 0) {
      outcome.logError = errno;
      return outcome;
    }
    if (pipe2(outputPipe, O_CLOEXEC) != 0) {
      closeIfOpen(output);
      return outcome;
    }
  }
  // The child writes here the errno value of a failed start; a start that
  // succeeds closes it empty.
  int startPipe[2] = {-1, -1};
  if (pipe2(startPipe, O_CLOEXEC) != 0) {
    closeIfOpen(output);
    closeIfOpen(outputPipe[0]);
    closeIfOpen(outputPipe[1]);
    return outcome;
  }

  std::cout.flush();
  std::cerr.flush();
  const pid_t pid = forkRegisteredChild();
  if (pid == 0) {
    // A program that watches for interruptions blocks these; the program it
    // runs must receive them.
    sigset_t interruptions;
    sigemptyset(&interruptions);
    sigaddset(&interruptions, SIGINT);
    sigaddset(&interruptions, SIGTERM);
    sigaddset(&interruptions, SIGHUP);
    sigprocmask(SIG_UNBLOCK, &interruptions, nullptr);
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0)
      dup2(in, STDIN_FILENO);
    if (output >= 0) {
      // fcntl too: dup2 onto the descriptor itself keeps its close-on-exec.
      dup2(outputPipe[1], STDOUT_FILENO);
      fcntl(STDOUT_FILENO, F_SETFD, 0);
      if (errorToo) {
        dup2(outputPipe[1], STDERR_FILENO);
        fcntl(STDERR_FILENO, F_SETFD, 0);
      }
    }
    for (const int fd : inherited)
      fcntl(fd, F_SETFD, 0);
    if (folder.empty() || chdir(folder.c_str()) == 0)
      execvp(argv[0], argv.data());
    const int error = errno;
    if (write(startPipe[1], &error, sizeof error) < 0) {
    }
    _exit(127);
  }
  closeIfOpen(startPipe[1]);
  closeIfOpen(outputPipe[1]);
  if (pid < 0) {
    closeIfOpen(startPipe[0]);
    closeIfOpen(outputPipe[0]);
    closeIfOpen(output);
    return outcome;
  }

  // The output is copied while the program runs; its end is waited for here,
  // so that an interruption never waits on the copy.
  int copyError = 0;
  std::thread copier;
  if (output >= 0) {
    try {
      copier = std::thread(
          [&copyError, &outputPipe, output] { copyError = copyUntilEnd(outputPipe[0], output); });
    } catch (const std::system_error&) {
      copyError = copyUntilEnd(outputPipe[0], output);
    }
  }
  int startError = 0;
  ssize_t got = 0;
  while ((got = read(startPipe[0], &startError, sizeof startError)) < 0 && errno == EINTR) {
  }
  closeIfOpen(startPipe[0]);
  if (got == static_cast<ssize_t>(sizeof startError))
    outcome.startError = startError;
  else
    outcome.started = true;

  // Waits for the end without reaping first: until reaped, the child's id
  // (and group id) cannot be taken by another process, so nothing else can be
  // signalled in its name while it is struck off the running ones.
  siginfo_t ended = {};
  while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  childEnded(pid);
  int raw = 0;
  int waited = 0;
  while ((waited = waitpid(pid, &raw, 0)) < 0 && errno == EINTR) {
  }
  if (copier.joinable())
    copier.join();
  closeIfOpen(outputPipe[0]);
  if (output >= 0 && close(output) != 0 && copyError == 0)
    copyError = errno;
  outcome.logError = copyError;
  if (waited < 0 || outcome.startError != 0)
    return outcome;
  if (WIFEXITED(raw)) {
    outcome.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    outcome.signal = WTERMSIG(raw);
    outcome.status = 128 + outcome.signal;
  }
  return outcome;
}

}  // namespace

ProgramOutcome runProgramIntoLog(const std::vector<std::string>& words, const std::string& logPath,
                                 bool append, const std::vector<int>& inherited) {
  return runAndWait(words, logPath, true, append, std::string(), inherited);
}

int runProgram(const std::vector<std::string>& words, const std::string& logPath) {
  return runAndWait(words, logPath, true, false).status;
}

int runProgramWithOutput(const std::vector<std::string>& words, const std::string& outputPath) {
  return runAndWait(words, outputPath, false, false).status;
}

int runProgramInFolder(const std::vector<std::string>& words, const std::string& folder,
                       const std::string& logPath) {
  return runAndWait(words, logPath, true, false, folder).status;
}

std::string programFilePath(const std::string& path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}

std::string findOnSearchPath(const std::string& name) {
  std::string path;
  if (const char* variable = std::getenv("PATH")) {
    path = variable;
  } else {
    // As execvp does without PATH.
    path.resize(confstr(_CS_PATH, nullptr, 0));
    if (!path.empty())
      path.resize(confstr(_CS_PATH, &path[0], path.size()) - 1);
  }
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = path.find(':', begin);
    if (end == std::string::npos)
      end = path.size();
    const std::string folder = path.substr(begin, end - begin);
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    struct stat info = {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    begin = end + 1;
  }
  return "";
}

std::string shellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::string quotedCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty())
      line += ' ';
    line += shellQuote(word);
  }
  return line;
}

}  // namespace tarnvel
