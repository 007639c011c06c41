#include "ClassRepository.h"
#include "ArchiveFile.h"

#include "ClassBytesInput.h"
#include "ClassFileParser.hpp"
#include "ClassFileParsing.h"
#include "ClassFileTokenTypes.hpp"
#include "ClassParseHost.h"
#include "GeneratedClassSets.h"
#include "JavaImage.h"
#include "JavaTypes.h"
#include "JavaLayout.h"
#include "StringHelpers.h"
#include "ValueAST.h"
#include "Win32.h"

#include <antlr/ANTLRException.hpp>

#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <mutex>
#include <new>
#include <sstream>
#include <unordered_map>

std::map<std::string, antlr::RefAST> ClassRepository::classCache;
std::set<std::string> ClassRepository::modules;

namespace {

std::atomic<uint64_t> g_cacheGeneration{0};

// Lets the parser add class-path roots and load super types through the repository.
class RepositoryParseHost : public ClassParseHost {
 public:
  void addModule(const std::string& path) override { ClassRepository::addModule(path); }
  void loadSuperType(const std::string& className) override {
    ClassRepository loader;
    loader.loadClass(className, std::string());
  }
};

RepositoryParseHost g_parseHost;

// Why the classes whose bytes were found could not be read, by cache key; guarded by its mutex.
std::mutex& unreadableMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, std::string>& unreadableClasses() {
  static std::map<std::string, std::string> reasons;
  return reasons;
}

void recordUnreadable(const std::string& key, const std::string& reason) {
  std::lock_guard<std::mutex> lock(unreadableMutex());
  if (reason.empty())
    unreadableClasses().erase(key);
  else
    unreadableClasses()[key] = reason;
}

// What a parse error says about the class file, in words: the parser's own text is the
// predicate or token that failed, which tells the user nothing.
std::string describeParseError(const antlr::ANTLRException& error, std::size_t position, std::size_t size) {
  const std::string text = error.toString();
  if (text == "Wrong Path!") return text;
  if (size == 0) return "the class file is empty or cannot be read";
  if (dynamic_cast<const NotAClassFileException*>(&error))
    return "it is not a class file: it does not start with 0xCAFEBABE";
  if (position >= size)
    return "the class file ends early: a count or length in it goes past its " + std::to_string(size) + " bytes";
  std::string detail = text;
  detail.erase(0, detail.find_first_not_of(' '));
  return "the class file is damaged near byte " + std::to_string(position) + " of " + std::to_string(size) + " (" +
         detail + ")";
}

// The cache keys of the loads under way on this thread. A super-type chain that leads back to a
// class whose load is under way ends there, also when the class file calls itself by another name
// than the one it was looked up by (the parser can only tell the names that the files give).
std::set<std::string>& loadsUnderWay() {
  static thread_local std::set<std::string> keys;
  return keys;
}

class LoadUnderWay {
 public:
  explicit LoadUnderWay(const std::string& key) : m_key(key), m_bEntered(loadsUnderWay().insert(key).second) {}
  ~LoadUnderWay() {
    if (m_bEntered) loadsUnderWay().erase(m_key);
  }
  LoadUnderWay(const LoadUnderWay&) = delete;
  LoadUnderWay& operator=(const LoadUnderWay&) = delete;
  bool entered() const { return m_bEntered; }

