#ifndef TARNVEL_COMMON_PROGRAMRUNNER_H
#define TARNVEL_COMMON_PROGRAMRUNNER_H

#include <string>
#include <vector>

// Runs outside programs without a shell: the words of the command line go to
// the program as they are, so no file or run name can change what is run.

namespace tarnvel {

// How a program run ended.
struct ProgramOutcome {
  // The exit status (0 to 255), 128 + the signal number when the program was
  // killed, and 127 when it could not be started or its log not created.
  int status = 127;
  // Whether the program was started.
  bool started = false;
  // The signal that killed the program, else 0.
  int signal = 0;
  // The errno value of a program that could not be started, else 0.
  int startError = 0;
  // The errno value of the first failure to create or write the log (a full
  // disk gives ENOSPC), else 0. A log that could not be created leaves the
  // program unstarted.
  int logError = 0;
};


// Runs `words` (the program, then its arguments; a program without "/" is
// looked up on the search path) and waits for it, on the CPUs of this process (the kernel places its
// threads). It inherits the descriptors `inherited` open; every other one of this process is closed
// on exec. A program given the locks of CPU slots (CpuSlots.h) so holds them for as long as it, or a
// program it starts in turn, runs: even when this process is killed outright, the slots stay held
// until the program ends. Standard input is closed; standard output and standard error both go to `logPath`, created or emptied (appended to
// when `append`), or are left as they are when `logPath` is empty. The log is written by this
// process from a pipe, so that a failed write is known; the run ends once the program has ended and
// every process holding its output has closed it. The program runs as a registered child leading
// its own process group (see RunningChildren.h), with SIGINT, SIGTERM and SIGHUP unblocked, so that
// an interruption reaches it and what it starts.
ProgramOutcome runProgramIntoLog(const std::vector<std::string>& words, const std::string& logPath,
                                 bool append = false,
                                 const std::vector<int>& inherited = std::vector<int>());

// runProgramIntoLog(words, logPath).status.
int runProgram(const std::vector<std::string>& words, const std::string& logPath);

// As runProgram, but only standard output goes to `outputPath` (created or
// emptied; "/dev/null" discards it): standard error is left as it is, so the
// program's own complaints reach the user.
int runProgramWithOutput(const std::vector<std::string>& words, const std::string& outputPath);

// As runProgram, with `folder` as the program's working folder: `logPath` is
// taken from the caller's current folder, a relative program path from `folder`.
int runProgramInFolder(const std::vector<std::string>& words, const std::string& folder,
                       const std::string& logPath);

// The word that runs the program file at `path`: the path itself, or "./" +
// path for a bare name, which runProgram (like a shell) would otherwise look
// up on the search path instead of taking the file named.
std::string programFilePath(const std::string& path);

// Where runProgram finds the program `name` (without "/"): the first folder
// of PATH (an empty entry is the working folder; without PATH, the system's
// default path) holding an executable file of that name, joined with the
// name; "" when there is none. Runs nothing.
std::string findOnSearchPath(const std::string& name);

// One word quoted for a POSIX shell: 'word', with every ' written '\''.
std::string shellQuote(const std::string& word);

// The command line as a shell would take it, each word quoted; for messages only.
std::string quotedCommandLine(const std::vector<std::string>& words);

}  // namespace tarnvel

#endif
