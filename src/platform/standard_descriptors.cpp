#include "platform/standard_descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

// Opens a harmless descriptor onto `fd`, which is closed.
void occupy(int fd) {
  // An open takes the lowest free number, and every one below fd is open by now, so it gives fd
  // itself; dup2 is only a guard.
  int opened = ::open("/dev/null", O_RDWR);
  if (opened < 0) opened = ::open("/", O_RDONLY | O_DIRECTORY);
  if (opened < 0 || opened == fd) return;
  ::dup2(opened, fd);
  ::close(opened);
}

}  // namespace

ClosedStandardDescriptors occupyClosedStandardDescriptors() {
  ClosedStandardDescriptors closed;
  bool* flags[3] = {&closed.input, &closed.output, &closed.error};
  for (int fd = 0; fd < 3; ++fd) {
    if (!isClosed(fd)) continue;
    *flags[fd] = true;
    occupy(fd);
  }
  return closed;
}
