// The lock that processes sharing a file take around a change of it.
#include "Internal.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace win32 {

FileLock::~FileLock() { unlock(); }

std::string FileLock::lockFilePath(const std::string& path) {
  // Beside the file that the name leads to, as a save follows the links: every name of the file
  // finds the one lock.
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return std::string(resolved) + ".lock";
  // A file not made yet, or a link that leads nowhere (which a save replaces): its name in its
  // folder, the folder's links followed.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
  if (realpath(folder.c_str(), resolved) == nullptr) return path + ".lock";
  const std::string inside = std::string(resolved) == "/" ? "/" : std::string(resolved) + "/";
  return inside + path.substr(slash + 1) + ".lock";
}

int FileLock::lock(const std::string& path) {
  unlock();
  const std::string lockPath = lockFilePath(path);
  // Only a regular file (or a new one) is a lock: a FIFO or a device in its place is neither opened
  // (which could wait, or already do something) nor taken as one, and a link is not followed
  // (ELOOP), which could make a file wherever it leads. Nothing is written into it (it is opened
  // for writing only because an exclusive lock over NFS needs that): a lock file that is another
  // name of some file leaves that file as it was.
  if (const int err = notAFile(lockPath, false)) return err;
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) return errno;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return EINVAL;
  }
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const int err = errno;
      ::close(fd);
      return err;
    }
  }
  fd_ = fd;
  return 0;
}

void FileLock::unlock() {
  if (fd_ < 0) return;
  ::close(fd_);  // releases the lock
  fd_ = -1;
}

}  // namespace win32
