// JNIInterface: a C++ object as the peer of a Java object of a generated class whose methods
// forward to native methods. The class is found, or defined from the bytes the generated C++
// class carries; its natives are registered once per VM. The Java object's "peer" field numbers a
// link: the C++ objects that share the Java object, through which its calls reach one of them.
// A call finds its object and marks itself inside it without a lock (each thread in a call stack
// of its own); the thread that ends an object's calls waits for the marks to go.
#include "RuntimeInternal.h"

#include "JNIInteface.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace jni_helpers {

namespace {

using detail::LocalRef;

// One lock for the classes defined and registered, and every set-up. Recursive: the Java
// constructor of a delegator may make another JNIInterface on the same thread.
std::recursive_mutex& instanceLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

// The classes this library defined, by name (global references). A class defined into a class
// loader of its own cannot be found with FindClass, and cannot be defined twice.
std::map<std::string, jclass>& definedClasses() {
  static std::map<std::string, jclass>* classes = new std::map<std::string, jclass>;
  return *classes;
}

// The classes whose natives are registered, by name, with the VM life they were registered in.
// They stay registered: a Java object that outlives every C++ object of its class still reaches
// its native methods, which tell it that its C++ object is gone.
std::map<std::string, unsigned>& registeredClasses() {
  static std::map<std::string, unsigned>* classes = new std::map<std::string, unsigned>;
  return *classes;
}

const char kCreating[] = "Creating Interface Implementation:\r\n";

// Rethrows the exception being handled as a failure to set an object up.
[[noreturn]] void rethrowAsCreationFailure() {
  try {
    throw;
  } catch (const JVMException& e) {
    throw JVMException(CSmartString(kCreating) + e.getMessage(), e);
  } catch (const BaseException& e) {
    // The runtime's own errors ("Environment not initialized") keep their text.
    throw JVMException(CSmartString(kCreating) + e.getMessage());
  } catch (...) {
    throw JVMException("JNIInterface: System Error");
  }
}

// A new global reference of the class `found` (`name`). Throws when there is no class.
jclass heldClass(jobject found, const CSmartString& name) {
  if (found == nullptr)
    throw JVMException(CSmartString("The class ") + name + CSmartString(" was neither found nor defined"));
  return static_cast<jclass>(JNIEnvHelper::NewGlobalRef(found));
}

// Registers the natives of `clazz` (`key`) unless this VM has them already. Called with the
// instance lock held.
void registerOnce(const std::string& key, jclass clazz, const JNINativeMethod* methods, int count) {
  const unsigned generation = detail::gGeneration.load();
  const auto known = registeredClasses().find(key);
  if (known != registeredClasses().end() && known->second == generation) return;
  detail::registerNatives(clazz, methods, count);
  registeredClasses()[key] = generation;
}

// The class `key` as the library defined it before, or as the VM finds it; a local reference
// or null (nothing left pending).
jclass knownClass(const std::string& key, const CSmartString& name) {
  const auto defined = definedClasses().find(key);
  if (defined != definedClasses().end()) return static_cast<jclass>(JNIEnvHelper::NewLocalRef(defined->second));
  return JNIEnvHelper::FindClass(name);
}

// A base class or interface named in generated class bytes, found as proxies find their
// classes: through the library's loader first, then the VM's.
jclass findBase(const CSmartString& name) {
  if (jclass found = _simple_class_loader::getClass(name)) return found;
  return JNIEnvHelper::FindClass(name);
}

// The class loader to define the class of `bytes` into: the loader of its super class or of
// an interface, whichever is not a boot class, the super class first (the generated class
// must see what it extends or implements). Null for the boot loader: classes under java/, and
// classes whose bases are all boot classes or cannot be found. A local reference.
jobject loaderFor(const std::string& key, const signed char* bytes, int byteCount) {
  if (key.compare(0, 5, "java/") == 0 || bytes == nullptr || byteCount <= 0) return nullptr;
  detail::ClassFileBases bases;
  std::string error;
  if (!detail::readClassFileBases(reinterpret_cast<const unsigned char*>(bytes), static_cast<std::size_t>(byteCount),
                                  bases, error))
    return nullptr;  // DefineClass reports what is wrong with the bytes
  std::vector<std::u16string> candidates;
  if (!bases.superClass.empty()) candidates.push_back(bases.superClass);
  candidates.insert(candidates.end(), bases.interfaces.begin(), bases.interfaces.end());

  LocalRef classClass(JNIEnvHelper::FindClass("java/lang/Class"));
  if (!classClass) return nullptr;
  const jmethodID getClassLoader =
      JNIEnvHelper::GetMethodID(static_cast<jclass>(classClass.get()), "getClassLoader", "()Ljava/lang/ClassLoader;");
  for (const std::u16string& candidate : candidates) {
    LocalRef base(findBase(detail::toSmartString(candidate)));
    if (!base) continue;
    if (jobject loader = JNIEnvHelper::CallObjectMethod(base, getClassLoader)) return loader;
  }
  return nullptr;
}

// A new global reference of `clazz` for a copy. Never throws: null when there is no class or no
// reference could be made.
jclass takeClass(jclass clazz) noexcept {
  if (clazz == nullptr || detail::gVmGone.load()) return nullptr;
  try {
    JNIEnv* env = JNIEnvHelper::getEnv();
    detail::KeepPending keep(env);
    return static_cast<jclass>(env->NewGlobalRef(clazz));
  } catch (...) {
    return nullptr;
  }
}

// --- Calls: the C++ objects that threads' calls from Java are inside of ------------------------

// A call from Java publishes the C++ object it is inside of in its thread's call stack and then
// reads again which object receives the Java object's calls; a thread that stops the calls into
// an object makes another object (or none) the receiver and then reads every thread's call
// stack. One of the two sees the other. With the kernel's expedited memory barrier the ending
// thread orders every other thread's memory for it, and a call publishes its object with a plain
// store; without it, both sides use sequentially consistent operations.
#if defined(__SANITIZE_THREAD__)
#define KAVRIN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KAVRIN_THREAD_SANITIZER 1
#endif
#endif
bool expeditedBarrierRegistered() {
#if defined(KAVRIN_THREAD_SANITIZER)
  return false;  // the sanitizer cannot see the kernel's barrier
#else
  const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
  return commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
         syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
#endif
}
const bool gExpedited = expeditedBarrierRegistered();

// Every call stack made, newest first; entries are never removed.
std::atomic<detail::CallStack*> gCallStacks{nullptr};

// The calling thread's call stack, once it made a call from Java.
__thread detail::CallStack* tCalls __attribute__((tls_model("initial-exec"))) = nullptr;

// The level of `calls` at `depth`, made when `make` is set and it does not exist yet (throws
// std::bad_alloc); null when it does not exist.
detail::CallLevel* deepLevelAt(detail::CallStack* calls, unsigned depth, bool make);
inline detail::CallLevel* levelAt(detail::CallStack* calls, unsigned depth, bool make) {
  return depth < detail::CallStack::kLevels ? &calls->levels[depth] : deepLevelAt(calls, depth, make);
}
detail::CallLevel* deepLevelAt(detail::CallStack* calls, unsigned depth, bool make) {
  depth -= detail::CallStack::kLevels;
  std::atomic<detail::CallStack::Chunk*>* next = &calls->deeper;
  for (;;) {
    detail::CallStack::Chunk* chunk = next->load(std::memory_order_acquire);
    if (chunk == nullptr) {
      if (!make) return nullptr;
      chunk = new detail::CallStack::Chunk;
      for (detail::CallLevel& level : chunk->levels) level.stack = calls;
      next->store(chunk, std::memory_order_release);
    }
    if (depth < detail::CallStack::Chunk::kLevels) return &chunk->levels[depth];
    depth -= detail::CallStack::Chunk::kLevels;
    next = &chunk->next;
  }
}

// The calling thread's call stack: one that an ended thread gave back, or a new one. Throws
// std::bad_alloc.
detail::CallStack* claimCalls() {
  detail::CallStack* calls = nullptr;
  for (detail::CallStack* known = gCallStacks.load(std::memory_order_acquire); known != nullptr; known = known->next) {
    bool taken = false;
    if (!known->taken.load(std::memory_order_relaxed) &&
        known->taken.compare_exchange_strong(taken, true, std::memory_order_acq_rel)) {
      calls = known;
      break;
    }
  }
  if (calls == nullptr) {
    calls = new detail::CallStack;
    calls->taken.store(true, std::memory_order_relaxed);
    for (detail::CallLevel& level : calls->levels) level.stack = calls;
    // Sequentially consistent: a thread that ends an object's calls and finds no call stack but
    // its own is seen by this one's first call (see waitForCalls).
    calls->next = gCallStacks.load(std::memory_order_relaxed);
    while (
        !gCallStacks.compare_exchange_weak(calls->next, calls, std::memory_order_seq_cst, std::memory_order_relaxed)) {
    }
  }
  calls->depth = 0;
  if (!detail::threadStack(calls->stackLow, calls->stackHigh)) calls->stackLow = calls->stackHigh = 0;
  // Given back when the thread ends; a thread without a record keeps it.
  if (detail::ThreadRecord* record = detail::currentRecord()) record->calls = calls;
  tCalls = calls;
  return calls;
}

// Whether a call of a thread other than the calling one is inside `object`.
bool otherCallsInside(const JNIInterface* object) {
  const detail::CallStack* own = tCalls;
  for (detail::CallStack* calls = gCallStacks.load(std::memory_order_seq_cst); calls != nullptr; calls = calls->next) {
    if (calls == own) continue;
    for (const detail::CallLevel& level : calls->levels) {
      if (level.target.load(std::memory_order_seq_cst) == object) return true;
    }
    for (const detail::CallStack::Chunk* chunk = calls->deeper.load(std::memory_order_acquire); chunk != nullptr;
         chunk = chunk->next.load(std::memory_order_acquire)) {
      for (const detail::CallLevel& level : chunk->levels) {
        if (level.target.load(std::memory_order_seq_cst) == object) return true;
      }
    }
  }
  return false;
}

// Waits until no thread but the calling one is inside a call of `object`, which no longer
// receives calls. Never throws.
void waitForCalls(const JNIInterface* object) noexcept {
  // Where no other thread ever made a call, none is making one.
  bool others = false;
  for (detail::CallStack* calls = gCallStacks.load(std::memory_order_seq_cst); calls != nullptr && !others;
       calls = calls->next)
    others = calls != tCalls;
  if (!others) return;
  if (gExpedited) syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
  for (unsigned round = 0; otherCallsInside(object); ++round) {
    if (round < 64)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(round < 256 ? 50 : 1000));
  }
}

