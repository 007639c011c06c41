// Shared inside KAVRINLIB: the per-thread environment records, the VM state, text conversions.
#pragma once

#include "JNIHelpers.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace jni_helpers {
namespace detail {

struct CallStack;

// One per thread that ever used the library; lives until the thread ends.
struct ThreadRecord {
  JNIEnv* env = nullptr;
  // The VM life the environment belongs to; a record of an earlier life holds no environment.
  unsigned generation = 0;
  // Set when the library attached this thread itself (or created the VM on it): the thread is
  // detached from this VM when it ends.
  JavaVM* attachedTo = nullptr;
  // Set when the library attached this thread as a daemon thread: the VM does not wait for it
  // when it is destroyed, and once it is being destroyed the thread is not detached from it.
  bool daemon = false;
  // The JNI version of the environment, asked once: GetVersion may not be called while an
  // exception is pending or a critical region is open.
  jint version = 0;
  // Freed blocks of the size of a reference holder, for the thread's next holders; freed when
  // the thread ends.
  static const int kHolderBlocks = 16;
  void* holderBlocks[kHolderBlocks];
  int holderBlockCount = 0;
  // The thread's calls from Java into C++ objects, once it made one; given back when it ends.
  CallStack* calls = nullptr;
};

// The VM the library works with (null until loaded or found), and its life number: each
// unload or destroyJavaVM starts a new life, so environments stored before are not used again.
extern std::atomic<JavaVM*> gVm;
extern std::atomic<unsigned> gGeneration;
// Set once the VM held is being destroyed; no thread is attached to it again.
extern std::atomic<bool> gVmGone;

// The calling thread's record (made on first use); null when the slot is not available.
ThreadRecord* currentRecord();
// The calling thread's environment of the current VM life, or null.
JNIEnv* currentEnv();
// Stores the environment of the calling thread; `attachedTo` marks a thread to detach at its end,
// `daemon` one the library attached as a daemon thread.
void storeEnv(JNIEnv* env, JavaVM* attachedTo, bool daemon = false);
// Whether the calling thread, attached by the library to `vm`, is detached from it now: not once
// the VM is being destroyed when it is a daemon thread (a daemon thread that enters the VM then
// never returns), and not when `vm` is not the VM held.
bool detachable(const ThreadRecord* record, JavaVM* vm);
// Whether the calling thread's stack is too small for the VM to attach the thread, and why the
// thread has no environment after an attempt to attach it that gave `attached`.
bool stackTooSmall();
std::string withoutEnvironment(long attached);
// The JNI version of the VM's environments (0 until one was stored).
extern std::atomic<jint> gVmVersion;
// The JNI version of `env` (the calling thread's environment).
jint versionOf(JNIEnv* env);

// A freed holder block the calling thread kept, or null; keeps a freed block for the calling
// thread (false when it keeps no more). Blocks are all of the size of a reference holder.
void* takeHolderBlock() noexcept;
bool keepHolderBlock(void* block) noexcept;

// Registers `count` native methods of `clazz` as JNIEnvHelper::RegisterNatives does (failures
// thrown as JVMException). Those of a class of the boot or the platform loader are registered
// from a class the library defines into that loader, so that the VM does not warn about them.
void registerNatives(jclass clazz, const JNINativeMethod* methods, jint count);

// Deletes a global reference without raising: not at all when the VM is gone; on a thread
// without an environment the thread is attached for the moment of the deletion.
void releaseGlobalRef(jobject ref) noexcept;

// Notes why a lookup of the class `name` failed with `thrown` (not deleted here; nothing is left
// pending), unless the exception only says that the class is not there: a class it needs is
// missing, its initializer failed... The first reason noted since the last take is kept.
void noteClassFailure(JNIEnv* env, jthrowable thrown, const std::string& name);
// The reason noted on the calling thread ("java.lang.NoClassDefFoundError: a/Gone"), or empty;
// forgotten afterwards.
std::string takeClassFailure();

// Why the VM may not have read its class path ("" when nothing is amiss), noted when it is loaded:
// said with each class that is not found.
std::string classPathNote();

// Throws the pending Java exception `thrown` (a local reference, deleted here) as JVMException.
[[noreturn]] void raisePending(JNIEnv* env, jthrowable thrown, int line, const CSmartString& file);
// Throws the Java exception pending on `env`, if any, as JVMException (as every checked call does
// after its JNI call).
void raiseIfPending(JNIEnv* env);

// UTF-16 to the modified UTF-8 that JNI takes for names, signatures and messages.
std::string utf16ToModifiedUtf8(const jchar* text, std::size_t length);

// The modified UTF-8 form of a string for a JNI call (empty text for a null string).
std::string jniText(const CSmartString& text);

// The UTF-16 units of `string`, a java.lang.String (not null), read straight into the string's
// own units.
CSmartString stringUnits(JNIEnv* env, jstring string);

// The runtime's own access to a string's units.
class TextUnits {
 public:
  // Makes `text` a string of `length` units and gives them to be written (their values are not
  // set; the zero unit after them is).
  static jchar* make(CSmartString& text, std::size_t length);
};

// The class java.lang.String, held for the life of the VM (null, with nothing pending, when it
// cannot be found).
jclass stringClass(JNIEnv* env);

// A local reference of the calling thread, deleted when the holder goes (also while a Java
// exception is pending, as JNI allows).
class LocalRef {
 public:
  LocalRef() = default;
  explicit LocalRef(jobject ref) : m_ref(ref) {}
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;
  ~LocalRef() { reset(); }

