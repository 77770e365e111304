// The guard of the standard descriptors, in a child process that starts with some of them closed:
// it tells which were closed, puts /dev/null on them, and leaves the open ones as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"
#include "platform/standard_descriptors.h"

namespace {

bool isDevNull(int fd) {
  struct stat on, null;
  return ::fstat(fd, &on) == 0 && ::stat("/dev/null", &null) == 0 && on.st_rdev == null.st_rdev &&
         S_ISCHR(on.st_mode);
}

// In a child: closes the descriptors in `closedMask` (bit n: descriptor n), puts a pipe on the
// others, runs the guard twice and returns a bit mask of the checks that failed (0: all passed).
int guardInChild(unsigned closedMask) {
  return waitForChild(startChild([closedMask] {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return 255;
    for (int fd = 0; fd < 3; ++fd) {
      if (closedMask >> fd & 1u)
        ::close(fd);
      else
        ::dup2(pipeFds[1], fd);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ClosedStandardDescriptors closed = occupyClosedStandardDescriptors();
    int failed = 0;
    unsigned told = (closed.input ? 1u : 0u) | (closed.output ? 2u : 0u) | (closed.error ? 4u : 0u);
    if (told != closedMask || closed.any() != (closedMask != 0)) failed |= 1;
    for (int fd = 0; fd < 3; ++fd) {
      bool wanted = closedMask >> fd & 1u;
      if (isDevNull(fd) != wanted) failed |= 2;  // /dev/null on the closed ones only
    }
    int next = ::open("/dev/null", O_RDONLY);
    if (next < 3) failed |= 4;  // a file opened now never takes a standard number
    if (occupyClosedStandardDescriptors().any()) failed |= 8;
    return failed;
  }));
}

TEST(StandardDescriptorsTest, ClosedOnesAreTakenByDevNull) {
  for (unsigned closedMask = 0; closedMask < 8; ++closedMask) EXPECT_EQ(guardInChild(closedMask), 0) << closedMask;
}

}  // namespace
