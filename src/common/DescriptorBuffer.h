#ifndef TARNVEL_COMMON_DESCRIPTORBUFFER_H
#define TARNVEL_COMMON_DESCRIPTORBUFFER_H

#include <mutex>
#include <streambuf>
#include <vector>

namespace tarnvel {

// An output stream buffer that writes to an open file descriptor with
// write(2) and keeps the errno value of the first write that failed: a
// stream's state only says that some write failed, and errno read later may
// have been changed by other calls. After a failure nothing more is written,
// and every write through the stream fails (the stream goes bad).
//
// Safe to share between threads, as std::cout is: every character goes
// through the virtual calls, which take a lock. The descriptor is not closed.
class DescriptorBuffer : public std::streambuf {
 public:
  // `lineBuffered`: each line is written out once it ends (for a terminal);
  // otherwise text is written out when the buffer fills or on a flush.
  explicit DescriptorBuffer(int fd, bool lineBuffered = false);
  // Writes out what is pending.
  ~DescriptorBuffer() override;
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  // Writes out what is pending; false when a write has failed, now or before.
  bool writePending();
  // The errno value of the first failed write; 0 while every write succeeded.
  int error() const;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool append(const char* text, size_t count);
  bool writePendingLocked();
  bool writeOut(const char* data, size_t size);

  mutable std::mutex mutex_;
  int fd_;
  bool lineBuffered_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  int error_ = 0;
};

}  // namespace tarnvel

#endif
