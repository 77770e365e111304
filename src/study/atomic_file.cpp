/*
 * Builds a file under a temporary name and moves it into place in one step. The calls go open, any
 * number of writes, then commit; a failed open or commit cleans up after itself, while a failed
 * write leaves the temporary file for discard. A non-empty temporary_ means a file is still to be
 * unlinked, and fd_ >= 0 a descriptor still to be closed.
 */
#include "study/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace study {

namespace {

// The permissions a plain create would give: 0666 less the umask, which can only be read by
// setting it.
mode_t createMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string AtomicFile::failure(const char* what) const {
  return std::string("cannot ") + what + " '" + path_ + "': " + std::strerror(errno);
}

bool AtomicFile::open(const std::string& path, std::string& error) {
  path_ = path;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // For "out/a.txt" this gives "out/.a.txt.XXXXXX"; sharing the folder keeps the rename within one
  // file system.
  std::string pattern = folder + "." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  fd_ = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error = failure("create");
    return false;
  }
  temporary_ = buffer.data();
  // mkostemp creates the file readable by its owner alone, so the usual permissions are set here.
  if (::fchmod(fd_, createMode()) != 0) {
    error = failure("create");
    discard();
    return false;
  }
  return true;
}

bool AtomicFile::write(std::string_view data, std::string& error) {
  while (!data.empty()) {
    ssize_t written = ::write(fd_, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of 0 bytes sets no errno, and the message needs one.
      if (written == 0) errno = EIO;
      error = failure("write");
      return false;
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool AtomicFile::commit(std::string& error) {
  int fd = fd_;
  // Cleared first so that a later discard cannot close the descriptor twice.
  fd_ = -1;
  if (::close(fd) != 0) {
    error = failure("write");
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = failure("write");
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  return true;
}

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace study
