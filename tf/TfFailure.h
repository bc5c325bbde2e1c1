#ifndef TARNVEL_TF_TFFAILURE_H
#define TARNVEL_TF_TFFAILURE_H

#include <stdexcept>
#include <string>

namespace tf {

// Anything that stops tf from answering a control script: a script it does not
// understand, an input it cannot read, an IQ-TREE run that failed or wrote
// something unexpected, an output file it cannot write. The text is the
// one-line reason that tf prints on standard error before its non-zero exit.
class TfFailure : public std::runtime_error {
 public:
  explicit TfFailure(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace tf

#endif