 private:
  const std::string m_key;
  const bool m_bEntered;
};

// Whether the text ends in the suffix (given in lower case), in any case.
bool endsWithIgnoringCase(const std::string& text, const char* suffix) {
  const std::size_t n = std::char_traits<char>::length(suffix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = text[text.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// Whether the text is the word (in lower case) in any case.
bool equalsIgnoringCase(const std::string& text, const char* word) {
  return text.size() == std::char_traits<char>::length(word) && endsWithIgnoringCase(text, word);
}

// The feature version of the JVM whose modules were set (17 for a JDK 17, 8 for a JDK 8), 0 when
// none was: which entries of a multi-release jar that JVM loads.
std::atomic<int> g_runtimeVersion{0};

// A JDK's release file holds a few dozen lines.
constexpr uint64_t kMaxReleaseFileSize = 1 << 20;

// The feature version of the Java home: its release file's JAVA_VERSION ("17.0.8" is 17, "1.8.0_362"
// is 8); without one, 9 for a home with the class library of JDK 9 or later and 8 for any other.
int javaFeatureVersion(const std::string& home) {
  std::string text;
  win32::readWholeFile(home + "/release", kMaxReleaseFileSize, text);
  std::istringstream release(text);
  for (std::string line; std::getline(release, line);) {
    if (line.compare(0, 13, "JAVA_VERSION=") != 0) continue;
    std::size_t at = line.find_first_of("0123456789", 13);
    if (at == std::string::npos) break;
    if (line.compare(at, 2, "1.") == 0) at += 2;
    int version = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9' && version < 10000; ++at)
      version = version * 10 + (line[at] - '0');
    if (version > 0) return version;
    break;
  }
  return jdkClassLibrary(home, false).empty() ? 8 : 9;
}

// --- Open archives ----------------------------------------------------------------------------
// Opening an archive with minizip searches its end backwards for the directory's end record (an
// open, dozens of seeks and reads), and looking an entry up with unzLocateFile reads the central
// directory from its start: either costs more than the parse of a class. Each archive is therefore
// opened once, its directory read into a map from entry name to position, and both are used again
// as long as the archive's size and modification time stay the same. Resetting the module set
// closes them. A file replaced at the same path is opened anew. Loaders on any thread may read archives: one mutex
// guards them all.
struct OpenArchive {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec mtime = {0, 0};
  unzFile zip = nullptr;
  std::unordered_map<std::string, unz64_file_pos> entries;

  OpenArchive() = default;
  OpenArchive(const OpenArchive&) = delete;
  OpenArchive& operator=(const OpenArchive&) = delete;
  ~OpenArchive() {
    if (zip) unzClose(zip);
  }
};

std::mutex& archivesMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, std::unique_ptr<OpenArchive>>& openArchives() {
  static std::map<std::string, std::unique_ptr<OpenArchive>> archives;
  return archives;
}

void takeVersionedEntries(OpenArchive& archive, bool jmod);

// The archive at the path, opened and with its directory read, or null when it cannot be opened
// (`refused` then holds the errno value of openArchiveFile's refusal, or 0). Called with the
// archives' mutex held.
OpenArchive* openArchive(const std::string& path, int& refused) {
  refused = 0;
  struct stat st;
  auto& archives = openArchives();
  if (stat(path.c_str(), &st) != 0) {
    archives.erase(path);
    return nullptr;
  }
  auto it = archives.find(path);
  if (it != archives.end() && it->second->device == st.st_dev && it->second->inode == st.st_ino &&
      it->second->size == st.st_size && it->second->mtime.tv_sec == st.st_mtim.tv_sec &&
      it->second->mtime.tv_nsec == st.st_mtim.tv_nsec)
    return it->second.get();
  if (it != archives.end()) archives.erase(it);

  std::unique_ptr<OpenArchive> archive(new OpenArchive);
  archive->device = st.st_dev;
  archive->inode = st.st_ino;
  archive->size = st.st_size;
  archive->mtime = st.st_mtim;
  archive->zip = openArchiveFile(path, refused);
  if (!archive->zip) return nullptr;
  std::vector<char> name(0x10000 + 1);
  for (int rc = unzGoToFirstFile(archive->zip); rc == UNZ_OK; rc = unzGoToNextFile(archive->zip)) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(archive->zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr,
                                0) != UNZ_OK)
      break;
    unz64_file_pos pos;
    if (unzGetFilePos64(archive->zip, &pos) != UNZ_OK) break;
    const std::size_t length = std::min<std::size_t>(info.size_filename, name.size() - 1);
    // A name that stands twice means its last entry, the one the JVM loads.
    archive->entries[std::string(name.data(), length)] = pos;
  }
  takeVersionedEntries(*archive, isJmodModule(path));
  OpenArchive* opened = archive.get();
  archives[path] = std::move(archive);
  return opened;
}

// minizip opens an archive by its name: it is handed the descriptor of the file checked instead.
voidpf ZCALLBACK openDescriptor(voidpf, const void* descriptor, int) {
  const int fd = dup(*static_cast<const int*>(descriptor));
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

void closeArchives() {
  std::lock_guard<std::mutex> lock(archivesMutex());
  openArchives().clear();
}

// An archive written with Zip64 records (zip -fz) keeps 0xFFFFFFFF in the 32-bit size fields of
// the central directory and the real sizes in the entry's Zip64 extended information (header id
// 1), which holds, in this order, each of the uncompressed and compressed sizes whose 32-bit field
// is 0xFFFFFFFF. Takes those sizes into the entry's facts; false when a field says 0xFFFFFFFF and
// the extended information does not give its size.
bool takeZip64Sizes(const unsigned char* extra, std::size_t length, unz_file_info64& info) {
  const ZPOS64_T kEscape = 0xFFFFFFFFu;
  const bool wantUncompressed = info.uncompressed_size == kEscape;
  const bool wantCompressed = info.compressed_size == kEscape;
  if (!wantUncompressed && !wantCompressed) return true;
  auto u16 = [&](std::size_t at) { return static_cast<unsigned>(extra[at] | (extra[at + 1] << 8)); };
  auto u64 = [&](std::size_t at) {
    ZPOS64_T value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | extra[at + static_cast<std::size_t>(i)];
    return value;
  };
  for (std::size_t at = 0; at + 4 <= length;) {
    const unsigned id = u16(at);
    const std::size_t size = u16(at + 2);
    const std::size_t data = at + 4;
    if (data + size > length) return false;
    if (id == 0x0001) {
      std::size_t field = data;
      if (wantUncompressed) {
        if (field + 8 > data + size) return false;
        info.uncompressed_size = u64(field);
        field += 8;
      }
      if (wantCompressed) {
        if (field + 8 > data + size) return false;
        info.compressed_size = u64(field);
      }
      return true;
    }
    at = data + size;
  }
  return false;
}

// The bytes of the current entry, all of them or none: null, or why the entry cannot be read
// ("is encrypted", ...), to follow its name in a message.
const char* readCurrentEntry(unzFile zip, std::vector<unsigned char>& bytes) {
  const char* const damaged = "is damaged";
  unz_file_info64 info;
  unsigned char extra[0xFFFF];
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, extra, sizeof extra, nullptr, 0) != UNZ_OK) return damaged;
  // Bit 0 of the general purpose flags: written with a password, which no JVM reads either.
  if ((info.flag & 1u) != 0) return "is encrypted (the archive was written with a password)";
  if (!takeZip64Sizes(extra, std::min<std::size_t>(info.size_file_extra, sizeof extra), info)) return damaged;
  if (info.uncompressed_size > ClassRepository::kMaxClassBytes) return "is larger than any class file (over 64 MiB)";
  const std::size_t size = static_cast<std::size_t>(info.uncompressed_size);
  try {
    bytes.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return "is too large to be held in memory";
  }
  if (unzOpenCurrentFile(zip) != UNZ_OK) return damaged;
  std::size_t got = 0;
  while (got < size) {
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size - got, 1u << 24));
    const int read = unzReadCurrentFile(zip, bytes.data() + got, chunk);
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  // Closing checks the entry's CRC once every byte that the 32-bit size field declares has been
  // read, which for a Zip64 entry never happens: the checksum is compared here as well.
  const int closed = unzCloseCurrentFile(zip);
  const bool whole = got == size && closed == UNZ_OK &&
                     crc32(0L, bytes.data(), static_cast<uInt>(size)) == static_cast<uLong>(info.crc);
  return whole ? nullptr : damaged;
}

