// JObject_t: a Java object held through one global reference shared by all copies, or through a
// local reference of a call from Java.
#include "RuntimeInternal.h"

#include "JNIInteface.h"

#include <algorithm>

namespace jni_helpers {

// The shared global reference and its share count. Deleting the holder deletes the reference. The
// reference is read and forgotten (clear) through different copies on different threads.
class GlobalRefHolder {
 public:
  explicit GlobalRefHolder(jobject r) : ref(r), count(1) {}
  GlobalRefHolder(const GlobalRefHolder&) = delete;
  GlobalRefHolder& operator=(const GlobalRefHolder&) = delete;
  virtual ~GlobalRefHolder() { detail::releaseGlobalRef(ref.load(std::memory_order_relaxed)); }

  // A Java object wrapped and let go on every call (an object result) costs no trip to the
  // heap: each thread keeps a few freed holders for its next ones.
  static void* operator new(std::size_t size) {
    if (void* block = detail::takeHolderBlock()) return block;
    return ::operator new(size);
  }
  static void operator delete(void* block) {
    if (!detail::keepHolderBlock(block)) ::operator delete(block);
  }

  // A JObject_t's holder may instead be a local reference of a call from Java with its lowest
  // bit set (references are aligned): an argument of the call, held by objects that end before
  // the call returns (detail::CallLevel), which share it without a count.
  static bool isLocal(const GlobalRefHolder* holder) { return (reinterpret_cast<std::uintptr_t>(holder) & 1) != 0; }
  static jobject localOf(const GlobalRefHolder* holder) {
    return reinterpret_cast<jobject>(reinterpret_cast<std::uintptr_t>(holder) & ~std::uintptr_t(1));
  }
  static GlobalRefHolder* ofLocal(jobject local) {
    return reinterpret_cast<GlobalRefHolder*>(reinterpret_cast<std::uintptr_t>(local) | 1);
  }

  // Whether `object` ends before the innermost call from Java of the calling thread returns: it
  // lies on the thread's own stack below the top of the call's native frame. An object anywhere
  // else (the heap, another thread's stack, a stack a coroutine or a sanitizer keeps apart) may
  // outlive the call.
  static bool endsWithCall(const void* object) {
    const detail::CallLevel* call = detail::tInnermostCall;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(object);
    return call != nullptr && at >= call->stack->stackLow && at < call->frameTop;
  }

  // The local reference that `object` holds (`holder`), which only the thread whose call made it
  // may use: such an object lies on that thread's stack. Another thread that reaches the object
  // (through a reference or a pointer) is refused, as JNI refuses a local reference of another
  // thread: it uses a copy made for it on the calling thread.
  static jobject localFor(const GlobalRefHolder* holder, const void* object) {
    const detail::CallLevel* call = detail::tInnermostCall;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(object);
    if (call == nullptr || at < call->stack->stackLow || at >= call->stack->stackHigh) {
      throw JVMException(
          "JObject_t: an argument of a call from Java is used on a thread other than the call's; "
          "give that thread a copy made on the calling thread (a lambda's capture by value)");
    }
    return localOf(holder);
  }

  // The holder that `copy` is to hold of `holder`, which `original` holds: shared, or for a
  // local reference that `copy` may outlive, a holder of a global reference of its own.
  static GlobalRefHolder* forCopy(GlobalRefHolder* holder, const JObject_t* original, const JObject_t* copy) {
    if (!isLocal(holder)) {
      holder->count.fetch_add(1, std::memory_order_relaxed);
      return holder;
    }
    const jobject local = localFor(holder, original);
    return endsWithCall(original) && endsWithCall(copy) ? holder : ofGlobal(local);
  }

  // A new holder of a global reference to `obj`; null for a null object.
  static GlobalRefHolder* ofGlobal(jobject obj) {
    if (obj == nullptr) return nullptr;
    jobject ref = JNIEnvHelper::NewGlobalRef(obj);
    if (ref == nullptr) return nullptr;
    try {
      return new GlobalRefHolder(ref);
    } catch (...) {
      detail::releaseGlobalRef(ref);
      throw;
    }
  }

  static GlobalRefHolder*& of(JObject_t& object) { return object.m_pHolder; }
  static GlobalRefHolder* of(const JObject_t& object) { return object.m_pHolder; }