// --- Links: the C++ objects that share a Java object --------------------------------------------

// A C++ object that shares a Java object.
struct Sharer {
  const JNIInterface* object;
  bool ending;
};

// The C++ objects that share one Java object, in the order in which they joined: the first one
// that is not ending receives the Java object's calls. Links live in a table and are never freed,
// so that a number a Java object kept is always safe to look up; a link whose last sharer has gone
// starts a new generation, and the numbers of the old one find nothing. The lock guards the
// sharers; calls read the receiver and the generation without it.
struct Link {
  std::mutex lock;
  std::atomic<const JNIInterface*> receiver{nullptr};
  std::uint32_t index = 0;  // the place in the table
  std::atomic<std::uint32_t> generation{1};
  std::vector<Sharer> sharers;

  Sharer* find(const JNIInterface* object) {
    for (Sharer& sharer : sharers) {
      if (sharer.object == object) return &sharer;
    }
    return nullptr;
  }
  // The first sharer that is not ending, or null. Called with the lock held.
  const JNIInterface* firstLiving() const {
    for (const Sharer& sharer : sharers) {
      if (!sharer.ending) return sharer.object;
    }
    return nullptr;
  }
  // The number a Java object holds for the link's present generation: the generation above the
  // place + 1, so that 0 is no link.
  jlong number() const {
    return static_cast<jlong>((static_cast<std::uint64_t>(generation.load()) << 32) |
                              (static_cast<std::uint64_t>(index) + 1));
  }
};