  jobject get() const { return m_ref; }
  operator jobject() const { return m_ref; }
  explicit operator bool() const { return m_ref != nullptr; }
  void reset(jobject ref = nullptr) noexcept {
    if (m_ref != nullptr && m_ref != ref) {
      if (JNIEnv* env = currentEnv()) env->DeleteLocalRef(m_ref);
    }
    m_ref = ref;
  }
  jobject release() {
    jobject ref = m_ref;
    m_ref = nullptr;
    return ref;
  }

 private:
  jobject m_ref = nullptr;
};

// A Java exception the caller left pending is put aside while the holder lives, so that JNI
// calls can be made; when the holder goes, anything those calls left pending is cleared and the
// caller's exception is pending again.
class KeepPending {
 public:
  explicit KeepPending(JNIEnv* env) : m_env(env), m_saved(env->ExceptionOccurred()) {
    if (m_saved != nullptr) m_env->ExceptionClear();
  }
  KeepPending(const KeepPending&) = delete;
  KeepPending& operator=(const KeepPending&) = delete;
  ~KeepPending() {
    m_env->ExceptionClear();
    if (m_saved != nullptr) {
      m_env->Throw(m_saved);
      m_env->DeleteLocalRef(m_saved);
    }
  }

 private:
  JNIEnv* m_env;
  jthrowable m_saved;
};

// What the header of a class file names: the class itself, its super class and its interfaces
// (slash form, UTF-16). An empty super class name stands for none (java/lang/Object).
struct ClassFileBases {
  std::u16string thisClass;
  std::u16string superClass;
  std::vector<std::u16string> interfaces;
};

// Reads the header of a class file up to its interfaces. False, with the reason in `error`,
// when the bytes are not a well-formed class file that far.
bool readClassFileBases(const unsigned char* bytes, std::size_t size, ClassFileBases& bases, std::string& error);

// UTF-16 text as a CSmartString.
CSmartString toSmartString(const std::u16string& text);

// --- Calls from Java into C++ objects ----------------------------------------------------------

// One call from Java into a C++ object (a JNIInterface::Receiver), on the thread that makes it.
struct CallLevel {
  // The C++ object the call is inside of, or null: other threads read it while they wait for the
  // calls inside an object to end.
  std::atomic<const void*> target{nullptr};
  // The top of the native method's frame, or 0 when it is not known: the objects on the thread's
  // stack below it end before the call returns, and may hold the local references of the call's
  // arguments (see JObject_t).
  std::uintptr_t frameTop = 0;
  CallStack* stack = nullptr;
};

// The calls from Java into C++ objects that a thread is inside of, innermost last. Made on a
// thread's first such call and never freed: a thread that ends gives it back for the next new
// thread, so that other threads can always read it.
struct CallStack {
  static const unsigned kLevels = 16;
  // Levels beyond the first kLevels, in chunks made as they are needed.
  struct Chunk {
    static const unsigned kLevels = 64;
    CallLevel levels[kLevels];
    std::atomic<Chunk*> next{nullptr};
  };

  CallLevel levels[kLevels];
  std::atomic<Chunk*> deeper{nullptr};
  unsigned depth = 0;  // the calls the thread is inside of now
  // The stack of the thread that holds the call stack, [stackLow, stackHigh); both 0 when it
  // cannot be told (its calls' arguments are then held through global references).
  std::uintptr_t stackLow = 0;
  std::uintptr_t stackHigh = 0;
  std::atomic<bool> taken{false};
  CallStack* next = nullptr;  // every call stack made, for the threads that wait for calls
};

// The innermost call from Java of the calling thread, or null; where the library reads it on
// every copy of an object.
extern __thread CallLevel* tInnermostCall __attribute__((tls_model("initial-exec")));

// The calling thread's stack, [low, high); false when it cannot be told.
bool threadStack(std::uintptr_t& low, std::uintptr_t& high);

// Gives a thread's call stack back (the thread ends).
void releaseCalls(CallStack* calls) noexcept;

// Forgets the classes the library defined (their references died with the VM).
void forgetDefinedClasses() noexcept;

// The classes proxies look up may now be others: cached lookups are made again.
void lookupsChanged() noexcept;
// Lets the classes held for proxies go (deleted while the VM lives, forgotten once it is gone).
void forgetHeldClasses() noexcept;

}  // namespace detail
}  // namespace jni_helpers
