#ifndef TARNVEL_TESTS_SUPPORT_OUTPUTCAPTURE_H
#define TARNVEL_TESTS_SUPPORT_OUTPUTCAPTURE_H

#include <iostream>
#include <sstream>
#include <string>

namespace tarnvel_test {

// What the code under test writes to std::cout while this object is alive.
// Child processes write to the file descriptor, not to std::cout: they are
// not captured.
class CoutCapture {
 public:
  CoutCapture() : saved_(std::cout.rdbuf(text_.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(saved_); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;

  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* saved_;
};

}  // namespace tarnvel_test

#endif