const unsigned kChunkBits = 10;
const std::uint32_t kChunkSize = 1u << kChunkBits;
const std::uint32_t kChunks = 4096;  // up to four million Java objects with C++ peers at a time

// The table: chunks of links, made as they are needed and kept.
std::atomic<Link*> gChunks[kChunks];

struct LinkTable {
  std::mutex lock;
  std::uint32_t made = 0;           // links made so far
  std::vector<std::uint32_t> free;  // places of links without sharers
};

LinkTable& linkTable() {
  static LinkTable* table = new LinkTable;
  return *table;
}

inline Link* linkAt(std::uint32_t index) {
  if (index >= kChunks * kChunkSize) return nullptr;
  Link* chunk = gChunks[index >> kChunkBits].load(std::memory_order_acquire);
  return chunk != nullptr ? &chunk[index & (kChunkSize - 1)] : nullptr;
}

// A link without sharers. Throws JVMException when the table is full.
Link* freeLink() {
  LinkTable& table = linkTable();
  std::lock_guard<std::mutex> lock(table.lock);
  if (!table.free.empty()) {
    const std::uint32_t index = table.free.back();
    table.free.pop_back();
    return linkAt(index);
  }
  if (table.made == kChunks * kChunkSize) throw JVMException("JNIInterface: too many Java objects with C++ objects");
  const std::uint32_t index = table.made;
  if ((index & (kChunkSize - 1)) == 0) {
    Link* chunk = new Link[kChunkSize];
    for (std::uint32_t i = 0; i < kChunkSize; ++i) chunk[i].index = index + i;
    gChunks[index >> kChunkBits].store(chunk, std::memory_order_release);
  }
  ++table.made;
  return linkAt(index);
}

