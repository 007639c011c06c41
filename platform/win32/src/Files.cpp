// Folder scans and listings, and what a path names.
#include "Internal.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace {

// A file is reported read-only only when no one (owner, group or others) has a write bit; one
// write bit anywhere makes it writable.
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Only the directory and read-only flags come from the mode. FILE_ATTRIBUTE_NORMAL is returned
// only when neither applies. A 0444 file gives READONLY, a 0755 folder gives DIRECTORY, and a 0644
// file gives NORMAL.
DWORD attributesOf(const struct stat& st) {
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & kWriteBits) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// Matches `name` against a pattern of '*' and '?' without regard to (ASCII) case.
bool wildcardMatch(const char* pattern, const char* name) {
  // Backtracking matcher. starPattern is the pattern position just after the last '*', and
  // starName is where that star's share of the name ends. With "O?ly.*" against "Only.class", the
  // star is met at 'c' and then absorbs one character per retry until the name runs out.
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' ||
               (*pattern != '\0' && win32::detail::foldChar(*pattern) == win32::detail::foldChar(*name))) {
      ++pattern;
      ++name;
    } else if (starPattern != nullptr) {
      // A mismatch after a star lets the star take one more character of the name, and matching
      // starts again from just after the star.
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // The name is used up; a match needs the pattern used up too, apart from any trailing stars
  // skipped above.
  return *pattern == '\0';
}

// Sorted as a Windows folder lists: case ignored first, then bytes, for a stable order.
bool nameLess(const std::string& a, const std::string& b) {
  // Ties after folding are broken by raw bytes, so "A.JAR" sorts before "a.jar" and the order
  // never depends on readdir.
  const std::string fa = win32::detail::fold(a);
  const std::string fb = win32::detail::fold(b);
  return fa != fb ? fa < fb : a < b;
}

struct FoundEntry {
  std::string name;
  DWORD attributes;
  uint64_t size;
};

// The whole result list is built before the first entry is returned. next is the index of the
// entry that FindNextFile hands out next.
struct FindState {
  std::vector<FoundEntry> entries;
  size_t next = 0;
};

std::mutex gFindMutex;
// Holds every handle that FindFirstFile has given out and that is not yet closed. FindNextFile and
// FindClose check membership here, under gFindMutex, before they touch the state.
std::unordered_set<FindState*> gFindHandles;

// Scans `folder` for entries matching `pattern`; dangling links are left out.
// Returns false (last error set) when the folder cannot be read.
bool scan(const std::string& folder, const std::string& pattern, std::vector<FoundEntry>& out) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    // A missing folder gives ERROR_PATH_NOT_FOUND. This keeps it apart from ERROR_FILE_NOT_FOUND,
    // which callers get when the folder exists but nothing matches.
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : win32::errorFromErrno(errno));
    return false;
  }
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    // Dot entries are dropped, so "*" lists real entries only.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!wildcardMatch(pattern.c_str(), name)) continue;
    struct stat st;
    const std::string path = folder + "/" + name;
    // stat follows links, so a link reports its target's size and attributes.
    if (stat(path.c_str(), &st) != 0) continue;  // dangling link or vanished meanwhile
    out.push_back({name, attributesOf(st), static_cast<uint64_t>(st.st_size)});
  }
  closedir(dir);
  // readdir order is unspecified, so entries are sorted once here and every later read is in
  // nameLess order.
  std::sort(out.begin(), out.end(), [](const FoundEntry& a, const FoundEntry& b) { return nameLess(a.name, b.name); });
  return true;
}

void fill(const FoundEntry& entry, WIN32_FIND_DATA* data) {
  data->dwFileAttributes = entry.attributes;
  data->nFileSize = entry.size;
  // The name is cut to MAX_PATH - 1 bytes so the terminator always fits.
  const size_t n = std::min(entry.name.size(), static_cast<size_t>(MAX_PATH - 1));
  std::memcpy(data->cFileName, entry.name.data(), n);
  data->cFileName[n] = '\0';
}

}  // namespace