// Where a multi-release jar keeps the variants of its entries for later JVMs: versions/N/<entry>.
const char kVersionsFolder[] = "META-INF/versions/";

// Whether the main section of a manifest says "Multi-Release: true" (names and values without
// regard to case, as the JDK reads them).
bool saysMultiRelease(const std::string& manifest) {
  std::size_t begin = 0;
  while (begin < manifest.size()) {
    std::size_t end = manifest.find('\n', begin);
    if (end == std::string::npos) end = manifest.size();
    std::string line = manifest.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;  // the main section ends at the first empty line
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && equalsIgnoringCase(line.substr(0, colon), "multi-release")) {
      const std::size_t value = line.find_first_not_of(' ', colon + 1);
      return value != std::string::npos && equalsIgnoringCase(line.substr(value), "true");
    }
    begin = end + 1;
  }
  return false;
}

// The versioned entries of an archive are no entries of their own: a JVM never loads a class by
// such a name. In a multi-release jar a JVM of version V loads an entry from versions/N/ with the
// highest N from 9 to V, where there is one, instead of the base entry; a JDK 8 JVM, or a jar
// whose manifest does not say Multi-Release, reads the base entries only.
void takeVersionedEntries(OpenArchive& archive, bool jmod) {
  const std::size_t folder = sizeof kVersionsFolder - 1;
  auto versioned = [&](const std::string& name) { return name.compare(0, folder, kVersionsFolder) == 0; };
  if (std::none_of(archive.entries.begin(), archive.entries.end(), [&](const auto& e) { return versioned(e.first); }))
    return;
  const int runtime = g_runtimeVersion.load();
  bool multiRelease = false;
  auto manifest = archive.entries.find("META-INF/MANIFEST.MF");
  if (!jmod && runtime >= 9 && manifest != archive.entries.end()) {
    unz64_file_pos pos = manifest->second;
    std::vector<unsigned char> bytes;
    multiRelease = unzGoToFilePos64(archive.zip, &pos) == UNZ_OK && readCurrentEntry(archive.zip, bytes) == nullptr &&
                   saysMultiRelease(std::string(bytes.begin(), bytes.end()));
  }
  // Entry name to the version and position of its variant for this JVM.
  std::map<std::string, std::pair<int, unz64_file_pos>> variants;
  for (auto it = archive.entries.begin(); it != archive.entries.end();) {
    const std::string& name = it->first;
    if (!versioned(name)) {
      ++it;
      continue;
    }
    // versions/<N>/<entry>, N in decimal digits.
    const std::size_t slash = name.find('/', folder);
    bool numbered = slash != std::string::npos && slash > folder && slash + 1 < name.size();
    int version = 0;
    for (std::size_t i = folder; numbered && i < slash; ++i) {
      numbered = name[i] >= '0' && name[i] <= '9';
      if (version < 100000) version = version * 10 + (name[i] - '0');
    }
    if (multiRelease && numbered && version >= 9 && version <= runtime) {
      auto& variant = variants[name.substr(slash + 1)];
      if (version > variant.first) variant = {version, it->second};
    }
    it = archive.entries.erase(it);
  }
  for (const auto& variant : variants) archive.entries[variant.first] = variant.second.second;
}

