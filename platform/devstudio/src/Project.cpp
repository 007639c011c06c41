// The project model and its project file.
#include "DevStudioHost.h"
#include "Utf8.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace devstudio {

namespace {

// A name with a variable in it means what the variable holds when the project is built.
bool holdsVariable(const std::string& file) { return file.find("$(") != std::string::npos; }

}  // namespace

std::vector<std::string> Configuration::settingsOf(const std::string& tool) const {
  for (const ToolSettings& t : tools) {
    if (t.tool == tool) return t.settings;
  }
  return {};
}

bool Configuration::addSetting(const std::string& tool, const std::string& setting) {
  for (ToolSettings& t : tools) {
    if (t.tool != tool) continue;
    for (const std::string& s : t.settings) {
      if (s == setting) return false;
    }
    t.settings.push_back(setting);
    return true;
  }
  tools.push_back(ToolSettings{tool, {setting}});
  return true;
}

std::string Project::folder() const {
  const std::string full = win32::fullPathName(path.empty() ? fullName : path);
  const size_t slash = full.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : full.substr(0, slash);
}

std::string Project::normalName(const std::string& file) const {
  if (holdsVariable(file)) return file;
  // A project file written on Windows separates folders with backslashes, which the build reads
  // as slashes: they name the same file.
  std::string name = file;
  std::replace(name.begin(), name.end(), '\\', '/');
  return win32::fullPathName(name, folder());
}

bool Project::addFile(const std::string& file) {
  const std::string name = normalName(file);
  if (std::find(files.begin(), files.end(), name) != files.end()) return false;
  files.push_back(name);
  return true;
}

bool Project::removeFile(const std::string& file) {
  const auto it = std::find(files.begin(), files.end(), normalName(file));
  if (it == files.end()) return false;
  files.erase(it);
  return true;
}

std::string Project::entryText(const std::string& name) const {
  const std::string inside = folder() == "/" ? std::string("/") : folder() + "/";
  // A "$(" in the folder's own name is no variable: only the name below the folder may hold one.
  const bool relative = name.size() > inside.size() && name.compare(0, inside.size(), inside) == 0 &&
                        !holdsVariable(name.substr(inside.size()));
  return relative ? name.substr(inside.size()) : name;
}

std::string Project::text() const {
  std::string out = "# dshost project file\n";
  if (fullNameGiven) out += "fullname " + fullName + "\n";
  for (const std::string& f : files) out += "file " + entryText(f) + "\n";
  for (const Configuration& c : configurations) {
    out += "configuration " + c.name + "\n";
    for (const ToolSettings& t : c.tools) {
      for (const std::string& s : t.settings) out += "setting " + t.tool + " " + s + "\n";
    }
  }
  return out;
}

bool Project::load(const std::string& path, Project& project, std::string& error) {
  project = Project();
  project.path = path;
  project.fullName = win32::fullPathName(path);
  std::string text;
  if (const int err = win32::readWholeFile(path, kMaxProjectFileSize, text)) {
    error = "Cannot read the project file " + path + ": " + win32::fileFailureText(path, err, kMaxProjectFileSize);
    return false;
  }
  // An editor on Windows may start the file with a byte-order mark, and save it in UTF-16.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text.erase(0, 3);
  } else if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
    text = kavrin::utf16BytesToUtf8(text.data() + 2, text.size() - 2, text[0] == '\xFF');
  }
  std::istringstream in(text);
  std::string line;
  int number = 0;
  const auto bad = [&](const std::string& why) {
    error = path + ":" + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t blank = line.find(' ');
    const std::string keyword = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (value.empty()) return bad("\"" + win32::excerpt(keyword) + "\" needs a value");
    if (keyword == "fullname") {
      project.fullName = value;
      project.fullNameGiven = true;
    } else if (keyword == "file") {
      project.addFile(value);
    } else if (keyword == "configuration") {
      project.configurations.push_back(Configuration{value, {}});
    } else if (keyword == "setting") {
      if (project.configurations.empty()) return bad("a setting before any configuration");
      const size_t split = value.find(' ');
      if (split == 0 || split == std::string::npos || split + 1 == value.size()) {
        return bad("a setting needs a tool and the setting");
      }
      project.configurations.back().addSetting(value.substr(0, split), value.substr(split + 1));
    } else {
      return bad("unknown entry \"" + win32::excerpt(keyword) + "\"");
    }
  }
  return true;
}

bool Project::save(std::string& error) const {
  // Through a temporary file and a rename, as the settings files are saved: a full disk or a
  // killed session leaves the former project file whole.
  if (const int err = win32::replaceFile(path, win32::TempName::Hidden, text())) {
    error = "Cannot save " + path + ": " + win32::fileFailureText(path, err);
    return false;
  }
  if (lock != nullptr) lock->follow(path);
  return true;
}

ProjectLock::~ProjectLock() { release(); }

