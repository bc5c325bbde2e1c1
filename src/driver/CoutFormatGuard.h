#ifndef TARNVEL_DRIVER_COUTFORMATGUARD_H
#define TARNVEL_DRIVER_COUTFORMATGUARD_H

#include <iostream>

namespace tarnvel {

// Printing a double through Bio++'s message stream switches std::cout to fixed
// notation and leaves it so. Every Bio++ call that may print goes under this
// guard, so that our own numbers keep the stream's default format.
class CoutFormatGuard {
 public:
  CoutFormatGuard() : flags_(std::cout.flags()), precision_(std::cout.precision()) {}
  ~CoutFormatGuard() {
    std::cout.flags(flags_);
    std::cout.precision(precision_);
  }
  CoutFormatGuard(const CoutFormatGuard&) = delete;
  CoutFormatGuard& operator=(const CoutFormatGuard&) = delete;

 private:
  std::ios_base::fmtflags flags_;
  std::streamsize precision_;
};

}  // namespace tarnvel

#endif
