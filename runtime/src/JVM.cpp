// JVM: finding the VM library through the registry, creating the VM, its class path and
// options, announced natives, attaching and detaching threads.
#include "RuntimeInternal.h"

#include "JavaLayout.h"
#include "LegacyInitArgs.h"
#include "Registry.h"
#include "Win32.h"

#include <langinfo.h>
#include <locale.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace jni_helpers {

EnumInstalledJRE JVM::jreTypeLoaded = JRE_DEFAULT;

namespace {

using detail::gGeneration;
using detail::gVm;
using detail::gVmGone;

const char kFailed[] = "Failed to initialize JVM";
const char kPathSeparator[] = ":";
const char kRegKeySun[] = "SOFTWARE\\JavaSoft\\Java Runtime Environment";
const char kRegKeyIbm[] = "SOFTWARE\\IBM\\Java2 Runtime Environment";
const char kRegKeyMirrorSun[] = "SOFTWARE\\QUENMAR\\JavaSoft\\Java2 Runtime Environment";
const char kRegKeyMirrorIbm[] = "SOFTWARE\\QUENMAR\\IBM\\Java2 Runtime Environment";

// The Java version text of the VM (1.4, 1.5.0_06, 1.1...); decides the JNI version. Changed on
// the thread that loads and unloads the VM; a thread that attaches reads only gLegacyVersion.
CSmartString gStrVersion;
// Whether the version text names a JDK 1.1 VM.
std::atomic<bool> gLegacyVersion{false};
CSmartString gClassPath;
std::set<CSmartString> gOptions;
std::vector<NativeMethodData*> gNatives;

typedef jint(JNICALL* GetDefaultArgsFn)(void* args);
typedef jint(JNICALL* CreateJavaVMFn)(JavaVM** vm, void** env, void* args);
typedef jint(JNICALL* GetCreatedJavaVMsFn)(JavaVM** vms, jsize size, jsize* count);

std::mutex gNoteMutex;
std::string gClassPathNote;

// Set once a VM of this process was destroyed: JDK 1.2 and later VMs cannot be created again.
std::atomic<bool> gVmDestroyed{false};

// The VM reads the names of its options in the encoding of the locale the environment gives
// (LANG, LC_ALL): in the C locale, ASCII, a class path entry with other letters names a file that
// is not there.
std::string noteOnClassPath(const std::string& classPath) {
  bool plain = true;
  for (const char c : classPath) plain = plain && static_cast<unsigned char>(c) < 0x80;
  if (plain) return std::string();
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return std::string();
  const std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  if (codeset != "ANSI_X3.4-1968") return std::string();
  return "the class path holds letters beyond ASCII, which the Java VM cannot read in this locale (" + codeset +
         "): run the program in a UTF-8 locale, such as LANG=C.UTF-8";
}

// Whether the program handles one of the signals that end a process (SIGINT, SIGTERM, SIGHUP) or
// SIGQUIT itself. The VM puts its own handlers in their place unless told -Xrs: Ctrl+C would then
// end the program through Java's shutdown, and its own handler would never run.
bool programHandlesStopSignals() {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction current;
    if (sigaction(sig, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 ? current.sa_sigaction != nullptr
                                             : current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN)
      return true;
  }
  return false;
}

std::string narrow(const CSmartString& text) {
  const char* s = text;
  return s != nullptr ? std::string(s) : std::string();
}

bool isEmpty(const CSmartString& text) { return text.length() == 0; }

// Sets the version text, and whether it names a JDK 1.1 VM.
void setVersionText(const CSmartString& text) {
  gStrVersion = text;
  const unsigned short* units = text;
  gLegacyVersion.store(units != nullptr && units[0] == '1' && units[1] == '.' && units[2] == '1');
}

class RegKey {
 public:
  RegKey() = default;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() { close(); }

  // ERROR_SUCCESS, or the registry's error.
  LONG open(HKEY parent, const std::string& path) {
    close();
    HKEY key = nullptr;
    const LONG result = RegOpenKeyEx(parent, path.c_str(), 0, KEY_READ, &key);
    if (result == ERROR_SUCCESS) m_key = key;
    return result;
  }
  void close() {
    if (m_key != nullptr) RegCloseKey(m_key);
    m_key = nullptr;
  }
  HKEY get() const { return m_key; }

