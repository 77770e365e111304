#include "study/outputs/output_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/write_all.h"
#include "study/outputs/interruption.h"
#include "study/outputs/rename_rules.h"

namespace study {

namespace {

// The folder part of a path with its slash ("" for the working folder), and its last name.
std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
std::string leafOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file `path` ends at through any symbolic links; it may not exist yet (a dangling link
// makes its target). False, with errno, when a link cannot be read or the links loop.
bool followLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char target[PATH_MAX];
    ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length < 0) return false;
    if (length == 0 || static_cast<size_t>(length) == sizeof target) {
      errno = length == 0 ? ENOENT : ENAMETOOLONG;
      return false;
    }
    std::string next(target, static_cast<size_t>(length));
    path = next[0] == '/' ? next : folderOf(path) + next;
  }
  errno = ELOOP;
  return false;
}

// A temporary name in the result's folder: short and of one length whatever the result is
// called, so that it fits wherever the result's own name fits.
std::string temporaryName() {
  static unsigned long long counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long x = static_cast<unsigned long long>(now.tv_nsec) ^
                         (static_cast<unsigned long long>(now.tv_sec) << 30) ^
                         (static_cast<unsigned long long>(::getpid()) << 12) ^ (++counter * 0x9E3779B97F4A7C15ull);
  // splitmix64's finish, so that names made in the same nanosecond differ in every letter
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".dravo-";
  for (int i = 0; i < 6; ++i, x /= 36) name += letters[x % 36];
  return name;
}

// Gives the unnamed file open as `fd` the name `name` in `folder`: through /proc, which any user
// may, else with AT_EMPTY_PATH, which needs the privilege to open files by descriptor.
bool linkUnnamed(int fd, int folder, const char* name) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  return ::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0;
}

}  // namespace

OutputFiles::OutputFiles(std::vector<OutputName> names, int standardOutput, FaultHook faults)
    : standardOutput_(standardOutput), faults_(faults) {
  for (OutputName& name : names) {
    targets_.emplace_back();
    targets_.back().name = std::move(name);
  }
}

std::string OutputFiles::failure(const Target& t, const char* what) const {
  std::string reason = std::strerror(errno);
  if (t.name.name == "-") return std::string("cannot ") + what + " standard output: " + reason;
  return std::string("cannot ") + what + " '" + t.name.name + "': " + reason;
}

bool OutputFiles::checkOne(Target& t, std::string& error) {
  Target fresh;
  fresh.name = t.name;
  t = fresh;
  const std::string& name = t.name.name;
  if (name.empty()) return true;
  if (name == "-") return checkStandard(t, error);
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) return checkExisting(t, st, error);
  return checkUnmade(t, error);  // with the errno stat left
}

bool OutputFiles::checkStandard(Target& t, std::string& error) {
  struct stat st;
  if (standardOutput_ < 0 || ::fstat(standardOutput_, &st) != 0) {
    errno = EBADF;
    error = failure(t, "write");
    return false;
  }
  t.kind = Kind::Direct;
  t.standard = true;
  t.device = st.st_dev;
  t.inode = st.st_ino;
  t.characterDevice = S_ISCHR(st.st_mode);
  return true;
}

bool OutputFiles::checkExisting(Target& t, const struct stat& st, std::string& error) {
  const std::string& name = t.name.name;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    error = failure(t, "write");
    return false;
  }
  t.device = st.st_dev;
  t.inode = st.st_ino;
  t.characterDevice = S_ISCHR(st.st_mode);
  // Standard output however named (/dev/stdout, /proc/self/fd/1, its path) is written through
  // the descriptor the program was given, as appending to it or sharing it with others asks;
  // whether its name could be opened does not matter.
  struct stat out;
  if (standardOutput_ >= 0 && ::fstat(standardOutput_, &out) == 0 && out.st_dev == st.st_dev &&
      out.st_ino == st.st_ino) {
    t.kind = Kind::Direct;
    t.standard = true;
    return true;
  }
  if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
    error = failure(t, "write");
    return false;
  }
  // Anything but a regular file is opened by its name, through any links.
  if (!S_ISREG(st.st_mode)) {
    t.kind = Kind::Direct;
    return true;
  }
  return checkReplaced(t, st, error);
}

// The folder and name of the file the output's name leads to, through any links; `what` the
// output could not be done when it leads nowhere.
bool OutputFiles::placeThroughLinks(Target& t, const char* what, std::string& error) {
  char* real = ::realpath(t.name.name.c_str(), nullptr);
  if (real == nullptr) {
    error = failure(t, what);
    return false;
  }
  t.folder = folderOf(real);
  t.leaf = leafOf(real);
  std::free(real);
  return true;
}

