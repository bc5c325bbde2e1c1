#ifndef TARNVEL_DRIVER_STANDARDOUTPUT_H
#define TARNVEL_DRIVER_STANDARDOUTPUT_H

#include <memory>
#include <streambuf>

#include "common/DescriptorBuffer.h"

namespace tarnvel {

// For its life, std::cout writes to file descriptor 1 through a
// DescriptorBuffer (line by line on a terminal), so that a failed write (a
// full disk, /dev/full) is known with its cause; Bio++'s messages go through
// std::cout too. A closed pipe still ends the process by SIGPIPE. One object
// at a time, from the entry routine.
class StandardOutput {
 public:
  StandardOutput();
  // Writes out what is pending and gives std::cout its own buffer back.
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // Writes out what is pending; the errno value of the first write to
  // standard output that failed, 0 when all succeeded.
  int finish();

 private:
  std::unique_ptr<DescriptorBuffer> buffer_;
  std::streambuf* previous_;
};

}  // namespace tarnvel

#endif
