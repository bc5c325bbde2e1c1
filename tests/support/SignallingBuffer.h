#ifndef TARNVEL_TESTS_SUPPORT_SIGNALLINGBUFFER_H
#define TARNVEL_TESTS_SUPPORT_SIGNALLINGBUFFER_H

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>

namespace tarnvel_test {

// A stream buffer that tells a waiting test when something was written to it
// (at each flush, as std::endl does): a test learns that another thread
// reached a point by what it writes, not by waiting a while.
class SignallingBuffer : public std::stringbuf {
 public:
  void waitForText() {
    std::unique_lock<std::mutex> lock(mutex_);
    written_.wait(lock, [this] { return !text_.empty(); });
  }
  // Waits until `part` was written.
  void waitForText(const std::string& part) {
    std::unique_lock<std::mutex> lock(mutex_);
    written_.wait(lock, [this, &part] { return text_.find(part) != std::string::npos; });
  }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 protected:
  int sync() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      text_ += str();
      str("");
    }
    written_.notify_all();
    return 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable written_;
  std::string text_;
};

}  // namespace tarnvel_test

#endif
