/*
 * Swaps std::cout onto a DescriptorBuffer for the object's life and restores it afterwards.
 */
#include "driver/StandardOutput.h"

#include <unistd.h>

#include <iostream>

namespace tarnvel {

StandardOutput::StandardOutput()
    : buffer_(std::make_unique<DescriptorBuffer>(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1)) {
  // Flushed first so earlier text precedes anything the new buffer writes.
  std::cout.flush();
  previous_ = std::cout.rdbuf(buffer_.get());
}

StandardOutput::~StandardOutput() {
  finish();
  std::cout.rdbuf(previous_);
}

int StandardOutput::finish() {
  std::cout.flush();
  buffer_->writePending();
  return buffer_->error();
}

}  // namespace tarnvel
