/*
 * Stream output is gathered in a 64 KiB buffer under a mutex and handed to write(2). Both overflow
 * and xsputn go through append, which writes out what is pending when the new text would not fit,
 * and writes text as large as the buffer straight out. In line mode it also writes out after any
 * newline. writeOut keeps going until every byte is written and records the first errno in error_,
 * after which every append and flush fails.
 */
#include "common/DescriptorBuffer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnvel {

namespace {

const size_t BUFFER_BYTES = 64 * 1024;

}  // namespace

DescriptorBuffer::DescriptorBuffer(int fd, bool lineBuffered)
    : fd_(fd), lineBuffered_(lineBuffered), buffer_(BUFFER_BYTES) {}

DescriptorBuffer::~DescriptorBuffer() { writePending(); }

bool DescriptorBuffer::writePending() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return writePendingLocked();
}

int DescriptorBuffer::error() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

// An eof from the stream is a flush request, which succeeds only when sync's write does.
DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
  const char character = traits_type::to_char_type(c);
  const std::lock_guard<std::mutex> lock(mutex_);
  return append(&character, 1) ? c : traits_type::eof();
}

std::streamsize DescriptorBuffer::xsputn(const char* text, std::streamsize count) {
  if (count <= 0)
    return 0;
  const std::lock_guard<std::mutex> lock(mutex_);
  return append(text, static_cast<size_t>(count)) ? count : 0;
}

int DescriptorBuffer::sync() { return writePending() ? 0 : -1; }

bool DescriptorBuffer::append(const char* text, size_t count) {
  if (error_ != 0)
    return false;
  // Pending bytes are written before the new ones are taken, so output keeps its order.
  if (used_ + count > buffer_.size() && !writePendingLocked())
    return false;
  // Text as large as the whole buffer skips the copy: for example, 70000 bytes go straight to
  // write once the pending bytes are out.
  if (count >= buffer_.size())
    return writeOut(text, count);
  std::memcpy(buffer_.data() + used_, text, count);
  used_ += count;
  if (lineBuffered_ && std::memchr(text, '\n', count) != nullptr)
    return writePendingLocked();
  return true;
}

bool DescriptorBuffer::writePendingLocked() {
  if (error_ != 0) {
    used_ = 0;
    return false;
  }
  const size_t pending = used_;
  // used_ is cleared before the write, so a failed write drops the pending bytes instead of trying
  // them again.
  used_ = 0;
  return writeOut(buffer_.data(), pending);
}

bool DescriptorBuffer::writeOut(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd_, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR)
      continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by another program: wait until it
      // takes more.
      pollfd ready{fd_, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR)
        continue;
    }
    // A write that returns 0 sets no errno, so EIO stands for that failure.
    error_ = written < 0 ? errno : EIO;
    return false;
  }
  return true;
}

}  // namespace tarnvel