// A regular file is replaced in its own folder, wherever the links lead.
bool OutputFiles::checkReplaced(Target& t, const struct stat& st, std::string& error) {
  if (!placeThroughLinks(t, "write", error)) return false;
  if (::faccessat(AT_FDCWD, t.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    error = failure(t, "write");
    return false;
  }
  if (int refusal = renameRefusal(t.folder, t.folder + t.leaf)) {
    errno = refusal;
    error = failure(t, "write");
    return false;
  }
  t.kind = Kind::Replaced;
  t.mode = st.st_mode & 07777;
  t.owner = st.st_uid;
  t.group = st.st_gid;
  return true;
}

// A name yet to be made, or a link to one: the file is made where the links end. errno is still
// what stat gave for the name, which decides whether it is one.
bool OutputFiles::checkUnmade(Target& t, std::string& error) {
  std::string path = t.name.name;
  int reason = errno;
  if (reason == ENOENT && !followLinks(path)) {
    error = failure(t, "create");
    return false;
  }
  errno = reason;
  t.folder = folderOf(path);
  t.leaf = leafOf(path);
  const char* folder = t.folder.empty() ? "." : t.folder.c_str();
  struct stat st;
  if (errno != ENOENT || t.leaf.empty() || ::stat(folder, &st) != 0 || !S_ISDIR(st.st_mode) ||
      ::faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0) {
    error = failure(t, "create");
    return false;
  }
  // A name yet to be made is the same file as another that names the same folder and leaf.
  t.kind = Kind::Created;
  t.device = st.st_dev;
  t.inode = st.st_ino;
  return true;
}

// The checkpoint: a regular file that can be read and appended in place, or a name yet to be made
// where a file can be created.
bool OutputFiles::checkKept(Target& t, std::string& error) {
  const std::string& name = t.name.name;
  auto notRegular = [&] {
    error = name == "-" ? std::string("cannot keep a checkpoint on standard output")
                        : "cannot keep a checkpoint in '" + name + "': not a regular file";
    return false;
  };
  struct stat st;
  if (name == "-" || ::stat(name.c_str(), &st) != 0) {
    if (!checkOne(t, error)) return false;
    if (t.kind == Kind::None) return true;
    if (t.kind != Kind::Created) return notRegular();
    t.kind = Kind::Kept;
    return true;
  }
  Target fresh;
  fresh.name = t.name;
  t = fresh;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    error = failure(t, "write");
    return false;
  }
  if (!S_ISREG(st.st_mode)) return notRegular();
  for (auto [access, what] : {std::pair{R_OK, "read"}, std::pair{W_OK, "write"}})
    if (::faccessat(AT_FDCWD, name.c_str(), access, AT_EACCESS) != 0) {
      error = failure(t, what);
      return false;
    }
  if (!placeThroughLinks(t, "read", error)) return false;
  t.kind = Kind::Kept;
  t.exists = true;
  t.device = st.st_dev;
  t.inode = st.st_ino;
  return true;
}

bool OutputFiles::check(std::string& error) {
  sameFile_ = false;
  for (Target& t : targets_)
    if (!(t.name.kept ? checkKept(t, error) : checkOne(t, error))) return false;
  auto describe = [](const Target& t) {
    return t.name.option.empty() ? std::string("standard output") : t.name.option + " '" + t.name.name + "'";
  };
  // A name yet to be made is known by its folder and leaf.
  auto unmade = [](const Target& t) { return t.kind == Kind::Created || (t.kind == Kind::Kept && !t.exists); };
  for (size_t i = 0; i < targets_.size(); ++i)
    for (size_t j = i + 1; j < targets_.size(); ++j) {
      const Target &a = targets_[i], &b = targets_[j];
      if (a.kind == Kind::None || b.kind == Kind::None || (a.characterDevice && b.characterDevice)) continue;
      if (unmade(a) != unmade(b)) continue;
      if (a.device != b.device || a.inode != b.inode || (unmade(a) && a.leaf != b.leaf)) continue;
      error = describe(a) + " and " + describe(b) + " are the same file";
      sameFile_ = true;
      return false;
    }
  return true;
}