namespace {

std::string inUseMessage(const std::string& projectPath, const std::string& holder) {
  return "The project " + projectPath + " is open in another session" +
         (holder.empty() ? std::string() : " (process " + holder + ")") + ": close it there first";
}

// What a session writes into the lock file it made: its process number and a line end (nothing
// yet, for a moment after its making).
bool isLockText(const std::string& text) {
  if (text.empty()) return true;
  return text.size() >= 2 && text.size() <= 20 && text.back() == '\n' &&
         text.find_first_not_of("0123456789") == text.size() - 1;
}

// What stands under the name of a lock file that could not be made anew.
enum class Found {
  Held,     // the lock of a session: `holder` is its process number, if the file names one
  Removed,  // the lock file of a session that was killed, now removed
  Gone,     // nothing any more
  Other,    // a file that no session made (another name of some file, say): left as it is
  Link,     // a symbolic link
  Failure,  // the lock cannot be tried: `err`
};

Found lookAtLockFile(const std::string& path, std::string& holder, int& err) {
  // Opened for writing, as an exclusive lock over NFS needs, but never written.
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? Found::Gone : errno == ELOOP ? Found::Link : Found::Other;
  struct stat opened {};
  char buffer[32];
  const ssize_t n = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) ? pread(fd, buffer, sizeof buffer, 0) : -1;
  const std::string text = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  Found found = Found::Other;
  if (n < 0 || !isLockText(text)) {
    found = Found::Other;
  } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    err = errno;
    found = err == EWOULDBLOCK ? Found::Held : Found::Failure;
    holder = text.empty() ? text : text.substr(0, text.size() - 1);
  } else if (win32::namesFile(path, fd)) {
    // No session holds it: the one that made it was killed. Its name goes, and what it is another
    // name of (a copy of the folder made with hard links) stays as it was.
    found = unlink(path.c_str()) == 0 ? Found::Removed : Found::Other;
  } else {
    found = Found::Gone;  // replaced meanwhile: look again
  }
  close(fd);
  return found;
}

}  // namespace

bool ProjectLock::acquire(const std::string& projectPath, std::string& error) {
  release();
  // Beside the file that links lead to, so that every name of the project finds this one.
  const std::string path = win32::FileLock::lockFilePath(projectPath);
  const auto refuse = [&](const std::string& why) {
    release();
    error = "Cannot lock the project " + projectPath + ": " + why;
    return false;
  };
  const auto notALockFile = [&](int err) {
    return refuse(path + " is no lock file: " + win32::fileFailureText(path, err));
  };
  // The lock file is made anew, and the session's process number written into it: never into a
  // file that was there before under its name (which may be another name of any file), nor into a
  // device or a FIFO, which is not opened either.
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (const int err = win32::notAFile(path, false)) return notALockFile(err);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno == EEXIST) {
      std::string holder;
      int err = 0;
      switch (lookAtLockFile(path, holder, err)) {
        case Found::Held:
          release();
          error = inUseMessage(projectPath, holder);
          return false;
        case Found::Removed:
        case Found::Gone:
          continue;
        case Found::Other:
          // Left as it is: the lock on the project file itself keeps the other sessions out.
          return lockProjectFile(projectPath, error);
        case Found::Link:
          return notALockFile(ELOOP);
        case Found::Failure:
          return refuse(std::strerror(err));
      }
    }
    if (fd < 0) {
      const int err = errno;
      // A folder that cannot be written to (a read-only checkout or medium, another user's
      // folder) holds no lock file: the lock on the project file itself keeps the other
      // sessions out, as it does for every name of the file.
      if (err == EACCES || err == EROFS || err == EPERM) return lockProjectFile(projectPath, error);
      return refuse("cannot make " + path + ": " + std::strerror(err));
    }
    // Another session that took the new file for one a killed session left, before this one
    // locked it, has removed it: then make it again.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && win32::namesFile(path, fd)) {
      // The holder's process, for the other sessions' message; the lock holds without it.
      const std::string pid = std::to_string(getpid()) + "\n";
      const ssize_t written = pwrite(fd, pid.data(), pid.size(), 0);
      (void)written;
      fd_ = fd;
      path_ = path;
      return lockProjectFile(projectPath, error);
    }
    close(fd);
  }
  return refuse(path + " keeps changing");
}

bool ProjectLock::lockProjectFile(const std::string& projectPath, std::string& error) {
  // The project file itself, reached by any name: a hard link opens the same file. (One that
  // cannot be opened is not read either, which its load reports; nor is a device or a FIFO, which
  // is not opened.)
  int project = -1;
  win32::openRegularFile(projectPath, UINT64_MAX, project);
  if (project >= 0 && flock(project, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(project);
    release();
    error = err == EWOULDBLOCK ? inUseMessage(projectPath, std::string())
                               : "Cannot lock the project " + projectPath + ": " + std::strerror(err);
    return false;
  }
  projectFd_ = project;
  return true;
}

void ProjectLock::follow(const std::string& projectPath) {
  if (fd_ < 0 && projectFd_ < 0) return;  // not held
  int project = -1;
  if (win32::openRegularFile(projectPath, UINT64_MAX, project) != 0) return;
  struct stat opened {};
  struct stat held {};
  if (projectFd_ >= 0 && fstat(project, &opened) == 0 && fstat(projectFd_, &held) == 0 &&
      opened.st_dev == held.st_dev && opened.st_ino == held.st_ino) {
    close(project);  // the same file still: its lock holds
    return;
  }
  if (flock(project, LOCK_EX | LOCK_NB) != 0) {
    close(project);
    return;
  }
  if (projectFd_ >= 0) close(projectFd_);
  projectFd_ = project;
}

void ProjectLock::release() {
  if (fd_ >= 0) {
    // Removed while still held, so that no other session locks the file on its way out; only the
    // file this session made.
    if (win32::namesFile(path_, fd_)) unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
    path_.clear();
  }
  if (projectFd_ >= 0) {
    close(projectFd_);
    projectFd_ = -1;
  }
}

}  // namespace devstudio
