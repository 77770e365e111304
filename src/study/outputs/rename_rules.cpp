#include "study/outputs/rename_rules.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace study {

namespace {

// Whether the process may act on files of any owner (CAP_FOWNER), as root usually may.
bool actsForAnyOwner() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
  return (data[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
}

// Whether the file is append-only or immutable: from statx where the file system reports it,
// else from its inode flags (which need the file open; unknown, and so false, where it cannot be).
bool unchangeable(const char* path, const struct statx& st) {
  const unsigned kinds = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  if ((st.stx_attributes_mask & kinds) == kinds) return (st.stx_attributes & kinds) != 0;
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  long flags = 0;
  bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return known && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

}  // namespace

int renameRefusal(const std::string& folder, const std::string& file) {
  const std::string folderPath = folder.empty() ? "." : folder;
  struct statx f{}, d{};
  const unsigned wanted = STATX_TYPE | STATX_MODE | STATX_UID;
  if (::statx(AT_FDCWD, file.c_str(), 0, wanted, &f) != 0 || ::statx(AT_FDCWD, folderPath.c_str(), 0, wanted, &d) != 0)
    return errno;
  if ((f.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (f.stx_attributes & STATX_ATTR_MOUNT_ROOT)) return EBUSY;
  if (unchangeable(file.c_str(), f) || unchangeable(folderPath.c_str(), d)) return EPERM;
  const uid_t me = ::geteuid();
  if ((d.stx_mode & S_ISVTX) && me != f.stx_uid && me != d.stx_uid && !actsForAnyOwner()) return EPERM;
  return 0;
}

}  // namespace study
