#ifndef TARNVEL_TF_TFRUN_H
#define TARNVEL_TF_TFRUN_H

#include <string>
#include <vector>

namespace tf {

// The most threads tf hands IQ-TREE.
const int MAX_THREADS = 1024;

// Answers the control script at `scriptPath`: reads and checks it, computes
// every file it names in a private temporary folder (removed before it
// returns or throws), with IQ-TREE on `threads` threads, then writes them.
// Throws TfFailure for anything that stops it, before any named file is
// written when it can be known in time.
void answerControlScript(const std::string& scriptPath, int threads = 1);

// The words of a command line after the program's name: the thread count of
// `--threads N` (N a whole number from 1 to MAX_THREADS; 1 without the
// option) and the control script, or `--check` alone. Throws TfFailure with
// the usage line for anything else.
struct TfArguments {
  int threads = 1;
  std::string script;
  bool checkOnly = false;  // --check: whether tf can answer scripts here
};
TfArguments parseTfArguments(const std::vector<std::string>& words);

// The program: `tf [--threads N] <control script>`. Returns 0 when every
// file the script names was written; otherwise prints "tf: " and the reason
// on one line on standard error and returns 1. `tf --check` returns 0 when
// the programs tf runs (IQ-TREE) are found, and otherwise fails the same way
// saying what is missing; it runs nothing and writes no file. Prints nothing
// on standard output.
int runTf(int argc, char* argv[]);

}  // namespace tf

#endif
