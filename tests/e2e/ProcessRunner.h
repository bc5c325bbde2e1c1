#ifndef TARNVEL_TESTS_E2E_PROCESSRUNNER_H
#define TARNVEL_TESTS_E2E_PROCESSRUNNER_H

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tarnvel_test {

// A fresh folder under the system's temporary folder, or under `base`,
// removed with its content.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to a file of this folder and returns its full path.
  std::string write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// What `work` returns when run in a forked child as the user `uid`, with
// that id as its group and no other group (the caller is root), or why the
// child failed ("the child failed: ..."). The child keeps the working
// folder, so the folders above it need not be open to that user.
std::string asUser(uid_t uid, const std::function<std::string()>& work);

// The folder under which a test that lets the user `uid` into its
// temporary folders makes them (TempDir(base)), since that user must reach
// them: the system's temporary folder when that user may enter it, else
// /tmp when that user may (TMPDIR may name a folder below a home closed to
// others, such as root's); empty when neither, with `why` saying which
// folders that user may not enter. Only root can look as another user: for
// others, the system's temporary folder.
std::filesystem::path temporaryFolderOpenTo(uid_t uid, std::string& why);

// A named pipe that a program under test must not read, made so that a
// program that wrongly opens it for reading still never blocks the test: a
// thread opens the pipe for writing (waiting for a reader) and closes it at
// once, which gives a reader an empty pipe and the end of the file. The
// destructor opens the pipe for reading itself, without waiting, so that the
// thread returns when no program opened the pipe, then removes it.
class NamedPipeWithWriter {
 public:
  explicit NamedPipeWithWriter(std::filesystem::path path);
  ~NamedPipeWithWriter();
  NamedPipeWithWriter(const NamedPipeWithWriter&) = delete;
  NamedPipeWithWriter& operator=(const NamedPipeWithWriter&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::thread writer_;
};

// A Unix socket bound to `path` for the life of the object (the file is
// removed with it).
class BoundSocket {
 public:
  explicit BoundSocket(std::filesystem::path path);
  ~BoundSocket();
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

 private:
  std::filesystem::path path_;
  int socket_ = -1;
};

// A file written with `content` at `path`, opened for reading and removed
// at once: it is then reachable only through its descriptor, as
// /dev/fd/<descriptor()> or /proc/self/fd/<descriptor()>, in this process and
// in the programs it starts meanwhile (the descriptor is inherited). Closed
// with the object.
class DeletedOpenFile {
 public:
  DeletedOpenFile(const std::filesystem::path& path, const std::string& content);
  ~DeletedOpenFile();
  DeletedOpenFile(const DeletedOpenFile&) = delete;
  DeletedOpenFile& operator=(const DeletedOpenFile&) = delete;

  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status as the shell sees it (0..255)
};

// Runs `program` with `args` in `workingDir`, no shell, standard input closed,
// and collects both output streams and the exit status.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDir);

// As runProcess, but standard output goes to the file `outputPath` (/dev/full
// stands for a full disk), or, when `outputPath` is empty, into a pipe whose
// reading end is closed; ProcessResult::out is empty. A process killed by a
// signal has the status 128 + the signal number.
ProcessResult runProcessWritingTo(const std::string& outputPath, const std::string& program,
                                  const std::vector<std::string>& args,
                                  const std::filesystem::path& workingDir);

std::string readFile(const std::filesystem::path& path);

// Whether an executable file of that name lies in a folder of PATH.
bool onSearchPath(const std::string& program);

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// PATH with `folder` put first.
std::string searchPathWithFirst(const std::string& folder);

// `text` with what changes from run to run masked: the times of the
// execution-time and timing lines become "<time>", the drawn run numbers of
// RAxML run names and seeds "<n>".
std::string maskRunDetails(const std::string& text);

// `err` without the lines of a run waiting for CPUs that other Tarnvel runs
// hold ("Waiting for 2 free CPUs for RAxML (your other Tarnvel runs are using
// or waiting for them)..."), or for the gate of their lock files that another
// run holds while a slow machine keeps it from running: whether a run waits
// depends on what else runs, other tests of the suite included.
std::string withoutCpuWaits(const std::string& err);

}  // namespace tarnvel_test

#endif