  // A string value; false when it is missing, not a string, or cannot be read.
  bool readString(const char* name, std::string& value) const {
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD type = REG_NONE;
      DWORD size = 0;
      if (RegQueryValueEx(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
      if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
      std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
      DWORD got = size;
      const LONG result = RegQueryValueEx(m_key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &got);
      if (result == ERROR_MORE_DATA) continue;  // the value grew in between
      if (result != ERROR_SUCCESS) return false;
      value.assign(buffer.data(), strnlen(buffer.data(), got));
      return true;
    }
    return false;
  }

  // The name of the subkey at `index`; false at the end of the list or on an error.
  bool subkeyName(DWORD index, std::string& name) const {
    std::vector<char> buffer(MAX_PATH + 1, '\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
      DWORD size = static_cast<DWORD>(buffer.size());
      const LONG result = RegEnumKeyEx(m_key, index, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr);
      if (result == ERROR_MORE_DATA) {
        buffer.assign(buffer.size() * 4, '\0');
        continue;
      }
      if (result != ERROR_SUCCESS) return false;
      name.assign(buffer.data(), size);
      return true;
    }
    return false;
  }

 private:
  HKEY m_key = nullptr;
};

// The full name of a key under HKEY_LOCAL_MACHINE.
std::string machineKey(const std::string& path) { return "HKEY_LOCAL_MACHINE\\" + path; }

// Where the registry was read, for a message.
std::string registryFile() {
  const std::string file = registry::registryFilePath();
  return "the registry file " + file + (win32::fileExists(file) ? "" : ", which does not exist");
}

// "Failed to initialize JVM: " and what went wrong.
InitializationException failedBecause(const std::string& reason) {
  return InitializationException((std::string(kFailed) + ": " + reason).c_str());
}

void deleteNatives() {
  for (NativeMethodData* data : gNatives) delete data;
  gNatives.clear();
}

bool vmHeld() { return gVm.load() != nullptr && !gVmGone.load(); }

// Registers the announced natives with the new VM.
void registerAnnouncedNatives() {
  for (NativeMethodData* data : gNatives) {
    const detail::LocalRef clazz(JNIEnvHelper::FindClass(data->className()));
    if (!clazz)
      throw JVMException(CSmartString("Cannot register native methods: class not found: ") + data->className());
    JNIEnvHelper::RegisterNatives(static_cast<jclass>(clazz.get()), data->methods(), data->count());
  }
}

}  // namespace

NativeMethodData::NativeMethodData(const CSmartString& className, const JNINativeMethod* methods, int count)
    : m_className(className), m_pMethods(nullptr), m_count(0) {
  if (methods != nullptr && count > 0) {
    m_pMethods = new JNINativeMethod[static_cast<std::size_t>(count)];
    std::memcpy(m_pMethods, methods, sizeof(JNINativeMethod) * static_cast<std::size_t>(count));
    m_count = count;
  }
}

NativeMethodData::~NativeMethodData() { delete[] m_pMethods; }

void JVM::load() { load(JRE_DEFAULT, CSmartString()); }

void JVM::load(EnumInstalledJRE type, CSmartString version) {
  // Before the version text is touched: it belongs to the VM held.
  if (vmHeld()) throw failedBecause("a Java VM is already loaded");
  const CSmartString savedVersion = gStrVersion;
  if (type == JRE_MICROSOFT) {
    setVersionText("1.1");
    try {
      load(CSmartString("msjava.dll"));
    } catch (...) {
      if (!vmHeld()) setVersionText(savedVersion);
      throw;
    }
    jreTypeLoaded = JRE_MICROSOFT;
    return;
  }

  // The vendor's own key first; when it is missing, the maker's mirrors. A vendor key that
  // exists is the one used, even when no version matches in it.
  std::vector<const char*> keys;
  keys.push_back(type == JRE_IBM ? kRegKeyIbm : kRegKeySun);
  if (type == JRE_SUN) {
    keys.push_back(kRegKeyMirrorSun);
  } else if (type == JRE_IBM) {
    keys.push_back(kRegKeyMirrorIbm);
  } else {
    keys.push_back(kRegKeyMirrorSun);
    keys.push_back(kRegKeyMirrorIbm);
  }
  RegKey base;
  std::string basePath;
  std::string tried;
  std::string unreadable;  // the first key that is there but cannot be opened, and why
  for (const char* key : keys) {
    const LONG result = base.open(HKEY_LOCAL_MACHINE, key);
    if (result == ERROR_SUCCESS) {
      basePath = key;
      break;
    }
    tried += (tried.empty() ? "" : ", ") + machineKey(key);
    if (result != ERROR_FILE_NOT_FOUND && unreadable.empty())
      unreadable = machineKey(key) + " cannot be read: " + registry::errorText(result);
  }
  if (base.get() == nullptr) {
    if (!unreadable.empty()) throw failedBecause(unreadable);
    throw failedBecause("no Java runtime is registered: none of the keys " + tried + " is in " + registryFile());
  }

  std::string wanted = narrow(version);
  if (wanted.empty() && (!base.readString("CurrentVersion", wanted) || wanted.empty()))
    throw failedBecause(machineKey(basePath) + " has no value CurrentVersion (" + registryFile() + ")");

  const bool legacy = wanted.compare(0, 3, "1.1") == 0;
  const char* valueName = legacy ? "JavaHome" : "RuntimeLib";
  std::string value;
  bool chosen = false;
  std::string name;
  for (DWORD index = 0; !chosen && base.subkeyName(index, name); ++index) {
    if (name.compare(0, wanted.size(), wanted) != 0) continue;
    RegKey subkey;
    if (subkey.open(base.get(), name) == ERROR_SUCCESS && subkey.readString(valueName, value)) chosen = true;
  }
  base.close();
  if (!chosen)
    throw failedBecause("no subkey of " + machineKey(basePath) + " that begins with \"" + wanted + "\" has the value " +
                        valueName + " (" + registryFile() + ")");

  const std::string path = legacy ? value + "/bin/javai.dll" : value;
  setVersionText(wanted.c_str());
  try {
    load(CSmartString(path.c_str()));
  } catch (const InitializationException& e) {
    if (!vmHeld()) setVersionText(savedVersion);
    // Where the library path came from.
    throw InitializationException(e.getMessage() +
                                  CSmartString((" (the value " + std::string(valueName) + " of " +
                                                machineKey(basePath + "\\" + name) + " in " + registryFile() + ")")
                                                   .c_str()));
  } catch (...) {
    if (!vmHeld()) setVersionText(savedVersion);
    throw;
  }
  jreTypeLoaded = type;
}

void JVM::load(const CSmartString& path) {
  if (vmHeld()) throw failedBecause("a Java VM is already loaded");

  const std::string libraryPath = narrow(path);
  const bool versionGiven = !isEmpty(gStrVersion);
  if (!versionGiven) {
    static const std::string legacyName = "javai.dll";
    const bool legacy = libraryPath.size() >= legacyName.size() &&
                        libraryPath.compare(libraryPath.size() - legacyName.size(), legacyName.size(), legacyName) == 0;
    setVersionText(legacy ? "1.1" : "1.2");
  }
  try {
    const long jniVersion = version();

    HMODULE library = LoadLibrary(libraryPath.c_str());
    if (library == nullptr)
      throw InitializationException(CSmartString("Cannot find JVM: \"") + path +
                                    CSmartString(("\": " + win32::lastLoadError()).c_str()));
    GetDefaultArgsFn getDefaults =
        reinterpret_cast<GetDefaultArgsFn>(GetProcAddress(library, "JNI_GetDefaultJavaVMInitArgs"));
    if (getDefaults == nullptr) {
      FreeLibrary(library);
      throw failedBecause(libraryPath + " has no function JNI_GetDefaultJavaVMInitArgs");
    }

    JavaVMInitArgs args;
    std::memset(&args, 0, sizeof args);
    args.version = static_cast<jint>(jniVersion);
    args.ignoreUnrecognized = JNI_TRUE;
    LegacyInitArgs legacyArgs;
    std::memset(&legacyArgs, 0, sizeof legacyArgs);
    legacyArgs.version = JNI_VERSION_1_1;
    const bool legacy = jniVersion == JNI_VERSION_1_1;
    if (legacy)
      getDefaults(&legacyArgs);
    else
      getDefaults(&args);

    // The class path first, then the options in their order.
    std::vector<std::string> texts;
    // The VM takes the class path as it is: "dir/*" is expanded here, as the java launcher does.
    texts.push_back("-Djava.class.path=" + javalayout::expandClassPath(narrow(gClassPath)));
    for (const CSmartString& option : gOptions) texts.push_back(narrow(option));
    if (gOptions.count(CSmartString("-Xrs")) == 0 && programHandlesStopSignals()) texts.push_back("-Xrs");
    std::vector<JavaVMOption> options(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      options[i].optionString = &texts[i][0];
      options[i].extraInfo = nullptr;
    }
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    args.ignoreUnrecognized = JNI_FALSE;
    std::string legacyClassPath = javalayout::expandClassPath(narrow(gClassPath));
    legacyArgs.classpath = &legacyClassPath[0];

    CreateJavaVMFn create = reinterpret_cast<CreateJavaVMFn>(GetProcAddress(library, "JNI_CreateJavaVM"));
    if (create == nullptr) {
      FreeLibrary(library);
      throw InitializationException(
          ("Cannot load JNI SDK: " + libraryPath + " has no function JNI_CreateJavaVM").c_str());
    }
    {
      std::lock_guard<std::mutex> lock(gNoteMutex);
      gClassPathNote = noteOnClassPath(legacyClassPath);
    }
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    const jint result = create(&vm, reinterpret_cast<void**>(&env),
                               legacy ? static_cast<void*>(&legacyArgs) : static_cast<void*>(&args));
    if (result != JNI_OK || vm == nullptr || env == nullptr) {
      // The library stays loaded: a VM that failed to start may have left threads in it.
      // After an unload the VM refuses every creation, the first with JNI_ERR, the later ones with
      // JNI_EEXIST.
      std::string why = std::string(kFailed) + ": JNI_CreateJavaVM returned " + std::to_string(result);
      if (gVmDestroyed.load() && (result == JNI_ERR || result == JNI_EEXIST))
        why +=
            " (the Java VM of this process was unloaded, and a VM cannot be created again in the same "
            "process: load the VM once and unload it when the program ends)";
      else if (result == JNI_EEXIST)
        why += " (a Java VM made outside this library already runs in this process, and a process holds one VM)";
      throw InitializationException(why.c_str());
    }

    // A new VM life: environments stored before belong to an earlier one.
    gGeneration.fetch_add(1);
    gVm.store(vm);
    gVmGone.store(false);
    detail::storeEnv(env, vm);
  } catch (...) {
    if (!versionGiven) setVersionText(CSmartString());
    throw;
  }
  registerAnnouncedNatives();
}

long JVM::version() {
  CSmartString text = gStrVersion;
  if (isEmpty(text)) {
    try {
      const detail::LocalRef systemRef(JNIEnvHelper::FindClass("java/lang/System"));
      if (systemRef) {
        const jclass system = static_cast<jclass>(systemRef.get());
        jmethodID getProperty =
            JNIEnvHelper::GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
        JStringHelper key(CSmartString("java.version"));
        const detail::LocalRef answer(
            JNIEnvHelper::CallStaticObjectMethod(system, getProperty, static_cast<jobject>(key)));
        if (answer) text = JStringHelper(answer.get());
      }
    } catch (...) {
      throw failedBecause("the Java version of the VM cannot be read");
    }
    if (!isEmpty(text)) setVersionText(text);
  }
  const std::string v = narrow(text);
  if (v.size() < 3) return JNI_VERSION_1_2;
  const std::string head = v.substr(0, 3);
  if (head == "1.6") return JNI_VERSION_1_6;
  if (head == "1.5" || head == "1.4") return JNI_VERSION_1_4;
  if (head == "1.1") return JNI_VERSION_1_1;
  return JNI_VERSION_1_2;
}

void JVM::unload() {
  // The loader and the classes the library defined go with the VM. The classes held for proxies
  // stay until the VM has ended (destroyJavaVM forgets them): threads that are still calling
  // through proxies use them without a reference of their own.
  _simple_class_loader::deinit();
  detail::forgetDefinedClasses();
  JNIEnvHelper::deinit();
  destroyJavaVM();
  deleteNatives();
}

namespace detail {

std::string classPathNote() {
  std::lock_guard<std::mutex> lock(gNoteMutex);
  return gClassPathNote;
}

}  // namespace detail

void JVM::initClassPath(const CSmartString& path) {
  if (isEmpty(gClassPath)) {
    std::string seed;
    gClassPath = win32::getEnv("CLASSPATH", seed) ? seed.c_str() : "";
  }
  if (!isEmpty(path)) {
    if (!isEmpty(gClassPath)) gClassPath += kPathSeparator;
    gClassPath += path;
  }
}

void JVM::clearClassPath() { gClassPath = ""; }

void JVM::addOption(CSmartString option) {
  if (!isEmpty(option)) gOptions.insert(option);
}

void JVM::clearOptions() { gOptions.clear(); }

void JVM::registerNatives(const CSmartString& className, const JNINativeMethod* methods, int count) {
  if (methods == nullptr || count <= 0) return;
  std::unique_ptr<NativeMethodData> data(new NativeMethodData(className, methods, count));
  gNatives.push_back(data.get());
  data.release();
}

long JVM::attachCurrentThread() {
  if (gVmGone.load()) return -1;
  JavaVM* vm = gVm.load();
  if (vm == nullptr) {
    // Inside Java: the VM that the program's launcher created.
    HMODULE module = GetModuleHandle("jvm.dll");
    if (module == nullptr) return -1;
    GetCreatedJavaVMsFn getCreated =
        reinterpret_cast<GetCreatedJavaVMsFn>(GetProcAddress(module, "JNI_GetCreatedJavaVMs"));
    if (getCreated == nullptr) return -1;
    JavaVM* found = nullptr;
    jsize count = 0;
    if (getCreated(&found, 1, &count) != JNI_OK || count < 1 || found == nullptr) return -1;
    JavaVM* expected = nullptr;
    if (!gVm.compare_exchange_strong(expected, found)) found = expected;
    vm = found;
  }
  if (detail::currentEnv() != nullptr) return -1;
  JNIEnv* env = nullptr;
  // A thread the application attached itself is used as it is: the library never detaches it.
  // (A JDK 1.1 VM has no GetEnv.)
  const bool legacy = gLegacyVersion.load();
  if (!legacy && vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2) == JNI_OK && env != nullptr) {
    detail::storeEnv(env, nullptr);
    return JNI_OK;
  }
  // The VM lays its guard zones over a thread's stack: over one too small for them it breaks the
  // thread's own memory and ends the process.
  if (detail::stackTooSmall()) return JNI_ERR;
  // Attached as a daemon thread, so that the VM does not wait for it when it is destroyed (a VM
  // older than JNI 1.4 has no daemon threads).
  const jint vmVersion = detail::gVmVersion.load();
  const bool daemon = !legacy && (vmVersion == 0 || vmVersion >= JNI_VERSION_1_4);
  const jint result = daemon ? vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr)
                             : vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
  if (result == JNI_OK && env != nullptr) detail::storeEnv(env, vm, daemon);
  return result;
}

long JVM::detachCurrentThread() {
  JavaVM* vm = gVm.load();
  if (vm == nullptr) return 0;
  const detail::ThreadRecord* record = detail::currentRecord();
  const bool keep = record != nullptr && record->attachedTo == vm && !detail::detachable(record, vm);
  JNIEnvHelper::deinit();
  if (keep) return 0;  // a daemon thread while the VM is being destroyed
  return vm->DetachCurrentThread();
}

long JVM::destroyJavaVM() {
  JavaVM* vm = gVm.load();
  if (vm == nullptr || gVmGone.load()) return 0;
  // From here on no thread is attached, and the daemon threads the library attached stay as they
  // are. The thread that created the VM still detaches while the VM waits for it; afterwards the
  // VM pointer is cleared and no environment stored before is used again.
  gVmGone.store(true);
  const jint result = vm->DestroyJavaVM();
  gVmDestroyed.store(true);
  gVm.store(nullptr);
  gGeneration.fetch_add(1);
  detail::forgetHeldClasses();  // their references died with the VM
  // The version belonged to that VM; a later load decides it again.
  setVersionText(CSmartString());
  return result;
}

}  // namespace jni_helpers