// Puts a link without sharers back into the table for another Java object. Never throws.
void freeAgain(Link* link) noexcept {
  LinkTable& table = linkTable();
  std::lock_guard<std::mutex> lock(table.lock);
  try {
    table.free.push_back(link->index);
  } catch (...) {
    // The link is not used again.
  }
}

// A link whose one sharer, and receiver, is `object`, for a new Java object.
Link* newLink(const JNIInterface* object) {
  Link* link = freeLink();
  {
    std::lock_guard<std::mutex> lock(link->lock);
    try {
      link->sharers.push_back(Sharer{object, false});
      link->receiver.store(object, std::memory_order_release);
      return link;
    } catch (...) {
    }
  }
  freeAgain(link);
  throw JVMException("JNIInterface: out of memory");
}

// Links the new Java object `object` to `owner`: `slot` (the owner's link) holds the link before
// the object's field "peer" is given the link's number, so that a failure lets it go.
void linkNewObject(const JNIInterface* owner, void*& slot, jobject object, jfieldID peer) {
  Link* link = newLink(owner);
  slot = link;
  JNIEnvHelper::SetLongField(object, peer, link->number());
}

// `object` shares the link's Java object from now on (and receives its calls when no other
// object does); false when it could not join.
bool join(Link* link, const JNIInterface* object) noexcept {
  if (link == nullptr) return false;
  std::lock_guard<std::mutex> lock(link->lock);
  try {
    link->sharers.push_back(Sharer{object, false});
  } catch (...) {
    return false;
  }
  if (link->receiver.load(std::memory_order_relaxed) == nullptr)
    link->receiver.store(object, std::memory_order_release);
  return true;
}

// `object` no longer shares the link's Java object: new calls go to the next sharer at once, and
// the calls that other threads are making into `object` are waited for (those of the calling
// thread go on). The last sharer to go frees the link. Never throws.
void leave(Link* link, const JNIInterface* object) noexcept {
  if (link == nullptr) return;
  bool received = false;
  {
    std::lock_guard<std::mutex> lock(link->lock);
    Sharer* sharer = link->find(object);
    if (sharer == nullptr) return;
    sharer->ending = true;
    // Only the receiver has calls inside it.
    received = link->receiver.load(std::memory_order_relaxed) == object;
    if (received) link->receiver.store(link->firstLiving(), std::memory_order_seq_cst);
  }
  if (received) waitForCalls(object);
  {
    std::lock_guard<std::mutex> lock(link->lock);
    link->sharers.erase(link->sharers.begin() + (link->find(object) - link->sharers.data()));
    if (!link->sharers.empty()) return;
    std::uint32_t next = link->generation.load(std::memory_order_relaxed) + 1;
    link->generation.store(next == 0 ? 1 : next, std::memory_order_seq_cst);
  }
  freeAgain(link);
}

}  // namespace

