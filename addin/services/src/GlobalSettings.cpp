/*
 * Keeps the add-in's global settings in an XML file in the install folder: a current JVM with its
 * library list, a set of extra JVMs and a set of added paths. read fills the caller's values from
 * the file, and write rebuilds the whole document from the given values and saves it. saveChanges
 * joins them under a file lock: it rereads the file and applies only what differs from the
 * caller's last saved snapshot, so entries changed elsewhere since then are kept unless this
 * session changed them too. The rest serves the current JVM: scanning its library archives,
 * resetting the class repository's modules, and checking or setting JAVA_HOME for the process and
 * the user's registry environment.
 */
#include "GlobalSettings.h"

#include "ClassRepository.h"
#include "JavaImage.h"
#include "Registry.h"
#include "Win32.h"

namespace globalsettings {

// Joined to the install folder by settingsPath.
const char* const kFileName = "kavringlobals.xml";

namespace {

// Element names of the file; kName, kJrePath and kJdkPath are the attributes of each JVM element,
// written by writeJvm and read back by readJvm.
const char* const kRoot = "Project";
const char* const kCurrentJvm = "CurrentJVM";
const char* const kExtraJvms = "ExtraJVMs";
const char* const kExtraJvm = "ExtraJVM";
const char* const kAddedPaths = "AddedPaths";
const char* const kName = "Name";
const char* const kJrePath = "JREPath";
const char* const kJdkPath = "JDKPath";

// JAVA_HOME is read and written both as a process variable and as a value under the current user's
// Environment key.
const char* const kJavaHome = "JAVA_HOME";
const char* const kUserEnvironmentKey = "Environment";

// Reads only the three attributes; the library and added-path sets are filled separately by read.
void readJvm(IXMLDOMElement* element, JvmDefinition& jvm) {
  jvm.strName = settingsxml::textAttribute(element, kName);
  jvm.strJREPath = settingsxml::textAttribute(element, kJrePath);
  jvm.strJDKPath = settingsxml::textAttribute(element, kJdkPath);
}

// The counterpart of readJvm: the same three attributes, so a written definition reads back with
// the same name and folders.
void writeJvm(IXMLDOMElement* element, const JvmDefinition& jvm) {
  settingsxml::setAttribute(element, kName, _variant_t(jvm.strName));
  settingsxml::setAttribute(element, kJrePath, _variant_t(jvm.strJREPath));
  settingsxml::setAttribute(element, kJdkPath, _variant_t(jvm.strJDKPath));
}

// The non-empty texts of the element's child nodes, in order.
std::vector<std::string> childTexts(IXMLDOMNode* element) {
  std::vector<std::string> texts;
  for (const IXMLDOMNodePtr& child : settingsxml::children(element)) {
    std::string value = settingsxml::text(child);
    // Empty texts are dropped, so an empty child adds no empty library or path.
    if (!value.empty()) texts.push_back(std::move(value));
  }
  return texts;
}

// Owns a critical section for its lifetime; jvmJobLock creates one and never deletes it, so that
// one's DeleteCriticalSection never runs.
struct LockHolder {
  LockHolder() { InitializeCriticalSection(&lock); }
  ~LockHolder() { DeleteCriticalSection(&lock); }
  CRITICAL_SECTION lock;
};

}  // namespace

// An empty result means there is no usable folder: it is unset, or it still holds the unexpanded
// %KAVRINVC6% reference. Example: "/opt/k" gives "/opt/k/kavringlobals.xml", and "/opt/k/" gives
// the same without a second slash.
std::string settingsPath(const std::string& installFolder) {
  if (installFolder.empty() || installFolder.find("%KAVRINVC6%") != std::string::npos) return std::string();
  std::string path = installFolder;
  // back() is valid here because the empty folder has already returned.
  if (path.back() != '/') path += '/';
  return path + kFileName;
}

// extra is cleared first, but current and added are only added to, so the caller's values stay
// where the file has no element. A status other than Loaded is returned as loadFile gave it; a
// wrong root or a COM error while walking the document becomes Unreadable, with the reason in
// problem.
settingsxml::LoadResult read(IXMLDOMDocument* document, const std::string& path, JvmDefinition& current,
                             JvmDefinitionSet& extra, std::set<std::string>& added) {
  extra.clear();
  settingsxml::LoadResult result = settingsxml::loadFile(document, path);
  if (result.status != settingsxml::LoadStatus::Loaded) return result;
  try {
    IXMLDOMElementPtr root;
    document->get_documentElement(&root);
    if (!root || settingsxml::nodeName(root) != kRoot) {
      result.status = settingsxml::LoadStatus::Unreadable;
      result.problem = std::string("its root element is not ") + kRoot;
      return result;
    }
    if (IXMLDOMElementPtr jvm = settingsxml::firstElement(root, kCurrentJvm)) {
      readJvm(jvm, current);
      // The file's libraries fill current only when it holds none yet, so a list the caller
      // already has wins over the file's.
      if (current.setLibraries.empty()) {
        for (std::string& library : childTexts(jvm)) current.setLibraries.insert(std::move(library));
      }
    }
    if (IXMLDOMElementPtr list = settingsxml::firstElement(root, kExtraJvms)) {
      for (const IXMLDOMElementPtr& element : settingsxml::elements(list, kExtraJvm)) {
        JvmDefinition jvm;
        readJvm(element, jvm);
        extra.insert(std::move(jvm));
      }
    }
    if (IXMLDOMElementPtr paths = settingsxml::firstElement(root, kAddedPaths)) {
      // Each added path goes both into the added set and into the current JVM's own added paths.
      for (const std::string& path : childTexts(paths)) {
        added.insert(path);
        current.setAddedPaths.insert(path);
      }
    }
  } catch (const _com_error& error) {
    result.status = settingsxml::LoadStatus::Unreadable;
    result.problem = com::describe(error);
  }
  return result;
}

// Replaces the document's root with a new one built from the arguments and saves it; COM failures
// raise. current is not const because its library set is rescanned from its JRE folder on every
// call, so the file lists what that folder holds at write time rather than what was read.
void write(IXMLDOMDocument* document, const std::string& path, JvmDefinition& current, const JvmDefinitionSet& extra,
           const std::set<std::string>& added) {
  if (document == nullptr) com::raiseError(E_POINTER, "There is no XML document to write the global settings with");
  if (path.empty()) com::raiseError(E_INVALIDARG, "The installation folder (KAVRINVC6) is not set");
  IXMLDOMElementPtr root;
  com::check(document->createElement(_bstr_t(kRoot), &root));
  com::check(document->putref_documentElement(root));

  IXMLDOMElementPtr jvm = settingsxml::appendElement(document, root, kCurrentJvm);
  writeJvm(jvm, current);
  current.setLibraries = scanJreLibraries(current.strJREPath);
  for (const std::string& library : current.setLibraries) settingsxml::appendCData(document, jvm, library);

  IXMLDOMElementPtr list = settingsxml::appendElement(document, root, kExtraJvms);
  for (const JvmDefinition& definition : extra)
    writeJvm(settingsxml::appendElement(document, list, kExtraJvm), definition);

  IXMLDOMElementPtr paths = settingsxml::appendElement(document, root, kAddedPaths);
  for (const std::string& added_path : added) settingsxml::appendCData(document, paths, added_path);

  settingsxml::save(document, path);
}

namespace {

void eraseJvm(JvmDefinitionSet& jvms, const std::string& name) {
  const auto found = jvms.find(name);
  if (found != jvms.end()) jvms.erase(found);
}

// Compares only the three stored attributes; library and added-path sets are ignored, so a rescan
// alone never counts as a change.
bool sameJvm(const JvmDefinition& a, const JvmDefinition& b) {
  return a.strName == b.strName && a.strJREPath == b.strJREPath && a.strJDKPath == b.strJDKPath;
}

// Applies to `file` what differs between `saved` and `now`.
void applyChanges(const Settings& saved, const Settings& now, Settings& file) {
  // The current JVM is taken whole from now only when this session changed it since the last save;
  // otherwise the file's choice stays, whoever made it.
  if (!sameJvm(now.current, saved.current)) file.current = now.current;
  // Extra JVMs removed since the last save are removed from the file; one that another writer
  // added meanwhile is untouched.
  for (const JvmDefinition& jvm : saved.extra) {
    if (now.extra.count(jvm.strName) == 0) eraseJvm(file.extra, jvm.strName);
  }
  // New or changed extras replace the file's entry of the same name; unchanged ones leave the
  // file's version, even where it differs.
  for (const JvmDefinition& jvm : now.extra) {
    const auto before = saved.extra.find(jvm.strName);
    if (before != saved.extra.end() && sameJvm(*before, jvm)) continue;
    eraseJvm(file.extra, jvm.strName);
    file.extra.insert(jvm);
  }
  // Removals since the last save are taken out of the file, then every current path is added, so
  // paths added elsewhere are kept.
  for (const std::string& path : saved.added) {
    if (now.added.count(path) == 0) file.added.erase(path);
  }
  file.added.insert(now.added.begin(), now.added.end());
}

}  // namespace

// The lock covers the reread, the merge and the write, and is released when lock leaves scope.
// With replace, or when the file is missing, this session's settings are written whole; an
// unreadable file raises instead of being overwritten. Afterwards saved becomes the snapshot that
// the next merge compares against.
void saveChanges(IXMLDOMDocument* document, const std::string& path, Settings& saved, JvmDefinition& current,
                 const JvmDefinitionSet& extra, const std::set<std::string>& added, bool replace) {
  if (path.empty()) com::raiseError(E_INVALIDARG, "The installation folder (KAVRINVC6) is not set");
  win32::FileLock lock;
  // A nonzero lock result is an error code, reported with the lock file's path.
  if (const int err = lock.lock(path)) {
    const std::string lockPath = win32::FileLock::lockFilePath(path);
    com::raiseError(E_FAIL, "Cannot lock the global settings file " + path + " (" + lockPath +
                                "): " + win32::fileFailureText(lockPath, err));
  }
  const Settings now{current, extra, added};
  Settings file;
  const settingsxml::LoadResult result = read(settingsxml::newDocument(), path, file.current, file.extra, file.added);
  if (replace || result.status == settingsxml::LoadStatus::Missing) {
    file = now;
  } else if (result.status == settingsxml::LoadStatus::Unreadable) {
    com::raiseError(E_FAIL, "The global settings file " + path + " cannot be read now: " + result.problem +
                                ". It is left as it is");
  } else {
    applyChanges(saved, now, file);
  }
  write(document, path, file.current, file.extra, file.added);
  // When the written current JVM matches the caller's, the libraries that write just scanned are
  // taken over; when the file kept another writer's current JVM, the caller's JRE is scanned on
  // its own.
  current.setLibraries =
      sameJvm(file.current, current) ? file.current.setLibraries : scanJreLibraries(current.strJREPath);
  saved = now;
}

// An empty home gives an empty set. The set merges archives that more than one scan finds.
std::set<std::string> scanJreLibraries(const std::string& jreHome) {
  std::set<std::string> libraries;
  if (jreHome.empty()) return libraries;
  // A JDK of release 9 or later: its own class library, as its jmods or the modules of its image.
  for (const std::string& library : jdkClassLibrary(jreHome, true)) libraries.insert(library);
  const std::string lib = jreHome + "/lib";
  // Searches lib, lib/ext and lib/javaws under the home.
  for (const std::string& folder : {lib, lib + "/ext", lib + "/javaws"}) {
    for (const std::string& archive : libraryArchivesOf(folder)) libraries.insert(archive);
  }
  return libraries;
}

CRITICAL_SECTION* jvmJobLock() {
  // Made once and kept for the process, so that a job ending while the library unloads still
  // finds it.
  static LockHolder* holder = new LockHolder();
  return &holder->lock;
}

// The repository is reset to the JRE's modules first, then each added path is added on top of that
// reset.
void resetModules(const std::string& jreHome, const std::set<std::string>& addedPaths) {
  ClassRepository::resetModules(jreHome);
  for (const std::string& path : addedPaths) ClassRepository::addModule(path);
}

// A null tree marks the class's bytecode as missing; hasNativeMethods is asked only after a load
// that gave a tree, and is false otherwise.
void recheckClass(ClassRepository& repository, const std::string& dottedName, ClassSettings& settings) {
  const antlr::RefAST tree = repository.loadClass(dottedName, settings.strClassPath);
  settings.bMissingBytecode = !tree;
  settings.bHasNativeMethods = tree ? repository.hasNativeMethods() : false;
}

// An empty result means JAVA_HOME may be set to jdkHome. A path with a drive letter or a backslash
// is refused outright. A folder that does not exist is refused only when the user's registry
// JAVA_HOME names a folder that does exist, so a working value is not replaced by a dead one;
// otherwise a missing folder passes.
std::string javaHomeRefusal(const std::string& jdkHome) {
  if (win32::hasDriveLetter(jdkHome) || jdkHome.find('\\') != std::string::npos)
    return "is a Windows path, not a folder here";
  if (win32::isDirectory(jdkHome)) return std::string();
  std::string current;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kUserEnvironmentKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char value[4096] = {};
    // One byte less than the buffer is offered, so the zero-filled last byte ends even a value
    // stored without its terminating zero.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    if (RegQueryValueEx(key, kJavaHome, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) == ERROR_SUCCESS &&
        type == REG_SZ)
      current = value;
    RegCloseKey(key);
  }
  if (current.empty() || !win32::isDirectory(current)) return std::string();
  return "does not exist, and JAVA_HOME names " + current + ", which does";
}