// The checkpoint is opened where it is, made when it is not there yet.
bool OutputFiles::openKept(Target& t, std::string& error) {
  const char* what = t.exists ? "write" : "create";
  const char* folder = t.folder.empty() ? "." : t.folder.c_str();
  t.folderFd = ::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (t.folderFd < 0) {
    error = failure(t, what);
    return false;
  }
  const int flags = O_RDWR | O_APPEND | O_NOCTTY | O_CLOEXEC | (t.exists ? 0 : O_CREAT | O_EXCL);
  t.fd = ::openat(t.folderFd, t.leaf.c_str(), flags, 0666);
  t.ownFd = t.fd >= 0;
  t.made = !t.exists && t.fd >= 0;
  struct stat st;
  if (t.fd < 0 || ::fstat(t.fd, &st) != 0) {
    error = failure(t, what);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "cannot keep a checkpoint in '" + t.name.name + "': not a regular file";
    return false;
  }
  return true;
}

bool OutputFiles::openOne(Target& t, std::string& error) {
  if (t.kind == Kind::None) return true;
  if (t.kind == Kind::Kept) return openKept(t, error);
  if (t.kind == Kind::Direct) return openDirect(t, error);
  const char* what = t.kind == Kind::Created ? "create" : "write";
  if (!openFolder(t, what, error)) return false;
  // A new file gets what a plain create gives (0666 less the umask); a replaced one its
  // predecessor's owner and mode, set below before anything is written.
  openTemporary(t, t.kind == Kind::Created ? 0666 : 0600);
  t.ownFd = t.fd >= 0;
  if (t.fd < 0) {
    error = failure(t, what);
    return false;
  }
  return t.kind != Kind::Replaced || keepOwnerAndMode(t, what, error);
}

