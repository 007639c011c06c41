// The lock that processes sharing a file take around a change of it.
#include "Internal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace win32 {

FileLock::~FileLock() { unlock(); }

std::string FileLock::lockFilePath(const std::string& path) { return path + ".lock"; }

int FileLock::lock(const std::string& path) {
  unlock();
  const std::string lockPath = lockFilePath(path);
  // Only a regular file (or a new one) is a lock: a FIFO or a device in its place is neither opened
  // (which could wait, or already do something) nor taken as one.
  if (const int err = notAFile(lockPath, true)) return err;
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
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
