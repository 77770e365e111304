/*
 * Gathers bytes in one buffer and passes them on through handOver, to a descriptor or a captured
 * string. write() fills up to the block edge, while reserve() and commit() may run past it. The
 * destructor does not flush, so flush() or close() must come first.
 */
#include "report/output_stream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/write_all.h"

OutputStream::OutputStream(int fd, std::string name, bool ownsFd, bool flushEachWrite)
    : fd_(fd),
      ownsFd_(ownsFd),
      flushEachWrite_(flushEachWrite),
      name_(std::move(name)) {}

OutputStream::OutputStream(std::string* capture, std::string name)
    : capture_(capture), name_(std::move(name)) {}

OutputStream::~OutputStream() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

void OutputStream::allocate() { buffer_.reset(new char[kBufferSize + kMaxReserve]); }

void OutputStream::write(std::string_view bytes) {
  if (!buffer_ && !bytes.empty()) allocate();
  while (!bytes.empty()) {
    // Never zero: a full block is handed over before write() or commit() returns.
    size_t room = kBufferSize - used_;
    size_t part = bytes.size() < room ? bytes.size() : room;
    std::memcpy(buffer_.get() + used_, bytes.data(), part);
    used_ += part;
    bytes.remove_prefix(part);
    if (used_ == kBufferSize) flush();
  }
}

void OutputStream::handOverBlock() {
  // With used_ at 65600, one block of 65536 goes out and 64 bytes move to the front.
  size_t rest = used_ - kBufferSize;
  handOver(buffer_.get(), kBufferSize);
  std::memmove(buffer_.get(), buffer_.get() + kBufferSize, rest);
  used_ = rest;
}

bool OutputStream::flush() {
  if (!buffer_) return !failed();
  size_t left = used_;
  // Reset before the result is known, so bytes that fail to go out are dropped, not retried.
  used_ = 0;
  return handOver(buffer_.get(), left);
}

bool OutputStream::handOver(const char* data, size_t left) {
  if (failed()) return false;  // nothing more is written after a failure
  if (capture_ != nullptr) {
    capture_->append(data, left);
    return true;
  }
  if (writeAll(fd_, std::string_view(data, left))) return true;
  fail(errno);
  return false;
}

bool OutputStream::close() {
  bool flushed = flush();
  if (ownsFd_ && fd_ >= 0) {
    int fd = fd_;
    fd_ = -1;
    // A close error counts only after a good flush, which keeps the first failure's errno.
    if (::close(fd) != 0 && flushed && errno != EINTR) fail(errno);
  }
  return !failed();
}

// Zero would read as no failure, so EIO stands in.
void OutputStream::fail(int error) { error_ = error != 0 ? error : EIO; }