bool OutputFiles::openDirect(Target& t, std::string& error) {
  if (t.standard) {
    t.fd = standardOutput_;
    return true;
  }
  t.fd = ::open(t.name.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  t.ownFd = t.fd >= 0;
  if (t.fd < 0) error = failure(t, "write");
  return t.fd >= 0;
}

// The folder is opened for reading where it may be, so that commit can sync it; else by path,
// which is enough to make files in it.
bool OutputFiles::openFolder(Target& t, const char* what, std::string& error) {
  const char* folder = t.folder.empty() ? "." : t.folder.c_str();
  t.folderFd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (t.folderFd < 0) t.folderFd = ::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (t.folderFd < 0) {
    error = failure(t, what);
    return false;
  }
  return true;
}

// The temporary file in the target's folder, in t.fd (-1, with errno, when none could be made).
void OutputFiles::openTemporary(Target& t, unsigned mode) {
  errno = EOPNOTSUPP;
  if (!faultAt(faults_, FaultPoint::UnnamedFile))
    t.fd = ::openat(t.folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  t.unnamed = t.fd >= 0;
  // Without O_TMPFILE in the kernel (EISDIR, EINVAL) or the file system (EOPNOTSUPP): a named one.
  if (t.fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) openNamedTemporary(t, mode);
}

void OutputFiles::openNamedTemporary(Target& t, unsigned mode) {
  for (int attempt = 0; attempt < 100 && t.fd < 0; ++attempt) {
    std::string name = temporaryName();
    t.fd = ::openat(t.folderFd, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
    if (t.fd >= 0) {
      t.temporary = name;
      t.slot = rememberTemporary(t.folderFd, name.c_str());
    } else if (errno != EEXIST) {
      break;
    }
  }
}

bool OutputFiles::keepOwnerAndMode(Target& t, const char* what, std::string& error) {
  (void)!::fchown(t.fd, t.owner, t.group);  // only where permitted
  if (::fchmod(t.fd, t.mode) != 0) {
    error = failure(t, what);
    return false;
  }
  return true;
}

bool OutputFiles::open(std::string& error) {
  discard();
  if (!check(error)) return false;
  for (Target& t : targets_)
    if (!openOne(t, error)) {
      discard();
      return false;
    }
  return true;
}

bool OutputFiles::write(size_t index, std::string_view data, std::string& error) {
  Target& t = targets_[index];
  if (writeAll(t.fd, data)) return true;
  error = failure(t, "write");
  return false;
}

bool OutputFiles::nameTemporary(Target& t) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporaryName();
    if (linkUnnamed(t.fd, t.folderFd, name.c_str())) {
      t.temporary = name;
      t.slot = rememberTemporary(t.folderFd, name.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void OutputFiles::removeTemporary(Target& t) {
  if (t.temporary.empty()) return;
  ::unlinkat(t.folderFd, t.temporary.c_str(), 0);
  forgetTemporary(t.slot);
  t.slot = -1;
  t.temporary.clear();
}

bool OutputFiles::commit(std::string& error) {
  // The checkpoint is on disk record by record already.
  if (!eachOf(Kind::Replaced, &OutputFiles::syncFile, error) || !eachOf(Kind::Created, &OutputFiles::syncFile, error) ||
      !eachOf(Kind::Direct, &OutputFiles::closeFile, error) || !eachOf(Kind::Kept, &OutputFiles::closeFile, error))
    return false;

  // From here the files go into place together: a signal waits until they are.
  SignalsHeld held;
  if (stopRequested().load()) {
    errno = EINTR;
    error = "interrupted";
    return false;
  }
  // A replaced file gets a name beside its target first, so that every rename below is one that
  // cannot fail for want of space; the files over earlier ones go last.
  if (!eachOf(Kind::Replaced, &OutputFiles::nameReplacement, error) ||
      !eachOf(Kind::Created, &OutputFiles::placeCreated, error) ||
      !eachOf(Kind::Replaced, &OutputFiles::placeReplaced, error))
    return false;
  for (Target& t : targets_) t.swapped = false;  // the old files, under the temporary names, go in discard
  for (Target& t : targets_)
    if (t.folderFd >= 0) (void)::fsync(t.folderFd);  // the new names, on disk; a folder open by path only cannot
  discard();
  return true;
}

// Each output of `kind` in turn, stopping at the first that fails.
bool OutputFiles::eachOf(Kind kind, bool (OutputFiles::*step)(Target&, std::string&), std::string& error) {
  for (Target& t : targets_)
    if (t.kind == kind && !(this->*step)(t, error)) return false;
  return true;
}

bool OutputFiles::failCommit(Target& t, const char* what, std::string& error) {
  error = failure(t, what);
  undoCommit();
  return false;
}

bool OutputFiles::syncFile(Target& t, std::string& error) {
  return ::fsync(t.fd) == 0 || failCommit(t, "write", error);
}

bool OutputFiles::closeFile(Target& t, std::string& error) {
  int fd = t.ownFd ? t.fd : -1;
  t.fd = -1;
  return fd < 0 || ::close(fd) == 0 || failCommit(t, "write", error);
}

bool OutputFiles::nameReplacement(Target& t, std::string& error) {
  return !t.unnamed || nameTemporary(t) || failCommit(t, "write", error);
}

bool OutputFiles::placeCreated(Target& t, std::string& error) {
  bool done = t.unnamed ? linkUnnamed(t.fd, t.folderFd, t.leaf.c_str())
                        : ::renameat(t.folderFd, t.temporary.c_str(), t.folderFd, t.leaf.c_str()) == 0;
  if (!done) return failCommit(t, "create", error);
  t.placed = true;
  forgetTemporary(t.slot);
  t.slot = -1;
  t.temporary.clear();
  return true;
}

// A file over an earlier one is swapped with the file it replaces, which keeps the temporary name
// until every one is in place. One removed meanwhile (ENOENT) is simply made, as a created one; a
// file system that cannot swap (EINVAL) gets a plain rename, which cannot be taken back.
bool OutputFiles::placeReplaced(Target& t, std::string& error) {
  const char *from = t.temporary.c_str(), *to = t.leaf.c_str();
  errno = EPERM;
  if (faultAt(faults_, FaultPoint::PutInPlace)) return failCommit(t, "write", error);
  if (::renameat2(t.folderFd, from, t.folderFd, to, RENAME_EXCHANGE) == 0) {
    t.swapped = true;
    return true;
  }
  const int why = errno;
  const unsigned flags = why == ENOENT ? RENAME_NOREPLACE : 0;
  if ((why != EINVAL && why != ENOENT) || ::renameat2(t.folderFd, from, t.folderFd, to, flags) != 0)
    return failCommit(t, "write", error);
  t.placed = why == ENOENT;
  forgetTemporary(t.slot);
  t.slot = -1;
  t.temporary.clear();
  return true;
}

void OutputFiles::undoCommit() {
  // New files already in place go again, and the files swapped out come back.
  for (Target& t : targets_) {
    if (t.placed) ::unlinkat(t.folderFd, t.leaf.c_str(), 0);
    t.placed = false;
    if (t.swapped) (void)::renameat2(t.folderFd, t.temporary.c_str(), t.folderFd, t.leaf.c_str(), RENAME_EXCHANGE);
    t.swapped = false;
  }
}

void OutputFiles::discard() {
  for (Target& t : targets_) {
    if (t.ownFd && t.fd >= 0) ::close(t.fd);
    t.fd = -1;
    t.ownFd = false;
    removeTemporary(t);
    if (t.made && !t.keep) ::unlinkat(t.folderFd, t.leaf.c_str(), 0);
    t.made = false;
    if (t.folderFd >= 0) ::close(t.folderFd);
    t.folderFd = -1;
    t.placed = false;
  }
}

}  // namespace study