// The contents of a regular file of at most kMaxClassBytes, or false.
bool readClassFile(const std::string& path, std::vector<unsigned char>& bytes) {
  int fd = -1;
  if (win32::openRegularFile(path, ClassRepository::kMaxClassBytes, fd) != 0) return false;
  struct stat st;
  bool read = fstat(fd, &st) == 0;
  try {
    if (read) bytes.assign(static_cast<std::size_t>(st.st_size), 0);
  } catch (const std::bad_alloc&) {
    read = false;
  }
  for (std::size_t got = 0; read && got < bytes.size();) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) read = false;
    if (read) got += static_cast<std::size_t>(n);
  }
  close(fd);
  return read;
}

// The suffixes of the archives that a runtime's library folders hold, in the order a folder is
// searched for them.
const char* const kLibraryArchiveSuffixes[] = {".zip", ".jar"};

uint16_t shortValue(const antlr::RefAST& node) {
  const ShortAST* value = nodeAs<ShortAST>(node);
  return value ? value->getValue() : 0;
}

}  // namespace

unzFile openArchiveFile(const std::string& path, int& refused) {
  int fd = -1;
  refused = win32::openRegularFile(path, UINT64_MAX, fd);
  if (refused != 0) return nullptr;
  zlib_filefunc64_def functions;
  fill_fopen64_filefunc(&functions);
  functions.zopen64_file = openDescriptor;
  unzFile zip = unzOpen2_64(&fd, &functions);
  close(fd);
  return zip;
}

