/*
 * Provides the helpers the end-to-end tests use to run the program and set up what it reads:
 * temporary folders removed with their content, special files (a named pipe with a writer thread,
 * a bound socket, a deleted but still open file), environment changes undone on destruction, and a
 * user switch in a forked child. runProcess and runProcessWritingTo both go through
 * runWithOutputs, which forks, redirects the three standard streams, executes the program and
 * waits. Output lands in files of a fresh TempDir and is read back after the child ends.
 * maskRunDetails and withoutCpuWaits then strip from captured text what varies between runs.
 */
#include "e2e/ProcessRunner.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace tarnvel_test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) {
  // mkdtemp replaces the trailing XXXXXX in place, so after the call the buffer holds the name of
  // the created folder.
  std::string pattern = (base / "tarnvel-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors are swallowed so the destructor never throws, even when the folder is already gone.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream out(file);
  out << content;
  if (!out)
    throw std::runtime_error("cannot write " + file.string());
  return file.string();
}

std::string asUser(uid_t uid, const std::function<std::string()>& work) {
  int told[2];
  if (pipe(told) != 0)
    return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(told[0]);
    // setgroups and setgid need the privileges that setuid gives up, so they must come first. Exit
    // code 2 marks a failed switch and 3 a short write, both reported by the parent as a failed
    // child.
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
      _exit(2);
    const std::string text = work();
    // _exit skips the atexit handlers and stdio buffers copied from the parent.
    _exit(write(told[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  close(told[1]);
  std::string text;
  char buffer[512];
  // Reads until end of file, which comes only once every write end is closed; the parent closed
  // its own copy above, or read would never return 0. EINTR is retried. When fork failed (child is
  // -1), the loop is skipped and waited stays -1, so the call reports a failure.
  for (ssize_t got; child > 0 && (got = read(told[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0)
      text.append(buffer, static_cast<size_t>(got));
    else if (errno != EINTR)
      break;
  }
  close(told[0]);
  int status = 0;
  pid_t waited = -1;
  // Repeats waitpid while a signal interrupts it.
  while (child > 0 && (waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the child failed: " + text;
  return text;
}

namespace {

// Whether the user `uid` may enter the folder `folder` (and every folder on
// its way), asked of the system as that user.
bool userMayEnter(uid_t uid, const std::filesystem::path& folder) {
  return asUser(uid, [&folder]() -> std::string {
           // access checks with the real ids, which the child has set to uid, so the answer is
           // that user's.
           return access(folder.c_str(), X_OK) == 0 ? "yes" : "no";
         }) == "yes";
}

}  // namespace

std::filesystem::path temporaryFolderOpenTo(uid_t uid, std::string& why) {
  const std::filesystem::path system = std::filesystem::temp_directory_path();
  // Only root can switch users, so any other caller gets the system folder without a check.
  if (geteuid() != 0 || userMayEnter(uid, system))
    return system;
  const std::filesystem::path shared = "/tmp";
  if (userMayEnter(uid, shared))
    return shared;
  why = "the user id " + std::to_string(uid) + ", as whom the test acts, may enter neither the " +
        "temporary folder " + system.string() + " nor " + shared.string() +
        " (set TMPDIR to a folder that other users may enter)";
  return {};
}

NamedPipeWithWriter::NamedPipeWithWriter(std::filesystem::path path) : path_(std::move(path)) {
  if (mkfifo(path_.c_str(), 0600) != 0)
    throw std::runtime_error("cannot make the named pipe " + path_.string());
  const std::string name = path_.string();
  writer_ = std::thread([name]() {
    // Opening for writing blocks until some reader opens the pipe; closing at once then gives that
    // reader end of file.
    const int fd = open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0)
      close(fd);
  });
}

NamedPipeWithWriter::~NamedPipeWithWriter() {
  // Held open until the writer is done, so that its open always finds a reader.
  const int reader = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer_.join();
  if (reader >= 0)
    close(reader);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

BoundSocket::BoundSocket(std::filesystem::path path) : path_(std::move(path)) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // sun_path also needs room for the terminating null, hence the >= comparison.
  if (path_.string().size() >= sizeof address.sun_path)
    throw std::runtime_error("socket path too long: " + path_.string());
  std::strcpy(address.sun_path, path_.c_str());
  socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot bind a socket to " + path_.string());
}

BoundSocket::~BoundSocket() {
  close(socket_);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

DeletedOpenFile::DeletedOpenFile(const std::filesystem::path& path, const std::string& content) {
  {
    // The inner scope closes the stream, flushing the content before the file is reopened.
    std::ofstream out(path);
    out << content;
    if (!out)
      throw std::runtime_error("cannot write " + path.string());
  }
  // Without O_CLOEXEC: the programs the test runs inherit the descriptor.
  fd_ = open(path.c_str(), O_RDONLY);
  // After unlink the content stays reachable only through fd_, until it is closed.
  if (fd_ < 0 || unlink(path.c_str()) != 0)
    throw std::runtime_error("cannot open and remove " + path.string());
}

DeletedOpenFile::~DeletedOpenFile() { close(fd_); }

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool onSearchPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  std::string folder;
  // Empty PATH entries, which POSIX reads as the current folder, are skipped.
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
      return true;
  return false;
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
  const char* old = getenv(name.c_str());
  had_ = old != nullptr;
  // The text is copied now, because the later setenv may invalidate the pointer getenv returned.
  if (had_)
    old_ = old;
  setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

std::string searchPathWithFirst(const std::string& folder) {
  const char* path = getenv("PATH");
  // With PATH unset, the result is the folder alone.
  return path == nullptr ? folder : folder + ":" + path;
}

namespace {

// Replaces, after each occurrence of `marker`, the run of characters that
// `inRun` accepts with `mask`.
std::string maskAfter(const std::string& text, const std::string& marker, const std::string& mask,
                      bool (*inRun)(char)) {
  std::string masked;
  size_t from = 0;
  // Each search starts after the last masked run. Example: "a_estimate_123b" with marker
  // "_estimate_" and isDigit copies "a_estimate_", skips "123", appends "<n>" and resumes at "b",
  // giving "a_estimate_<n>b".
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, from)) {
    size_t end = at + marker.size();
    masked += text.substr(from, end - from);
    while (end < text.size() && inRun(text[end]))
      ++end;
    masked += mask;
    from = end;
  }
  return masked + text.substr(from);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNotLineEnd(char c) { return c != '\n'; }

}  // namespace

std::string maskRunDetails(const std::string& text) {
  // isNotLineEnd masks the rest of the line but keeps its line break.
  std::string masked = maskAfter(text, "Time of execution : ", "<time>", isNotLineEnd);
  masked = maskAfter(masked, "Time for gene tree estimation: ", "<time>", isNotLineEnd);
  masked = maskAfter(masked, "on the reference topology: ", "<time>", isNotLineEnd);
  masked = maskAfter(masked, "Time for the estimation of transfers: ", "<time>", isNotLineEnd);
  masked = maskAfter(masked, "_estimate_", "<n>", isDigit);
  // Matches quoted option pairs such as '-p' '12345': only the digits become "<n>", and the
  // closing quote stays.
  for (const char* seed : {"'-x' '", "'-p' '", "'-b' '"})
    masked = maskAfter(masked, seed, "<n>", isDigit);
  return masked;
}

std::string withoutCpuWaits(const std::string& err) {
  // Static, so the pattern is compiled only once.
  static const std::regex waiting(
      "Waiting for [0-9]+ free CPUs? for RAxML \\(your other Tarnvel runs are using or waiting "
      "for (them|it)\\)\\.\\.\\.|"
      "Waiting for the CPU lock file .*/gate, which .* holds, before RAxML can take its CPUs "
      "\\(Tarnvel runs hold it for a moment only\\)\\.\\.\\.");
  std::string kept;
  for (size_t from = 0; from < err.size();) {
    const size_t end = err.find('\n', from);
    // A last line without a line break is kept whatever it holds.
    if (end == std::string::npos) {
      kept += err.substr(from);
      break;
    }
    // regex_match needs the whole line to match; a matching line is dropped together with its line
    // break.
    if (!std::regex_match(err.substr(from, end - from), waiting))
      kept += err.substr(from, end + 1 - from);
    from = end + 1;
  }
  return kept;
}

namespace {

// Standard output in the child: the file `outputPath` when not empty, else
// the writing end of a pipe whose reading end is closed. -1 on failure.
int childOutput(const std::string& outputPath) {
  if (!outputPath.empty())
    return open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int ends[2];
  if (pipe(ends) != 0)
    return -1;
  // With the read end closed, the child's first write to standard output raises SIGPIPE.
  close(ends[0]);
  return ends[1];
}

// Runs `program` with standard output sent to `outputPath` (see childOutput)
// and standard error to `errPath`.
int runWithOutputs(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& workingDir, const std::string& outputPath,
                   const std::string& errPath) {
  std::vector<char*> argv;
  // execv takes char*, hence the casts; the pointers stay valid because program and args outlive
  // the call.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A signal the test process ignores (SIGPIPE under some runners) is
    // not passed on.
    signal(SIGPIPE, SIG_DFL);
    const int in = open("/dev/null", O_RDONLY);
    const int out = childOutput(outputPath);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Exit 127 marks a failed setup or exec, as a shell does for a command it cannot run.
    if (in < 0 || out < 0 || err < 0 || chdir(workingDir.c_str()) != 0)
      _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int raw = 0;
  if (waitpid(pid, &raw, 0) != pid)
    throw std::runtime_error("waitpid failed");
  // A signal maps to 128 plus its number; for example SIGPIPE (13) gives 141.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDir) {
  // The capture folder is removed on return, after both files have been read.
  TempDir capture;
  const std::string outPath = (capture.path() / "stdout").string();
  const std::string errPath = (capture.path() / "stderr").string();
  ProcessResult result;
  result.status = runWithOutputs(program, args, workingDir, outPath, errPath);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

ProcessResult runProcessWritingTo(const std::string& outputPath, const std::string& program,
                                  const std::vector<std::string>& args,
                                  const std::filesystem::path& workingDir) {
  TempDir capture;
  const std::string errPath = (capture.path() / "stderr").string();
  ProcessResult result;
  result.status = runWithOutputs(program, args, workingDir, outputPath, errPath);
  result.err = readFile(errPath);
  return result;
}

}  // namespace tarnvel_test
