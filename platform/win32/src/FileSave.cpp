// Whole-file saves through a temporary file beside the target, the removal of temporaries that
// killed saves left behind, the failures tests inject into saves, and reads of regular files.
#include "Internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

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

// A save's temporary beside "dir/name" is "dir/<prefix>kavrin-save-<inode>", <prefix> being
// "name." or ".name.", <inode> the temporary's own inode number in lowercase hex: a name no person
// gives a file, which only the file it names can bear. It is made as "<prefix>kavrin-save-new-"
// and mkstemp's six characters, and renamed to that name before anything is written into it, so
// that a file of the first name is one of ours only while it is empty.
constexpr char kTempTag[] = "kavrin-save-";
constexpr size_t kTempTagLength = sizeof kTempTag - 1;
constexpr char kNewTag[] = "new-";

bool isAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Whether `tail`, what follows "kavrin-save-" in a name, ends a temporary's name: the inode number
// that the file must have (`inode`), or 0 for one not renamed yet, which must be empty.
bool isTempTail(const char* tail, ino_t& inode) {
  if (std::strncmp(tail, kNewTag, sizeof kNewTag - 1) == 0) {
    tail += sizeof kNewTag - 1;
    for (int i = 0; i < 6; ++i) {
      if (!isAlphanumeric(tail[i])) return false;
    }
    inode = 0;
    return tail[6] == '\0';
  }
  // As the name was made: no leading zero, at most the 16 digits of 64 bits.
  const size_t length = std::strlen(tail);
  if (length == 0 || length > 16 || tail[0] == '0') return false;
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = tail[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    value = value << 4 | static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  inode = static_cast<ino_t>(value);
  return inode != 0;
}

std::string hexText(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

// The batch of saves under way on this thread, if any.
thread_local win32::SaveBatch* gBatch = nullptr;

// The names in `folder` that may be temporaries of a save: "<name>.kavrin-save-" and a tail as
// isTempTail takes it.
std::vector<std::string> temporaryLookingNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (struct dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    const size_t tag = name.rfind(kTempTag);
    ino_t inode = 0;
    if (tag != std::string_view::npos && tag > 1 && name[tag - 1] == '.' &&
        isTempTail(entry->d_name + tag + kTempTagLength, inode)) {
      names.push_back(entry->d_name);
    }
  }
  closedir(dir);
  return names;
}

// Removes the temporaries of `prefix` in `folder` that killed saves left: a file whose name this
// program made, that is what the name says (of its inode number, or empty), has no other name,
// and whose lock no save holds (a live save holds it from its making to its rename; a killed one's
// lock went with its process). `names`: those of the folder that may be temporaries; the ones of
// `prefix` are taken out.
void removeStaleTemporaries(const std::string& folder, const std::string& prefix, std::vector<std::string>& names) {
  std::vector<std::pair<std::string, ino_t>> stale;
  for (auto it = names.begin(); it != names.end();) {
    ino_t inode = 0;
    if (it->size() > prefix.size() + kTempTagLength && it->compare(0, prefix.size(), prefix) == 0 &&
        it->compare(prefix.size(), kTempTagLength, kTempTag) == 0 &&
        isTempTail(it->c_str() + prefix.size() + kTempTagLength, inode)) {
      stale.emplace_back(folder + "/" + *it, inode);
      it = names.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [path, inode] : stale) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat opened {};
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1 &&
        (inode != 0 ? opened.st_ino == inode : opened.st_size == 0) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        win32::namesFile(path, fd)) {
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

// A new temporary of `prefix`, locked for this save, under its name (`name`). -1 with errno set.
int createTemporary(const std::string& prefix, std::string& name) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string made = prefix + kTempTag + kNewTag + "XXXXXX";
    const int fd = mkostemp(&made[0], O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // A cleaner may have taken it for a leftover before the lock was held: then make another.
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) {
      name = prefix + kTempTag + hexText(st.st_ino);
      if (rename(made.c_str(), name.c_str()) == 0) return fd;
      const int err = errno;
      unlink(made.c_str());
      close(fd);
      errno = err;
      return -1;
    }
    close(fd);
  }
  errno = EAGAIN;
  return -1;
}

constexpr char kAccessAcl[] = "system.posix_acl_access";

// Gives the temporary `fd` the owner, group, permissions and access ACL of the file `old` at
// `path` that it is to replace: 0, or the errno value; EPERM when the owner or group cannot be
// kept (a save by another user than the owner), so that the file is never taken from its owner.
int keepAttributes(int fd, const std::string& path, const struct stat& old) {
  struct stat made {};
  if (fstat(fd, &made) != 0) return errno;
  if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0) {
    return EPERM;
  }
  // After the owner: a change of owner takes away the set-user-ID and set-group-ID bits.
  if (fchmod(fd, old.st_mode & 07777) != 0) return errno;
  const ssize_t size = getxattr(path.c_str(), kAccessAcl, nullptr, 0);
  if (size < 0) {
    if (errno != ENODATA && errno != ENOTSUP) return errno;
    // None to keep: nor one that the folder's default ACL gave the temporary.
    if (fgetxattr(fd, kAccessAcl, nullptr, 0) < 0) return 0;
    return fremovexattr(fd, kAccessAcl) == 0 ? 0 : errno;
  }
  std::vector<char> acl(static_cast<size_t>(size) + 1);
  const ssize_t read = getxattr(path.c_str(), kAccessAcl, acl.data(), acl.size());
  if (read < 0) return errno;
  return fsetxattr(fd, kAccessAcl, acl.data(), static_cast<size_t>(read), 0) == 0 ? 0 : errno;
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

// The name of a user or a group (`lookup`: getpwuid_r, getgrgid_r), or its number when it has none.
template <typename Id, typename Entry>
std::string nameOf(Id id, int (*lookup)(Id, Entry*, char*, size_t, Entry**), char* Entry::*name) {
  Entry entry{};
  Entry* found = nullptr;
  char buffer[4096];
  if (lookup(id, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return entry.*name;
  return std::to_string(id);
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

bool namesFile(const std::string& path, int fd) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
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
  if (found) {
    // Only a regular file is replaced: a device, a FIFO or a socket in its place stays what it is.
    if (const int err = refusal(st)) return err;
    // Decided from the mode, not from a failed open: root may write anything.
    if ((st.st_mode & kWriteBits) == 0) return EACCES;
  }
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : target.substr(0, slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string namePrefix = (naming == TempName::Hidden ? "." + base : base) + ".";
  removeStaleTemporaries(folder, namePrefix);

  std::string temp;
  const int fd = createTemporary((folder == "/" ? "/" : folder + "/") + namePrefix, temp);
  if (fd < 0) return errno;
  const int err = found ? keepAttributes(fd, target, st) : fchmod(fd, 0644) == 0 ? 0 : errno;
  if (err != 0) {
    unlink(temp.c_str());
    close(fd);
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
  // The last failures of the writing may come with the closing (on a network file system): the
  // descriptor is closed before the rename, while a copy of it keeps the temporary's lock until
  // after it, so that no other save's clean-up takes the temporary in between.
  // A temporary that failed is removed while it is still locked, so that the name is still ours.
  const int held = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (held < 0 && err == 0) err = errno;
  if (err != 0) unlink(temp_.c_str());
  if (close(fd_) != 0 && err == 0) {
    err = errno;
    unlink(temp_.c_str());
  }
  fd_ = -1;
  if (err == 0 && rename(temp_.c_str(), target_.c_str()) != 0) {
    err = errno;
    unlink(temp_.c_str());
  }
  if (held >= 0) close(held);
  temp_.clear();
  return err;
}

void FileSave::abandon() {
  if (fd_ < 0) return;
  unlink(temp_.c_str());  // while it is still locked, so that the name is still ours
  close(fd_);
  fd_ = -1;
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
    case EPERM:
      // A save that could not keep the file's owner or group.
      if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid != geteuid() || st.st_gid != getegid())) {
        return "it belongs to " + nameOf(st.st_uid, getpwuid_r, &passwd::pw_name) + ":" +
               nameOf(st.st_gid, getgrgid_r, &group::gr_name) + ", which a save by " +
               nameOf(geteuid(), getpwuid_r, &passwd::pw_name) + " cannot keep";
      }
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
