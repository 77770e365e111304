// The buffered sink on a real descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "report/output_stream.h"

namespace {

// A pipe left non-blocking by the parent is full for a moment while its reader is slow; that is
// no failure, and every byte must arrive.
TEST(OutputStreamTest, WaitsOnAFullNonBlockingPipe) {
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
  for (int i = 0; sent.size() < 1 << 20; ++i) sent += std::to_string(i) + "\r\n";
  {
    OutputStream stream(fds[1], "pipe", true, false);
    stream.write(sent);
    EXPECT_TRUE(stream.close());
    EXPECT_EQ(stream.error(), 0);
  }
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

}  // namespace
