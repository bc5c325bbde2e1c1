#ifndef TARNVEL_TESTS_E2E_BACKGROUNDPROCESS_H
#define TARNVEL_TESTS_E2E_BACKGROUNDPROCESS_H

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Programs a test starts without waiting for them, to interrupt them, and the
// means to know, without timing anything, when they are ready and when every
// process they started has ended.

namespace tarnvel_test {

// A pipe whose write end every process started after it inherits: reading
// it to its end waits until each of them (and this test's own copy, closed by
// closeWriteEnd) has gone.
class LifelinePipe {
 public:
  LifelinePipe();
  ~LifelinePipe();
  LifelinePipe(const LifelinePipe&) = delete;
  LifelinePipe& operator=(const LifelinePipe&) = delete;

  void closeWriteEnd();
  // Closes this test's write end, then reads until no process holds one.
  void waitUntilAllHoldersEnded();

 private:
  int read_ = -1;
  int write_ = -1;
};

// A named pipe in `folder`; the stand-in programs write a line to it once
// they run.
std::string makeFifo(const std::filesystem::path& folder, const std::string& name);

// Opens the named pipe and reads `count` lines from it (blocking until
// written), each without its line end. With `writerParent`, the process whose
// programs write them, the reading stops early, with the lines read so far,
// once that process has ended: a run that ends before it starts them fails
// the test instead of leaving it waiting for ever.
std::vector<std::string> readFifoLines(const std::string& fifo, size_t count,
                                       pid_t writerParent = -1);

// `program` with `args`, started in `workingDir` without a shell, standard
// input closed, standard output and error into `outputDir`/out and /err, the
// environment variables of `environment` set over those of the test, the
// signals of `ignoredSignals` ignored (as nohup ignores SIGHUP) and SIGINT,
// SIGTERM and SIGHUP otherwise as a program usually gets them.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& workingDir, const std::filesystem::path& outputDir,
                    const std::map<std::string, std::string>& environment = {},
                    const std::vector<int>& ignoredSignals = {});
  // Kills and reaps the process if the test did not wait for it.
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int signal) const;
  // Waits for the end; the status as a shell sees it (128 + n when killed by
  // signal n).
  int wait();
  std::string out() const;
  std::string err() const;
  // Waits until the process has written `text` to its standard error, or has
  // ended; whether the text came. Looks again every few milliseconds: what
  // it waits for is the text, not a time.
  bool waitForErrText(const std::string& text) const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path outputDir_;
};

// Whether a process of that id exists (a zombie counts).
bool processExists(pid_t pid);

// The names of the entries of `folder`, sorted.
std::vector<std::string> folderEntries(const std::filesystem::path& folder);

// Writes an executable shell script.
std::string writeScript(const std::filesystem::path& path, const std::string& body);

}  // namespace tarnvel_test

#endif