namespace detail {

void forgetDefinedClasses() noexcept {
  try {
    std::lock_guard<std::recursive_mutex> lock(instanceLock());
    for (auto& entry : definedClasses()) releaseGlobalRef(entry.second);
    definedClasses().clear();
  } catch (...) {
  }
}

__thread CallLevel* tInnermostCall __attribute__((tls_model("initial-exec"))) = nullptr;

void releaseCalls(CallStack* calls) noexcept {
  if (tCalls == calls) {
    tCalls = nullptr;
    tInnermostCall = nullptr;
  }
  // A thread that ended inside a call leaves nobody waiting for it.
  for (unsigned depth = 0; depth < calls->depth; ++depth) {
    if (CallLevel* level = levelAt(calls, depth, false)) level->target.store(nullptr, std::memory_order_release);
  }
  calls->depth = 0;
  calls->taken.store(false, std::memory_order_release);
}

}  // namespace detail

JNIInterface::Receiver::Receiver(jlong peer, const void* frame) : m_pObject(nullptr), m_pLevel(nullptr) {
  const std::uint64_t number = static_cast<std::uint64_t>(peer);
  const std::uint32_t place = static_cast<std::uint32_t>(number & 0xFFFFFFFFu);
  Link* link = place != 0 ? linkAt(place - 1) : nullptr;
  if (link == nullptr) return;
  detail::CallStack* calls = tCalls != nullptr ? tCalls : claimCalls();
  detail::CallLevel* level = levelAt(calls, calls->depth, true);
  for (;;) {
    const JNIInterface* object = link->receiver.load(std::memory_order_acquire);
    if (object == nullptr) return;
    if (gExpedited) {
      level->target.store(object, std::memory_order_relaxed);
      std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
      level->target.store(object, std::memory_order_seq_cst);
    }
    if (link->receiver.load(std::memory_order_seq_cst) == object) {
      // A link that serves another Java object now is none of this one's.
      if (link->generation.load(std::memory_order_acquire) != static_cast<std::uint32_t>(number >> 32)) {
        level->target.store(nullptr, std::memory_order_relaxed);
        return;
      }
      level->frameTop = reinterpret_cast<std::uintptr_t>(frame);
      m_pObject = const_cast<JNIInterface*>(object);
      m_pLevel = level;
      ++calls->depth;
      detail::tInnermostCall = level;
      return;
    }
    level->target.store(nullptr, std::memory_order_relaxed);
  }
}

JNIInterface::Receiver::~Receiver() {
  if (m_pLevel == nullptr) return;
  detail::CallLevel* level = static_cast<detail::CallLevel*>(m_pLevel);
  detail::CallStack* calls = level->stack;
  level->frameTop = 0;
  // The object may end once no call is inside it.
  level->target.store(nullptr, std::memory_order_release);
  detail::tInnermostCall = --calls->depth != 0 ? levelAt(calls, calls->depth - 1, false) : nullptr;
}

JNIInterface::JNIInterface() : m_clazz(nullptr), m_ctorID(nullptr), m_pLink(nullptr) {}

JNIInterface::JNIInterface(const JNIInterface& other)
    : JObject_t(other), m_clazz(nullptr), m_ctorID(other.m_ctorID), m_delegate(other.m_delegate), m_pLink(nullptr) {
  // A class derived from this one initialises the virtual base itself, and may leave it empty.
  JObject_t::Assign(other);
  try {
    m_className = other.m_className;
  } catch (...) {
  }
  m_clazz = takeClass(other.m_clazz);
  if (join(static_cast<Link*>(other.m_pLink), this)) m_pLink = other.m_pLink;
}

JNIInterface& JNIInterface::operator=(const JNIInterface& other) {
  if (this == &other) return *this;
  jclass taken = takeClass(other.m_clazz);
  letGo();
  m_clazz = taken;
  m_className = other.m_className;
  m_ctorID = other.m_ctorID;
  m_delegate = other.m_delegate;
  JObject_t::operator=(other);
  if (join(static_cast<Link*>(other.m_pLink), this)) m_pLink = other.m_pLink;
  return *this;
}

