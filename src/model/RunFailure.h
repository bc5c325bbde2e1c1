#ifndef TARNVEL_MODEL_RUNFAILURE_H
#define TARNVEL_MODEL_RUNFAILURE_H

#include <stdexcept>
#include <string>

namespace tarnvel {

// An error the program detects itself and that ends the run: the exact text to
// print, the stream it goes to and the exit status. Deep code throws it instead
// of exiting, so that destructors run and the code stays testable; the entry
// routine prints the text followed by a line end and exits with the status.
class RunFailure : public std::runtime_error {
 public:
  enum class Stream { Out, Err };

  explicit RunFailure(const std::string& text, Stream stream = Stream::Out, int status = -1)
      : std::runtime_error(text), stream_(stream), status_(status) {}

  Stream getStream() const { return stream_; }
  int getStatus() const { return status_; }

 private:
  Stream stream_;
  int status_;
};

}  // namespace tarnvel

#endif
