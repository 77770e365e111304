// The whole buffer, or a failure with its errno.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/write_all.h"

namespace {

// A pipe left non-blocking by the parent is full for a moment while its reader is slow; that is
// no failure, and every byte must arrive (the output stream and dravo-study's outputs rely on it).
TEST(WriteAllTest, WaitsOnAFullNonBlockingPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(n));
  });
  std::string sent;
  for (int i = 0; sent.size() < 1 << 20; ++i) sent += std::to_string(i) + "\n";
  EXPECT_TRUE(writeAll(fds[1], sent));
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_TRUE(received == sent);
}

TEST(WriteAllTest, AFailedWriteKeepsItsErrno) {
  int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  errno = 0;
  EXPECT_FALSE(writeAll(full, "x"));
  EXPECT_EQ(errno, ENOSPC);
  ::close(full);
  errno = 0;
  EXPECT_FALSE(writeAll(-1, "x"));
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(writeAll(-1, ""));  // nothing to write is no write
}

}  // namespace
