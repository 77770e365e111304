/*
 * Repeats write() on what is left of the data until nothing remains, so empty data succeeds
 * without a system call.
 */
#include "platform/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // Full for the moment, not broken.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{fd, POLLOUT, 0};
        // An error or hang-up also ends the wait; the repeated write then reports it.
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return false;
    }
    // Retrying here could loop forever, as data would not shrink.
    if (written == 0) {
      errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}
