#ifndef TARNVEL_TF_TFRUN_H
#define TARNVEL_TF_TFRUN_H

#include <string>

namespace tf {

// Answers the control script at `scriptPath`: reads and checks it, computes
// every file it names in a private temporary folder (removed before it
// returns or throws), then writes them. Throws TfFailure for anything that
// stops it, before any named file is written when it can be known in time.
void answerControlScript(const std::string& scriptPath);

// The program: `tf <control script>`. Returns 0 when every file the script
// names was written; otherwise prints "tf: " and the reason on one line on
// standard error and returns 1. Prints nothing on standard output.
int runTf(int argc, char* argv[]);

}  // namespace tf

#endif