bool isArchiveModule(const std::string& path) {
  return std::any_of(std::begin(kLibraryArchiveSuffixes), std::end(kLibraryArchiveSuffixes),
                     [&](const char* suffix) { return endsWithIgnoringCase(path, suffix); }) ||
         isJmodModule(path);
}

std::vector<std::string> libraryArchivesOf(const std::string& folder) {
  std::vector<std::string> archives;
  for (const char* suffix : kLibraryArchiveSuffixes) {
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile((folder + "/*" + suffix).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) archives.push_back(folder + "/" + data.cFileName);
    } while (FindNextFile(find, &data));
    FindClose(find);
  }
  return archives;
}

bool isJmodModule(const std::string& path) { return endsWithIgnoringCase(path, ".jmod"); }

ClassRepository::ClassRepository() { setClassParseHost(&g_parseHost); }

ClassRepository::~ClassRepository() = default;

antlr::RefAST ClassRepository::loadClass(std::string className, std::string moduleHint) {
  setClassParseHost(&g_parseHost);
  m_strLoadProblem.clear();
  const std::string key = replaceChar(className, '.', '/');
  if (key.empty()) return antlr::nullAST;

  auto cached = classCache.find(key);
  if (cached != classCache.end()) {
    antlr::RefAST tree = cached->second;
    if (tree) {
      takeFactsFromTree(tree);
      m_strClassName = key;
      // As a parse does: a generation run that starts with empty sets finds every class it
      // loads there, whether or not an earlier run parsed it.
      referencedClasses.insert(replaceChar(key, '/', '.'));
    }
    return tree;
  }

  LoadUnderWay underWay(key);
  if (!underWay.entered()) return antlr::nullAST;
  antlr::RefAST tree;
  if (openClassStream(key, moduleHint)) tree = parse(std::string());
  if (tree) classCache[key] = tree;
  recordUnreadable(key, m_strLoadProblem);
  return tree;
}

antlr::RefAST ClassRepository::loadClassFile(std::string path) {
  setClassParseHost(&g_parseHost);
  m_strLoadProblem.clear();
  std::vector<unsigned char> bytes;
  // A file that cannot be read is parsed as empty input, which the parser rejects.
  if (!readClassFile(path, bytes)) bytes.clear();
  useClassBytes(std::move(bytes));

  antlr::RefAST tree = parse(path);
  if (tree) {
    classCache[m_strClassName] = tree;
    ++g_cacheGeneration;
  }
  return tree;
}

