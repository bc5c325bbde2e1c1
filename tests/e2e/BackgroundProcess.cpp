/*
 * Starts and watches child processes for end-to-end tests, learning their state from pipes and
 * exit states rather than from sleeps. LifelinePipe's write end is inherited by every process
 * forked after it, so reading its read end to end-of-file waits for all of them. readFifoLines
 * reads newline-ended lines from a named pipe, and can stop once a given writer process has ended.
 * BackgroundProcess forks and execs a program with its output redirected, a merged environment and
 * reset signals; wait reaps it and sets pid_ to -1, and the destructor kills only a child not yet
 * reaped.
 */
#include "e2e/BackgroundProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <stdexcept>

#include "e2e/ProcessRunner.h"

// The test's own environment; it is copied into the child's, minus the names that `environment`
// overrides.
extern char** environ;

namespace tarnvel_test {

LifelinePipe::LifelinePipe() {
  int ends[2];
  if (pipe(ends) != 0)
    throw std::runtime_error("cannot make a pipe");
  read_ = ends[0];
  write_ = ends[1];
  // Only the write end is handed down.
  fcntl(read_, F_SETFD, FD_CLOEXEC);
}

LifelinePipe::~LifelinePipe() {
  closeWriteEnd();
  if (read_ >= 0)
    close(read_);
}

void LifelinePipe::closeWriteEnd() {
  if (write_ >= 0)
    close(write_);
  // With -1 stored, a second call, such as the destructor's after waitUntilAllHoldersEnded, closes
  // nothing.
  write_ = -1;
}

void LifelinePipe::waitUntilAllHoldersEnded() {
  // While this process holds a write end itself, the read below could never see end-of-file.
  closeWriteEnd();
  char buffer[64];
  for (;;) {
    // Whatever the holders write is discarded; only n == 0 matters, and it comes once every write
    // end is closed.
    const ssize_t n = read(read_, buffer, sizeof buffer);
    if (n == 0)
      return;
    if (n < 0 && errno != EINTR)
      throw std::runtime_error("cannot read the lifeline pipe");
  }
}

std::string makeFifo(const std::filesystem::path& folder, const std::string& name) {
  const std::string path = (folder / name).string();
  // mkfifo fails when the path already exists, so each name can be made once per folder.
  if (mkfifo(path.c_str(), 0600) != 0)
    throw std::runtime_error("cannot make the named pipe " + path);
  return path;
}

namespace {

// Whether the child `pid` has ended, without reaping it.
bool hasEnded(pid_t pid) {
  siginfo_t info = {};
  // WNOWAIT leaves the child waitable for wait(); si_pid stays 0 when WNOHANG finds no change,
  // hence the pid check.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

}  // namespace

// Fewer than `count` lines come back on a read error, on end-of-file or when the writer's parent
// has ended; a last line without '\n' is dropped.
std::vector<std::string> readFifoLines(const std::string& fifo, size_t count, pid_t writerParent) {
  // Opened for writing too, so that a writer closing its end between two
  // lines does not end the reading.
  const int fd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("cannot open " + fifo);
  std::vector<std::string> lines;
  std::string current;
  char c = 0;
  while (lines.size() < count) {
    if (writerParent > 0) {
      // Looks at the process between waits: whatever the machine's speed,
      // a line written is read, and an ended process stops the reading.
      pollfd ready = {fd, POLLIN, 0};
      // With nothing to read after 100 ms, polled is 0: the parent is checked, and the loop polls
      // again if it still runs.
      const int polled = poll(&ready, 1, 100);
      if (polled < 0 && errno != EINTR)
        break;
      if (polled <= 0) {
        if (hasEnded(writerParent))
          break;
        continue;
      }
    }
    // One byte at a time, so nothing past the count-th newline is taken out of the pipe.
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    if (c == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  close(fd);
  return lines;
}

BackgroundProcess::BackgroundProcess(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::filesystem::path& workingDir,
                                     const std::filesystem::path& outputDir,
                                     const std::map<std::string, std::string>& environment,
                                     const std::vector<int>& ignoredSignals)
    : outputDir_(outputDir) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    // The name is the text before the first '=': "PATH=/bin" gives "PATH", dropped here when
    // `environment` sets PATH, so only the override reaches the child.
    if (environment.count(variable.substr(0, variable.find('='))) == 0)
      variables.push_back(variable);
  }
  for (const auto& entry : environment)
    variables.push_back(entry.first + "=" + entry.second);
  std::vector<char*> envp;
  for (std::string& variable : variables)
    envp.push_back(variable.data());
  envp.push_back(nullptr);

  const std::string out = (outputDir / "out").string();
  const std::string err = (outputDir / "err").string();
  const std::string dir = workingDir.string();
  pid_ = fork();
  if (pid_ < 0)
    throw std::runtime_error("cannot fork");
  if (pid_ == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || outFd < 0 || errFd < 0 || chdir(dir.c_str()) != 0)
      _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    // Whatever the test runner does with these, the program gets them.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    for (const int ignored : ignoredSignals)
      ::signal(ignored, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask survives execve, so an empty one unblocks whatever the test had blocked.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // execve does no PATH search: `program` must be a path.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

BackgroundProcess::~BackgroundProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // Reaping after SIGKILL leaves no zombie behind.
    wait();
  }
}

void BackgroundProcess::signal(int signal) const { kill(pid_, signal); }

int BackgroundProcess::wait() {
  int raw = 0;
  while (waitpid(pid_, &raw, 0) < 0) {
    if (errno != EINTR)
      return -1;
  }
  // -1 marks the child as reaped: the destructor skips it and waitForErrText counts it as ended.
  pid_ = -1;
  if (WIFEXITED(raw))
    return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw))
    return 128 + WTERMSIG(raw);
  return -1;
}

std::string BackgroundProcess::out() const { return readFile(outputDir_ / "out"); }
std::string BackgroundProcess::err() const { return readFile(outputDir_ / "err"); }

bool BackgroundProcess::waitForErrText(const std::string& text) const {
  for (;;) {
    // Whether it has ended is asked first: what it wrote before ending counts.
    const bool ended = pid_ <= 0 || hasEnded(pid_);
    if (err().find(text) != std::string::npos)
      return true;
    if (ended)
      return false;
    // A poll on no descriptors just sleeps for 20 ms.
    poll(nullptr, 0, 20);
  }
}

// EPERM means the process exists but this one may not signal it.
bool processExists(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives no set order; sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string writeScript(const std::filesystem::path& path, const std::string& body) {
  std::ofstream(path) << body;
  // owner_all replaces the permissions, leaving read, write and execute for the owner only.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path.string();
}

}  // namespace tarnvel_test