HANDLE FindFirstFile(LPCSTR pattern, WIN32_FIND_DATA* data) {
  if (pattern == nullptr || *pattern == '\0' || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string full(pattern);
  const size_t slash = full.rfind('/');
  std::string folder = slash == std::string::npos ? "." : full.substr(0, slash);
  if (folder.empty()) folder = "/";
  const std::string filePattern = slash == std::string::npos ? full : full.substr(slash + 1);
  // A pattern ending in '/' has no name part and finds nothing.
  if (filePattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }

  auto state = std::make_unique<FindState>();
  // Without '*' or '?', the name is checked with stat and no listing is read. So "only.class" does
  // not find "Only.class", and ENOTDIR (a file used as a folder) counts as not found.
  if (filePattern.find_first_of("*?") == std::string::npos) {
    // An exact name: this file system tells case apart, so the name is taken as given.
    struct stat st;
    if (stat(full.c_str(), &st) != 0) {
      SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : win32::errorFromErrno(errno));
      return INVALID_HANDLE_VALUE;
    }
    state->entries.push_back({filePattern, attributesOf(st), static_cast<uint64_t>(st.st_size)});
  } else if (!scan(folder, filePattern, state->entries)) {
    return INVALID_HANDLE_VALUE;
  }
  // The folder was readable but nothing in it matched.
  if (state->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  fill(state->entries[0], data);
  state->next = 1;
  // The handle is the FindState pointer itself. Ownership moves to gFindHandles until FindClose
  // deletes it.
  FindState* handle = state.release();
  std::lock_guard<std::mutex> lock(gFindMutex);
  gFindHandles.insert(handle);
  return handle;
}

BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* data) {
  // The lock is held for the whole call, so FindClose cannot delete the state while it is being
  // read.
  std::lock_guard<std::mutex> lock(gFindMutex);
  auto* state = static_cast<FindState*>(find);
  if (gFindHandles.count(state) == 0 || data == nullptr) {
    // A null data pointer is reported first, even when the handle is also unknown.
    SetLastError(data == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // After the last entry, every further call fails with ERROR_NO_MORE_FILES. The handle still
  // needs FindClose.
  if (state->next >= state->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  fill(state->entries[state->next++], data);
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  std::lock_guard<std::mutex> lock(gFindMutex);
  auto* state = static_cast<FindState*>(find);
  // erase finds nothing for an unknown or already-closed handle, so a second close is refused
  // instead of deleting twice.
  if (gFindHandles.erase(state) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete state;
  return TRUE;
}

namespace win32 {

bool fileExists(const std::string& path) {
  struct stat st;
  // stat follows links, so a dangling link counts as missing. An empty path is false without any
  // call.
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "C:", "C:/x" and "c:\\x" qualify. "C:x" and "ab:" do not.
bool hasDriveLetter(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path.size() == 2 || path[2] == '/' || path[2] == '\\');
}

std::string fullPathName(const std::string& path, const std::string& folder) {
  // A name with a drive letter, from a file written on Windows, is a full name there and names no
  // file here: it stays one, with '/', not a folder "C:" of `folder`.
  if (hasDriveLetter(path)) {
    std::string name = path;
    std::replace(name.begin(), name.end(), '\\', '/');
    // For example, "C:\\a\\..\\b\\" becomes "C:/a/../b/", then "C:/b/", and the trim below gives
    // "C:/b". The trim stops at three characters so "C:/" keeps its slash.
    std::string normal = std::filesystem::path(name).lexically_normal().string();
    while (normal.size() > 3 && normal.back() == '/') normal.pop_back();
    return normal;
  }
  std::filesystem::path full(path);
  if (full.is_relative()) {
    std::error_code error;
    // A relative path is joined to folder, or to the current folder when folder is empty. A
    // failure of current_path is not reported.
    full = (folder.empty() ? std::filesystem::current_path(error) : std::filesystem::path(folder)) / full;
  }
  // For example, "/tmp/x/../" normalizes to "/tmp/", and the trim gives "/tmp". The root "/" is
  // kept.
  std::string normal = full.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::vector<std::string> listFolder(const std::string& folder, const std::string& suffix) {
  std::vector<FoundEntry> entries;
  std::vector<std::string> names;
  // A folder that cannot be read gives an empty list, the same as an empty folder.
  if (!scan(folder.empty() ? std::string(".") : folder, "*", entries)) return names;
  const std::string foldedSuffix = detail::fold(suffix);
  for (const FoundEntry& e : entries) {
    // Names shorter than the suffix are skipped before substr, so the offset never goes negative.
    // With suffix ".JAR", the entry "jar" is left out this way.
    if (e.name.size() < suffix.size()) continue;
    if (detail::fold(e.name.substr(e.name.size() - suffix.size())) != foldedSuffix) continue;
    names.push_back(e.name);
  }
  return names;
}

}  // namespace win32
