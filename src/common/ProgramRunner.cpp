#include "common/ProgramRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "common/RunningChildren.h"

namespace tarnvel {

namespace {

// Starts `words` with standard output sent to `outputPath` (unchanged when
// empty), standard error too when `errorToo`, in `folder` (the current one
// when empty), and waits for it.
int runAndWait(const std::vector<std::string>& words, const std::string& outputPath, bool errorToo,
               const std::string& folder = std::string()) {
  if (words.empty())
    return 127;
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& word : words)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  std::cout.flush();
  std::cerr.flush();
  const pid_t pid = forkRegisteredChild();
  if (pid < 0)
    return 127;
  if (pid == 0) {
    // A program that watches for interruptions blocks these two; the
    // program it runs must receive them.
    sigset_t interruptions;
    sigemptyset(&interruptions);
    sigaddset(&interruptions, SIGINT);
    sigaddset(&interruptions, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &interruptions, nullptr);
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0)
      dup2(in, STDIN_FILENO);
    if (!outputPath.empty()) {
      const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (output < 0)
        _exit(127);
      dup2(output, STDOUT_FILENO);
      if (errorToo)
        dup2(output, STDERR_FILENO);
    }
    if (!folder.empty() && chdir(folder.c_str()) != 0)
      _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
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
  if (waited < 0)
    return 127;
  if (WIFEXITED(raw))
    return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw))
    return 128 + WTERMSIG(raw);
  return 127;
}

}  // namespace

int runProgram(const std::vector<std::string>& words, const std::string& logPath) {
  return runAndWait(words, logPath, true);
}

int runProgramWithOutput(const std::vector<std::string>& words, const std::string& outputPath) {
  return runAndWait(words, outputPath, false);
}

int runProgramInFolder(const std::vector<std::string>& words, const std::string& folder,
                       const std::string& logPath) {
  return runAndWait(words, logPath, true, folder);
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