void ClassRepository::resetModules(std::string jreHome) {
  classCache.clear();
  ++g_cacheGeneration;
  {
    std::lock_guard<std::mutex> lock(unreadableMutex());
    unreadableClasses().clear();
  }
  modules.clear();
  clearGeneratedClassSets();
  closeArchives();
  JavaImage::clearCache();
  g_runtimeVersion = jreHome.empty() ? 0 : javaFeatureVersion(jreHome);
  if (jreHome.empty()) return;

  const std::string lib = jreHome + "/lib";
  const std::string ext = lib + "/ext";
  const std::string javaws = lib + "/javaws";
  for (const std::string& folder : {lib, ext, javaws}) {
    addModule(folder);
    for (const std::string& archive : libraryArchivesOf(folder)) addModule(archive);
  }
  // A JDK 9 or later keeps its class library in jmods/*.jmod or in its image lib/modules.
  for (const std::string& library : jdkClassLibrary(jreHome, false)) addModule(library);
  addModule(".");

  // "dir/*" stands for the jars of the folder, as the java launcher reads it.
  if (const char* classPath = std::getenv("CLASSPATH")) {
    for (const std::string& entry : javalayout::classPathEntries(classPath, false)) addModule(entry);
  }
}

void ClassRepository::addModule(std::string path) {
  if (!path.empty()) modules.insert(path);
}

void ClassRepository::removeFromCache(std::string dottedClassName) {
  const std::string key = replaceChar(dottedClassName, '.', '/');
  classCache.erase(key);
  recordUnreadable(key, std::string());
  ++g_cacheGeneration;
}

std::string ClassRepository::unreadableReason(const std::string& className) {
  std::lock_guard<std::mutex> lock(unreadableMutex());
  const auto found = unreadableClasses().find(replaceChar(className, '.', '/'));
  return found == unreadableClasses().end() ? std::string() : found->second;
}

uint64_t ClassRepository::cacheGeneration() { return g_cacheGeneration.load(); }

int ClassRepository::runtimeVersion() { return g_runtimeVersion.load(); }

bool ClassRepository::openClassStream(const std::string& name, const std::string& moduleHint) {
  m_pInput.reset();
  if (!moduleHint.empty()) {
    addModule(moduleHint);
    if (openModule(moduleHint, name)) return true;
  }
  for (const std::string& module : modules) {
    if (module.empty() || module == moduleHint) continue;
    if (openModule(module, name)) return true;
  }
  return false;
}

bool ClassRepository::openModule(const std::string& module, const std::string& name) {
  if (isArchiveModule(module)) return openArchiveEntry(module, name + ".class");
  std::string image;
  std::string imageModule;
  if (splitImageModule(module, image, imageModule)) return openImageEntry(module, image, imageModule, name);
  if (!openClassFile(module + "/" + name + ".class")) return false;
  m_strModulePath = module;
  return true;
}

bool ClassRepository::openArchiveEntry(const std::string& archivePath, const std::string& entryName) {
  if (archivePath.empty()) return false;
  if (!endsWithIgnoringCase(archivePath, ".class") && !isArchiveModule(archivePath)) return false;
  modules.insert(archivePath);
  m_strModulePath = archivePath;

  std::string entry = replaceChar(entryName, '.', '/');
  if (entry.size() >= 6) entry.replace(entry.size() - 6, 6, ".class");
  if (isJmodModule(archivePath)) entry = "classes/" + entry;

  std::vector<unsigned char> bytes;
  {
    std::lock_guard<std::mutex> lock(archivesMutex());
    int refused = 0;
    OpenArchive* archive = openArchive(archivePath, refused);
    if (!archive) {
      // A FIFO or a device listed as a module is not opened; a class found in no other module says why.
      if (refused == EINVAL)
        m_strLoadProblem =
            "the module " + archivePath + " cannot be read: " + win32::fileFailureText(archivePath, refused);
      return false;
    }
    auto found = archive->entries.find(entry);
    if (found == archive->entries.end()) return false;
    unz64_file_pos pos = found->second;
    const char* problem =
        unzGoToFilePos64(archive->zip, &pos) == UNZ_OK ? readCurrentEntry(archive->zip, bytes) : "is damaged";
    if (problem != nullptr) {
      m_strLoadProblem = "its entry " + entry + " in " + archivePath + " " + problem;
      return false;
    }
  }
  useClassBytes(std::move(bytes));
  return true;
}

