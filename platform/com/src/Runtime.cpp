// The process's COM state: per-thread initialisation and error objects, classes registered in
// the process, and the in-process servers loaded from the registry.
//
// Everything that holds state lives in this one file, so that a program exporting its symbols
// hands all of it to the modules it loads (see Com.h).
#include "Com.h"
#include "Registry.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Per-thread COM state: the count of unbalanced initialisations, the chosen model, and the pending
// error object, whose one reference the thread owns and releases when it ends.
struct ThreadState {
  int initCount = 0;
  DWORD model = COINIT_APARTMENTTHREADED;
  IErrorInfo* error = nullptr;
  ~ThreadState() {
    if (error != nullptr) error->Release();
  }
};
thread_local ThreadState tState;

// A class object added by CoRegisterClassObject; object holds a reference taken at registration
// and dropped at revocation.
struct RegisteredClass {
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;
  DWORD context;
};

// A server library loaded by loadServer, cached under the exact path string read from the
// registry.
struct Server {
  std::string path;
  HMODULE module;
};

struct ProcessState {
  std::recursive_mutex mutex;
  std::vector<RegisteredClass> classes;
  // Cookies start at 1, so 0 is not handed out until the counter wraps.
  DWORD nextCookie = 1;
  std::vector<Server> servers;
};

// Never destroyed: class objects may be revoked and servers asked while statics go away.
ProcessState& process() {
  static ProcessState* state = new ProcessState;
  return *state;
}

// Reads the library path of an in-process server from the registry.
HRESULT serverPath(REFCLSID clsid, std::string& path) {
  const std::string name = com::guidToString(clsid);
  const std::string subKey = "CLSID\\" + name + "\\InprocServer32";
  HKEY key = nullptr;
  LONG rc = RegOpenKeyEx(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (rc == ERROR_FILE_NOT_FOUND) {
    return com::reportError(REGDB_E_CLASSNOTREG, "Class " + name + " is not registered");
  }
  if (rc != ERROR_SUCCESS) {
    return com::reportError(REGDB_E_READREGDB,
                            "Cannot read HKEY_CLASSES_ROOT\\" + subKey + ": " + registry::errorText(rc));
  }
  DWORD type = 0;
  DWORD size = 0;
  // The first query passes no buffer and only obtains the type and the size, which includes the
  // terminating zero.
  rc = RegQueryValueEx(key, nullptr, nullptr, &type, nullptr, &size);
  std::string value(size, '\0');
  if (rc == ERROR_SUCCESS && size > 0) {
    rc = RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(&value[0]), &size);
  }
  RegCloseKey(key);
  // A missing default value reads as empty and is reported below as naming no server.
  if (rc == ERROR_FILE_NOT_FOUND) size = 0;
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
    return com::reportError(REGDB_E_READREGDB,
                            "Cannot read HKEY_CLASSES_ROOT\\" + subKey + ": " + registry::errorText(rc));
  }
  // Trailing zeros counted in size are trimmed: a stored "/usr/lib/x.so" reports size 14 and
  // leaves 13 characters.
  value.resize(std::min<size_t>(size, value.size()));
  while (!value.empty() && value.back() == '\0') value.pop_back();
  if (value.empty() || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return com::reportError(REGDB_E_CLASSNOTREG, "Class " + name + " names no server library in InprocServer32");
  }
  path = type == REG_EXPAND_SZ ? win32::expandEnvironment(value) : value;
  return S_OK;
}

// The loaded server at `path`, loading it the first time.
HRESULT loadServer(const std::string& path, HMODULE& module) {
  // Not locked here; CoGetClassObject calls this while it holds the process mutex.
  ProcessState& p = process();
  for (const Server& s : p.servers) {
    if (s.path == path) {
      module = s.module;
      return S_OK;
    }
  }
  module = LoadLibrary(path.c_str());
  if (module == nullptr) {
    return com::reportError(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
                            "Cannot load the server " + path + ": " + win32::lastLoadError());
  }
  // A library without DllGetClassObject is unloaded and not cached, so a later request loads it
  // again.
  if (GetProcAddress(module, "DllGetClassObject") == nullptr) {
    FreeLibrary(module);
    module = nullptr;
    return com::reportError(CO_E_ERRORINDLL, path + " does not export DllGetClassObject");
  }
  p.servers.push_back(Server{path, module});
  return S_OK;
}

}  // namespace

