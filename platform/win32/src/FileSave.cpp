// Whole-file saves through a temporary file beside the target, the removal of temporaries that
// killed saves left behind, the failures tests inject into saves, and reads of regular files.
#include "Internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

struct WriteFault {
  std::string fileName;
  int error;  // 0: the process is killed
  size_t afterBytes;
};

std::mutex gFaultMutex;
std::vector<WriteFault> gFaults;

bool endsWithName(const std::string& path, const std::string& name) {
  if (path == name) return true;
  return path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
         path[path.size() - name.size() - 1] == '/';
}

// The fault injected for saves of `path`, if any.
bool faultFor(const std::string& path, WriteFault& fault) {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  for (const WriteFault& f : gFaults) {
    if (endsWithName(path, f.fileName)) {
      fault = f;
      return true;
    }
  }
  return false;
}

// mkstemp's six characters.
bool isTempSuffix(const char* text) {
  for (int i = 0; i < 6; ++i) {
    const char c = text[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return text[6] == '\0';
}

// The batch of saves under way on this thread, if any.
thread_local win32::SaveBatch* gBatch = nullptr;

// The names in `folder` that a save may have left behind: a name, '.', six characters.
std::vector<std::string> temporaryLookingNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (struct dirent* entry = readdir(dir)) {
    const size_t length = std::strlen(entry->d_name);
    if (length > 7 && entry->d_name[length - 7] == '.' && isTempSuffix(entry->d_name + length - 6)) {
      names.push_back(entry->d_name);
    }
  }
  closedir(dir);
  return names;
}

// Removes the temporaries named `prefix` + six characters in `folder` that no save is writing:
// a live save holds a lock on its temporary, a killed one's lock went with its process. `names`:
// those of the folder that may be temporaries; the ones taken are taken out.
void removeStaleTemporaries(const std::string& folder, const std::string& prefix, std::vector<std::string>& names) {
  std::vector<std::string> stale;
  for (auto it = names.begin(); it != names.end();) {
    if (it->size() == prefix.size() + 6 && it->compare(0, prefix.size(), prefix) == 0) {
      stale.push_back(folder + "/" + *it);
      it = names.erase(it);
    } else {
      ++it;
    }
  }
  for (const std::string& path : stale) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      unlink(path.c_str());
    }
    close(fd);
  }
}

void removeStaleTemporaries(const std::string& folder, const std::string& prefix) {
  if (gBatch == nullptr) {
    std::vector<std::string> names = temporaryLookingNames(folder);
    removeStaleTemporaries(folder, prefix, names);
    return;
  }
  removeStaleTemporaries(folder, prefix, gBatch->namesIn(folder));
}

// A new temporary named `prefix` + six characters, locked for this save. -1 with errno set.
int createTemporary(const std::string& prefix, std::string& name) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = prefix + "XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0) return -1;
    struct stat st {};
    // A cleaner may have taken it for a leftover before the lock was held: then make another.
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// Writes `size` bytes; a failure injected for the file strikes once `fault.afterBytes` are out.
int writeAll(int fd, const char* data, size_t size, const WriteFault* fault) {
  size_t written = 0;
  while (written < size) {
    size_t chunk = size - written;
    if (fault != nullptr) {
      if (written >= fault->afterBytes) {
        if (fault->error == 0) raise(SIGKILL);
        return fault->error;
      }
      chunk = std::min(chunk, fault->afterBytes - written);
    }
    const ssize_t n = ::write(fd, data + written, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<size_t>(n);
  }
  if (fault != nullptr && written >= fault->afterBytes) {
    if (fault->error == 0) raise(SIGKILL);
    return fault->error;
  }
  return 0;
}

}  // namespace

