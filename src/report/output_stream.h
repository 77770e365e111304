// A buffered byte sink on a file descriptor, or on a string that a test reads. Writes are
// gathered in a fixed buffer and handed to the system in blocks of exactly kBufferSize bytes, as
// soon as a block is full, so where the blocks fall depends only on the bytes, not on how they
// were written: a run that writes its log in large pieces fails at the same byte, and so after
// the same line, as one that writes it a line at a time. The first failure is kept: from then on
// nothing more is written and failed() tells.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class OutputStream {
 public:
  static constexpr size_t kBufferSize = 1 << 16;
  static constexpr size_t kMaxReserve = 1 << 10;  // the most that one reserve() may ask for

  // fd is not closed by the destructor; close() closes it when ownsFd is set. flushEachWrite
  // makes every endWrite() hand the bytes over at once, as a console message should be.
  OutputStream(int fd, std::string name, bool ownsFd, bool flushEachWrite);
  // Collects everything written in *capture, for tests.
  explicit OutputStream(std::string* capture, std::string name = "capture");
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  void write(std::string_view bytes);

  // Room for at least `size` bytes (at most kMaxReserve); fill it, then commit() its end. The
  // buffer has that much room beyond a block.
  char* reserve([[maybe_unused]] size_t size) {
    if (!buffer_) allocate();
    return buffer_.get() + used_;
  }
  void commit(char* end) {
    used_ = static_cast<size_t>(end - buffer_.get());
    if (used_ >= kBufferSize) handOverBlock();
  }

  // Marks the start of one formatted write: hands over what `first` holds, so that on a shared
  // console this stream's text never overtakes it.
  void beginWrite() {
    if (flushFirst_ != nullptr) flushFirst_->flush();
  }
  void flushFirst(OutputStream* first) { flushFirst_ = first; }

  // Marks the end of one formatted write.
  void endWrite() {
    if (flushEachWrite_) flush();
  }

  bool flush();  // false once anything has failed
  bool close();  // flushes, then closes an owned descriptor; false once anything has failed

  size_t buffered() const { return used_; }  // bytes written and not yet handed over
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }  // errno of the first failure, 0 if none
  const std::string& name() const { return name_; }

 private:
  void fail(int error);
  void allocate();  // the buffer is made on first use, so an unused stream costs no memory
  void handOverBlock();  // writes the full first block and keeps what follows it
  bool handOver(const char* data, size_t size);  // false once anything has failed

  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool flushEachWrite_ = false;
  std::string* capture_ = nullptr;
  OutputStream* flushFirst_ = nullptr;
  std::string name_;
  int error_ = 0;
};