HRESULT CoInitializeEx(void*, DWORD coInit) {
  // Only the apartment bit chooses the model; any value without it means multithreaded.
  const DWORD model = (coInit & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
  // Changing the model while initialised fails and leaves the count unchanged: CoInitialize
  // followed by CoInitializeEx with COINIT_MULTITHREADED returns RPC_E_CHANGED_MODE.
  if (tState.initCount > 0 && tState.model != model) return RPC_E_CHANGED_MODE;
  tState.model = model;
  // The first call returns S_OK and nested ones S_FALSE; each needs a matching CoUninitialize.
  return ++tState.initCount == 1 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // Extra calls are ignored; once the count reaches zero a different model may be chosen.
  if (tState.initCount > 0) --tState.initCount;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
  // The new reference is taken before the old one is released, so setting the current object again
  // keeps it alive.
  if (info != nullptr) info->AddRef();
  IErrorInfo* old = tState.error;
  tState.error = info;
  if (old != nullptr) old->Release();
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = tState.error;
  // The thread's reference passes to the caller, who must release it; the slot is emptied, so a
  // second call returns S_FALSE.
  tState.error = nullptr;
  return *info != nullptr ? S_OK : S_FALSE;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD clsContext, DWORD, DWORD* cookie) {
  if (classObject == nullptr || cookie == nullptr) return E_INVALIDARG;
  ProcessState& p = process();
  std::lock_guard<std::recursive_mutex> lock(p.mutex);
  // The runtime keeps its own reference until CoRevokeClassObject.
  classObject->AddRef();
  *cookie = p.nextCookie++;
  p.classes.push_back(RegisteredClass{*cookie, clsid, classObject, clsContext});
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown* object = nullptr;
  {
    ProcessState& p = process();
    std::lock_guard<std::recursive_mutex> lock(p.mutex);
    for (auto it = p.classes.begin(); it != p.classes.end(); ++it) {
      if (it->cookie == cookie) {
        object = it->object;
        p.classes.erase(it);
        break;
      }
    }
  }
  // An unknown or already revoked cookie yields CO_E_OBJNOTREG.
  if (object == nullptr) return CO_E_OBJNOTREG;
  // Released after the lock is dropped, so whatever the object's release runs does not execute
  // under the process mutex.
  object->Release();
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, void*, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (tState.initCount == 0) {
    return com::reportError(CO_E_NOTINITIALIZED, "COM is not initialised on this thread");
  }
  ProcessState& p = process();
  std::lock_guard<std::recursive_mutex> lock(p.mutex);
  // Classes registered in the process win over the registry whenever any requested context bit
  // matches.
  for (const RegisteredClass& c : p.classes) {
    if (c.clsid == clsid && (c.context & clsContext) != 0) {
      return c.object->QueryInterface(riid, object);
    }
  }
  // Only in-process servers can be found through the registry.
  if ((clsContext & CLSCTX_INPROC_SERVER) == 0) {
    return com::reportError(REGDB_E_CLASSNOTREG, "Class " + com::guidToString(clsid) + " is not registered");
  }
  std::string path;
  if (HRESULT hr = serverPath(clsid, path); FAILED(hr)) return hr;
  HMODULE module = nullptr;
  if (HRESULT hr = loadServer(path, module); FAILED(hr)) return hr;
  // loadServer checked this export before caching the module, so the pointer is not null here.
  auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  SetErrorInfo(0, nullptr);  // a failure carries the server's own error object or none
  return getClassObject(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, clsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // Clears any error left by the class object lookup, so a failure from CreateInstance carries
  // only the factory's error object or none.
  SetErrorInfo(0, nullptr);
  hr = factory->CreateInstance(outer, riid, object);
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries() {
  ProcessState& p = process();
  std::lock_guard<std::recursive_mutex> lock(p.mutex);
  for (auto it = p.servers.begin(); it != p.servers.end();) {
    // Servers without DllCanUnloadNow, or answering anything but S_OK, stay loaded.
    auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(it->module, "DllCanUnloadNow"));
    if (canUnload != nullptr && canUnload() == S_OK) {
      FreeLibrary(it->module);
      // erase returns the next element, so the iterator is advanced only when nothing was removed.
      it = p.servers.erase(it);
    } else {
      ++it;
    }
  }
}