namespace win32 {

namespace {

// The errno value for what a save or a read refuses: a folder, or anything else that is no
// regular file (a device, a FIFO, a socket).
int refusal(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

// What a name that is no regular file stands for: "a character device", "a FIFO"...
const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// "64 MiB", "512 KiB", "1000 bytes".
std::string sizeText(uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// Whether the file looked at is one that may be read: 0, or the errno value of its refusal.
int readable(const struct stat& st, uint64_t limit) {
  if (const int err = refusal(st)) return err;
  return static_cast<uint64_t>(st.st_size) > limit ? EFBIG : 0;
}

}  // namespace

int notAFile(const std::string& path, bool followLink) {
  struct stat st {};
  if ((followLink ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return 0;
  return S_ISLNK(st.st_mode) ? 0 : refusal(st);
}

SaveBatch::SaveBatch() : previous_(gBatch) { gBatch = this; }

SaveBatch::~SaveBatch() { gBatch = previous_; }

std::vector<std::string>& SaveBatch::namesIn(const std::string& folder) {
  auto found = folders_.find(folder);
  if (found == folders_.end()) found = folders_.emplace(folder, temporaryLookingNames(folder)).first;
  return found->second;
}

FileSave::~FileSave() { abandon(); }

int FileSave::begin(const std::string& path, TempName naming, LinkRule links) {
  abandon();
  if (path.empty()) return ENOENT;
  std::string target = path;
  struct stat st {};
  bool found = lstat(path.c_str(), &st) == 0;
  if (found && S_ISLNK(st.st_mode)) {
    if (links == LinkRule::Replace) {
      found = false;  // the link goes, whatever it leads to
    } else {
      char resolved[PATH_MAX];
      if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
      found = stat(target.c_str(), &st) == 0;
    }
  }
  mode_t mode = 0644;
  if (found) {
    // Only a regular file is replaced: a device, a FIFO or a socket in its place stays what it is.
    if (const int err = refusal(st)) return err;
    // Decided from the mode, not from a failed open: root may write anything.
    if ((st.st_mode & kWriteBits) == 0) return EACCES;
    mode = st.st_mode & 07777;
  }
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : target.substr(0, slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string namePrefix = (naming == TempName::Hidden ? "." + base : base) + ".";
  removeStaleTemporaries(folder, namePrefix);

  std::string temp;
  const int fd = createTemporary((folder == "/" ? "/" : folder + "/") + namePrefix, temp);
  if (fd < 0) return errno;
  if (fchmod(fd, mode) != 0) {
    const int err = errno;
    close(fd);
    unlink(temp.c_str());
    return err;
  }
  path_ = path;
  target_ = target;
  temp_ = temp;
  fd_ = fd;
  return 0;
}

int FileSave::commit(const std::string& content, bool flush) {
  if (fd_ < 0) return EBADF;
  WriteFault fault;
  const bool faulty = faultFor(path_, fault) || faultFor(target_, fault);
  int err = writeAll(fd_, content.data(), content.size(), faulty ? &fault : nullptr);
  if (err == 0 && flush && fsync(fd_) != 0) err = errno;
  if (close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err == 0 && rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) unlink(temp_.c_str());
  temp_.clear();
  return err;
}

void FileSave::abandon() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(temp_.c_str());
  temp_.clear();
}

int replaceFile(const std::string& path, TempName naming, const std::string& content) {
  FileSave save;
  if (const int err = save.begin(path, naming, LinkRule::Follow)) return err;
  return save.commit(content);
}

int appendToFile(const std::string& path, const std::string& text) {
  // Looked at before it is opened: opening a device may already do something.
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (const int err = refusal(st)) return err;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) return errno;
  // What was opened, should the name have changed meanwhile.
  int err = fstat(fd, &st) == 0 ? refusal(st) : errno;
  WriteFault fault;
  if (err == 0) err = writeAll(fd, text.data(), text.size(), faultFor(path, fault) ? &fault : nullptr);
  if (close(fd) != 0 && err == 0) err = errno;
  return err;
}

int openRegularFile(const std::string& path, uint64_t limit, int& fd) {
  fd = -1;
  // Looked at before it is opened: a FIFO would make the opening wait for a writer, and opening a
  // device may already do something.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno;
  if (const int err = readable(st, limit)) return err;
  const int opened = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (opened < 0) return errno;
  // What was opened, should the name have changed meanwhile.
  int err = fstat(opened, &st) == 0 ? readable(st, limit) : errno;
  // Reads of a regular file wait for the disk as usual.
  if (err == 0 && fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
  if (err != 0) {
    close(opened);
    return err;
  }
  fd = opened;
  return 0;
}

int readWholeFile(const std::string& path, uint64_t limit, std::string& content) {
  content.clear();
  int fd = -1;
  if (const int err = openRegularFile(path, limit, fd)) return err;
  int err = 0;
  try {
    struct stat st {};
    if (fstat(fd, &st) == 0) content.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    while (err == 0) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno != EINTR) err = errno;
        continue;
      }
      if (n == 0) break;
      // A file that grows while it is read is held to the limit all the same.
      if (content.size() + static_cast<size_t>(n) > limit) err = EFBIG;
      if (err == 0) content.append(buffer, static_cast<size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    err = ENOMEM;
  }
  close(fd);
  if (err != 0) std::string().swap(content);
  return err;
}

std::string linkTarget(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::string();
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  // A link to nothing: its text.
  const ssize_t n = readlink(path.c_str(), resolved, sizeof resolved - 1);
  return n > 0 ? std::string(resolved, static_cast<size_t>(n)) : std::string();
}

std::string fileFailureText(const std::string& path, int err, uint64_t limit) {
  struct stat st {};
  switch (err) {
    case EISDIR:
    case EINVAL: {
      const std::string target = linkTarget(path);
      const char* kind = stat(path.c_str(), &st) == 0 ? kindOf(st.st_mode) : "not a regular file";
      return target.empty() ? std::string("it is ") + kind : "it is a link to " + target + ", " + kind;
    }
    case ELOOP: {
      // A link that a save or an append does not write through.
      const std::string target = linkTarget(path);
      if (!target.empty()) return "it is a link to " + target;
      break;
    }
    case EFBIG:
      return limit == 0 ? std::string("it is too large") : "it is larger than " + sizeText(limit);
    case ENOMEM:
      return "there is not enough memory to read it";
    case EACCES:
      if (stat(path.c_str(), &st) == 0 && (st.st_mode & kWriteBits) == 0) return "it is read-only";
      break;
    default:
      break;
  }
  return std::strerror(err);
}

std::string excerpt(const std::string& text, size_t most) {
  if (text.size() <= most) return text;
  size_t end = most;
  // Not in the middle of a UTF-8 character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "...";
}

void injectWriteFailure(const std::string& fileName, int error, size_t afterBytes) {
  if (error == 0) return;
  std::lock_guard<std::mutex> lock(gFaultMutex);
  gFaults.push_back(WriteFault{fileName, error, afterBytes});
}

void injectKillDuringWrite(const std::string& fileName, size_t afterBytes) {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  gFaults.push_back(WriteFault{fileName, 0, afterBytes});
}

void clearWriteFailures() {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  gFaults.clear();
}

}  // namespace win32