JNIInterface::~JNIInterface() { letGo(); }

void JNIInterface::endJavaCalls() {
  leave(static_cast<Link*>(m_pLink), this);
  m_pLink = nullptr;
}

void JNIInterface::letGo() {
  endJavaCalls();
  detail::releaseGlobalRef(m_clazz);
  m_clazz = nullptr;
}

void JNIInterface::init(CSmartString className, const JNINativeMethod* methods, int methodCount,
                        const signed char* classBytes, int byteCount) {
  // Not under the lock: the calls inside the object may be set-ups of their own.
  letGo();
  std::lock_guard<std::recursive_mutex> lock(instanceLock());
  try {
    m_className = className;
    const std::string key = detail::jniText(className);
    LocalRef found(knownClass(key, className));
    if (!found) found.reset(getClass(className, classBytes, byteCount));
    JNIEnvHelper::exceptionCheck(0, CSmartString());
    m_clazz = heldClass(found, className);

    m_ctorID = JNIEnvHelper::GetMethodID(m_clazz, "<init>", "()V");
    const jfieldID peer = JNIEnvHelper::GetFieldID(m_clazz, "peer", "J");
    registerOnce(key, m_clazz, methods, methodCount);
    LocalRef object(JNIEnvHelper::NewObject(m_clazz, m_ctorID));
    linkNewObject(this, m_pLink, object, peer);
    Assign(object.get());
  } catch (...) {
    letGo();
    rethrowAsCreationFailure();
  }
}

void JNIInterface::init(JObject_t delegate, CSmartString className, const JNINativeMethod* methods, int methodCount,
                        const signed char* classBytes, int byteCount, CSmartString ctorSignature, jvalue* ctorArgs) {
  try {
    JNIEnvHelper::getEnv();  // a thread without an environment is attached
  } catch (...) {
    rethrowAsCreationFailure();
  }
  if (delegate.isNullObject()) return;
  // Not under the lock: the calls inside the object may be set-ups of their own.
  letGo();
  std::lock_guard<std::recursive_mutex> lock(instanceLock());
  try {
    m_delegate = delegate;
    m_className = className;
    const std::string key = detail::jniText(className);
    LocalRef found(knownClass(key, className));
    if (!found) {
      found.reset(getClass(className, classBytes, byteCount));
      JNIEnvHelper::exceptionCheck(0, CSmartString());
    }
    m_clazz = heldClass(found, className);
    registerOnce(key, m_clazz, methods, methodCount);

    // Calls from the delegated class's constructor find no C++ object yet: the class's own
    // methods run.
    LocalRef object;
    if (ctorArgs != nullptr) {
      m_ctorID = JNIEnvHelper::GetMethodID(m_clazz, "<init>", ctorSignature);
      object.reset(JNIEnvHelper::NewObjectA(m_clazz, m_ctorID, ctorArgs));
    } else {
      m_ctorID = JNIEnvHelper::GetMethodID(m_clazz, "<init>", "()V");
      object.reset(JNIEnvHelper::NewObject(m_clazz, m_ctorID));
    }
    const jfieldID peer = JNIEnvHelper::GetFieldID(m_clazz, "peer", "J");
    linkNewObject(this, m_pLink, object, peer);
    Assign(object.get());
  } catch (...) {
    letGo();
    rethrowAsCreationFailure();
  }
}

JObject_t JNIInterface::getDelegator() { return m_delegate; }

jclass JNIInterface::getClass(CSmartString name, const signed char* classBytes, int byteCount) {
  std::lock_guard<std::recursive_mutex> lock(instanceLock());
  const std::string key = detail::jniText(name);
  LocalRef loader(loaderFor(key, classBytes, byteCount));
  LocalRef defined(JNIEnvHelper::DefineClass(name, loader, classBytes, byteCount));
  if (defined) {
    jclass kept = static_cast<jclass>(JNIEnvHelper::NewGlobalRef(defined));
    if (kept != nullptr) definedClasses()[key] = kept;
    // Proxies of the class may find it now.
    detail::lookupsChanged();
  }
  return static_cast<jclass>(defined.release());
}

}  // namespace jni_helpers