bool ClassRepository::openImageEntry(const std::string& module, const std::string& image,
                                     const std::string& imageModule, const std::string& name) {
  m_strModulePath = module;
  std::string error;
  bool firstFailure = false;
  const std::shared_ptr<const JavaImage> opened = JavaImage::cached(image, &error, &firstFailure);
  if (!opened) {
    // Told once for the file as it is; its classes are then simply not found in it.
    if (firstFailure) std::cerr << error << std::endl;
    m_strLoadProblem = error;
    return false;
  }
  std::vector<unsigned char> bytes;
  try {
    if (!opened->readClass(name, imageModule, kMaxClassBytes, bytes)) return false;
  } catch (const JavaImageError& e) {
    std::cerr << e.what() << std::endl;
    m_strLoadProblem = e.what();
    return false;
  }
  useClassBytes(std::move(bytes));
  return true;
}

bool ClassRepository::openClassFile(const std::string& path) {
  if (path.empty()) return false;
  std::vector<unsigned char> bytes;
  if (!readClassFile(path, bytes)) return false;
  useClassBytes(std::move(bytes));
  return true;
}

void ClassRepository::useClassBytes(std::vector<unsigned char> bytes) {
  m_pInput.reset();
  m_oClassBytes = std::move(bytes);
  m_pInput.reset(new ClassBytesInput(m_oClassBytes.data(), m_oClassBytes.size()));
}

antlr::RefAST ClassRepository::parse(const std::string& path) {
  antlr::RefAST tree;
  if (!m_pInput) return tree;
  {
    ClassFileParsing parsing(*m_pInput);
    ClassFileParser& parser = parsing.parser;
    try {
      parser.classFile(path);
      antlr::RefAST root = parser.getAST();
      if (root) {
        std::copy(parser.getVersion(), parser.getVersion() + 4, m_aVersion);
        m_strClassName = parser.getClassName();
        m_bIsInterface = parser.isInterface();
        m_bHasNativeMethods = parser.hasNativeMethods();
        if (!path.empty()) {
          m_strModulePath = parser.getClassPathRoot();
          addModule(m_strModulePath);
        }
        referencedClasses.insert(replaceChar(m_strClassName, '/', '.'));
        tree = root;
      }
      m_strLoadProblem.clear();
    } catch (const antlr::ANTLRException& ex) {
      m_strLoadProblem = describeParseError(ex, m_pInput->position(), m_pInput->size());
    } catch (const std::exception& ex) {
      m_strLoadProblem = ex.what();
    }
  }
  m_pInput.reset();
  return tree;
}

void ClassRepository::takeFactsFromTree(const antlr::RefAST& tree) {
  bool isInterface = false;
  bool hasNatives = false;
  for (antlr::RefAST node = tree; node; node = node->getNextSibling()) {
    switch (node->getType()) {
      case ClassFileTokenTypes::VERSION:
        for (antlr::RefAST part = node->getFirstChild(); part; part = part->getNextSibling()) {
          const uint16_t value = shortValue(part);
          const int at = part->getType() == ClassFileTokenTypes::MINOR   ? 0
                         : part->getType() == ClassFileTokenTypes::MAJOR ? 2
                                                                         : -1;
          if (at >= 0) {
            m_aVersion[at] = static_cast<unsigned char>(value >> 8);
            m_aVersion[at + 1] = static_cast<unsigned char>(value & 0xFF);
          }
        }
        break;
      case ClassFileTokenTypes::THIS_INTERFACE:
        isInterface = true;
        break;
      case ClassFileTokenTypes::METHODS:
        for (antlr::RefAST method = node->getFirstChild(); method; method = method->getNextSibling()) {
          antlr::RefAST flags = method->getFirstChild();
          if (flags && flags->getType() == ClassFileTokenTypes::ACCESS_FLAGS && (shortValue(flags) & kAccNative))
            hasNatives = true;
        }
        break;
      default:
        break;
    }
  }
  m_bIsInterface = isInterface;
  m_bHasNativeMethods = hasNatives;
}