// Builds one message from the refusal and from the JDK and JRE folders; an empty folder counts as
// not given, not as gone. Example: JDK and JRE are both /x, /x is missing and there is no refusal,
// so only the JDK sentence is written and the JRE sentence is skipped because it names the same
// folder.
std::string jvmFolderProblem(const JvmDefinition& jvm, const std::string& refusal) {
  const std::string& jdk = jvm.strJDKPath;
  const std::string& jre = jvm.strJREPath;
  const auto gone = [](const std::string& folder) { return !folder.empty() && !win32::isDirectory(folder); };
  const std::string of = " of the current JVM " + jvm.strName;
  std::string text;
  if (!refusal.empty()) {
    text = "The JDK folder " + jdk + of + " " + refusal + ": JAVA_HOME is left as it is.";
  } else if (gone(jdk)) {
    text = "The JDK folder " + jdk + of + " does not exist.";
  }
  if (gone(jre) && !(jre == jdk && !text.empty())) {
    text += text.empty() ? "The JRE folder " + jre + of + " does not exist."
                         : " Its JRE folder " + jre + " does not exist.";
  }
  if (text.empty()) return text;
  return text + " Choose another JVM on the Installed JVMs page, or edit this one to give its folders on this machine.";
}

// Sets the variable for this process, then broadcasts WM_SETTINGCHANGE naming "Environment" so
// that other windows may reload it; a hung window is skipped, and each gets at most 500 ms.
void setProcessJavaHome(const std::string& jdkHome) {
  SetEnvironmentVariable(kJavaHome, jdkHome.c_str());
  DWORD result = 0;
  SendMessageTimeout(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(kUserEnvironmentKey),
                     SMTO_ABORTIFHUNG, 500, &result);
}

namespace {
// A file error recorded by the registry layer is preferred over the bare return code.
std::string registryProblem(const char* what, LONG rc) {
  const std::string file = registry::lastFileError();
  return file.empty() ? std::string(what) + ": registry error " + std::to_string(rc) : file;
}
}  // namespace

// Writes JAVA_HOME as REG_SZ under the user's Environment key, with a size that includes the
// terminating zero; problem is cleared first and holds the reason when the result is false. The
// process variable is not changed here.
bool setUserJavaHome(const std::string& jdkHome, std::string& problem) {
  problem.clear();
  HKEY key = nullptr;
  LONG rc =
      RegOpenKeyEx(HKEY_CURRENT_USER, kUserEnvironmentKey, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &key);
  if (rc != ERROR_SUCCESS) {
    problem = registryProblem("HKEY_CURRENT_USER\\Environment cannot be opened", rc);
    return false;
  }
  rc = RegSetValueEx(key, kJavaHome, 0, REG_SZ, reinterpret_cast<const BYTE*>(jdkHome.c_str()),
                     static_cast<DWORD>(jdkHome.size() + 1));
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) {
    problem = registryProblem("JAVA_HOME cannot be written", rc);
    return false;
  }
  return true;
}

}  // namespace globalsettings