  std::atomic<jobject> ref;
  std::atomic<long> count;
};

void JNIInterface::Receiver::hold(JObject_t& object, jobject local) {
  if (local == nullptr) return;
  GlobalRefHolder::of(object) = m_pLevel != nullptr && GlobalRefHolder::endsWithCall(&object)
                                    ? GlobalRefHolder::ofLocal(local)
                                    : GlobalRefHolder::ofGlobal(local);
}

jobject JNIInterface::Receiver::result(const JObject_t& object) {
  GlobalRefHolder* holder = GlobalRefHolder::of(object);
  if (holder == nullptr) return nullptr;
  // A local reference of the call lives until it returns.
  if (GlobalRefHolder::isLocal(holder)) return GlobalRefHolder::localOf(holder);
  const jobject ref = holder->ref.load(std::memory_order_relaxed);
  return ref != nullptr ? JNIEnvHelper::NewLocalRef(ref) : nullptr;
}

CSmartString javaStringText(jobject str) {
  if (str == nullptr) return CSmartString();
  JNIEnv* env = JNIEnvHelper::getEnv();
  detail::raiseIfPending(env);
  // A string function given another object brings the VM down.
  const jclass stringClass = detail::stringClass(env);
  if (stringClass == nullptr) throw JVMException("JStringHelper: the class java.lang.String cannot be found");
  if (!env->IsInstanceOf(str, stringClass)) throw JVMException("JStringHelper: the object is not a java.lang.String");
  return detail::stringUnits(env, static_cast<jstring>(str));
}

CSmartString detail::stringUnits(JNIEnv* env, jstring string) {
  // Neither call can raise: the string is one, and the region is all of it.
  const jsize length = env->GetStringLength(string);
  CSmartString text;
  jchar* units = TextUnits::make(text, static_cast<std::size_t>(length));
  if (versionOf(env) != JNI_VERSION_1_1) {
    env->GetStringRegion(string, 0, length, units);
    return text;
  }
  // A JNI 1.1 VM has no regions.
  const jchar* chars = env->GetStringChars(string, nullptr);
  if (chars == nullptr) {
    if (jthrowable thrown = env->ExceptionOccurred()) raisePending(env, thrown, 0, CSmartString());
    throw JVMException("JStringHelper: the characters of the string cannot be read");
  }
  std::copy(chars, chars + length, units);
  env->ReleaseStringChars(string, chars);
  return text;
}

}  // namespace jni_helpers

using jni_helpers::GlobalRefHolder;

JObject_t::JObject_t(const jobject obj) : m_pHolder(GlobalRefHolder::ofGlobal(obj)) {}

JObject_t::JObject_t(const JObject_t& other) : m_pHolder(other.m_pHolder) {
  if (m_pHolder != nullptr) m_pHolder = GlobalRefHolder::forCopy(m_pHolder, &other, this);
}

JObject_t::~JObject_t() { release(); }

JObject_t& JObject_t::operator=(const JObject_t& other) {
  Assign(other);
  return *this;
}

void JObject_t::Assign(const JObject_t& other) {
  if (m_pHolder == other.m_pHolder) return;
  GlobalRefHolder* holder = other.m_pHolder;
  if (holder != nullptr) holder = GlobalRefHolder::forCopy(holder, &other, this);
  release();
  m_pHolder = holder;
}

void JObject_t::Assign(const jobject obj) {
  GlobalRefHolder* holder = nullptr;
  try {
    holder = GlobalRefHolder::ofGlobal(obj);
  } catch (...) {
    release();
    throw;
  }
  release();
  m_pHolder = holder;
}

void JObject_t::AssignResult(jobject local) {
  GlobalRefHolder* holder = nullptr;
  if (local != nullptr) {
    // Nothing is pending after the checked call, and making a global reference raises no
    // Java exception: there is nothing to check here.
    JNIEnv* env = JNIEnvHelper::getEnv();
    jobject ref = env->NewGlobalRef(local);
    env->DeleteLocalRef(local);
    if (ref != nullptr) {
      try {
        holder = new GlobalRefHolder(ref);
      } catch (...) {
        jni_helpers::detail::releaseGlobalRef(ref);
        release();
        throw;
      }
    }
  }
  release();
  m_pHolder = holder;
}

JObject_t::operator jobject() const {
  if (m_pHolder == nullptr) return nullptr;
  return GlobalRefHolder::isLocal(m_pHolder) ? GlobalRefHolder::localFor(m_pHolder, this)
                                             : m_pHolder->ref.load(std::memory_order_relaxed);
}

bool JObject_t::isNullObject() const {
  return m_pHolder == nullptr ||
         (!GlobalRefHolder::isLocal(m_pHolder) && m_pHolder->ref.load(std::memory_order_relaxed) == nullptr);
}

void JObject_t::clear() {
  if (m_pHolder == nullptr) return;
  // Every copy that shares a global reference sees the object as null from now on.
  if (!GlobalRefHolder::isLocal(m_pHolder)) m_pHolder->ref.store(nullptr, std::memory_order_relaxed);
  release();
}

void JObject_t::release() {
  GlobalRefHolder* holder = m_pHolder;
  m_pHolder = nullptr;
  if (holder != nullptr && !GlobalRefHolder::isLocal(holder) &&
      holder->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete holder;
}
