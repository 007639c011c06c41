// The per-thread JNI environment, the library's entry point and the thread-exit hook.
#include "RuntimeInternal.h"

#include "Win32.h"

#include <pthread.h>

#include <cstdio>
#include <new>

namespace jni_helpers {
namespace detail {

std::atomic<JavaVM*> gVm{nullptr};
std::atomic<unsigned> gGeneration{1};
std::atomic<bool> gVmGone{false};
std::atomic<jint> gVmVersion{0};

namespace {

// The thread-local slot of the environment records; allocated when the library is loaded.
std::atomic<DWORD> gSlot{TLS_OUT_OF_INDEXES};

// The calling thread's record as the slot holds it, kept at hand for the calls of the wrappers.
thread_local ThreadRecord* tRecord __attribute__((tls_model("initial-exec"))) = nullptr;

// Runs when a thread that used the library ends. A thread the library attached to the VM is
// detached while the VM lives (DestroyJavaVM waits for the thread that created the VM); a daemon
// thread not once the VM is being destroyed. Threads whose environment came from Java are left
// alone.
void threadEnds(void* value) {
  ThreadRecord* record = static_cast<ThreadRecord*>(value);
  if (tRecord == record) tRecord = nullptr;
  JavaVM* vm = record->attachedTo;
  if (record->calls != nullptr) releaseCalls(record->calls);
  if (vm != nullptr && record->env != nullptr && record->generation == gGeneration.load() && detachable(record, vm))
    vm->DetachCurrentThread();
  for (int i = 0; i < record->holderBlockCount; ++i) ::operator delete(record->holderBlocks[i]);
  delete record;
}

ThreadRecord* existingRecord() {
  if (ThreadRecord* record = tRecord) return record;
  const DWORD slot = gSlot.load(std::memory_order_acquire);
  if (slot == TLS_OUT_OF_INDEXES) return nullptr;
  ThreadRecord* record = static_cast<ThreadRecord*>(TlsGetValue(slot));
  tRecord = record;
  return record;
}

// The library's entry point: the slot exists for the rest of the process. The library is never
// unloaded (it is linked with -z nodelete), and its slot is not freed as the process exits: the
// threads that Java runs go on calling C++ implementations until the process has ended, each new
// one storing its environment in the slot.
__attribute__((constructor)) void libraryLoaded() {
  const DWORD slot = win32::tlsAllocWithDestructor(threadEnds);
  if (slot == TLS_OUT_OF_INDEXES) {
    std::fprintf(stderr, "KAVRINLIB: no thread-local slot is available; Java cannot be used\n");
    return;
  }
  gSlot.store(slot, std::memory_order_release);
}

}  // namespace

ThreadRecord* currentRecord() {
  if (ThreadRecord* record = existingRecord()) return record;
  const DWORD slot = gSlot.load(std::memory_order_acquire);
  if (slot == TLS_OUT_OF_INDEXES) return nullptr;
  ThreadRecord* record = new (std::nothrow) ThreadRecord;
  if (record == nullptr) return nullptr;
  if (!TlsSetValue(slot, record)) {
    delete record;
    return nullptr;
  }
  tRecord = record;
  return record;
}

JNIEnv* currentEnv() {
  ThreadRecord* record = existingRecord();
  if (record == nullptr || record->env == nullptr || record->generation != gGeneration.load(std::memory_order_relaxed))
    return nullptr;
  return record->env;
}

void storeEnv(JNIEnv* env, JavaVM* attachedTo, bool daemon) {
  if (ThreadRecord* record = currentRecord()) {
    record->env = env;
    record->generation = gGeneration.load();
    record->attachedTo = attachedTo;
    record->daemon = attachedTo != nullptr && daemon;
    record->version = env->GetVersion();
    gVmVersion.store(record->version);
  }
}

bool detachable(const ThreadRecord* record, JavaVM* vm) {
  return vm != nullptr && vm == gVm.load() && !(record->daemon && gVmGone.load());
}

jint versionOf(JNIEnv* env) {
  ThreadRecord* record = existingRecord();
  if (record != nullptr && record->env == env && record->version != 0) return record->version;
  return env->GetVersion();
}

void* takeHolderBlock() noexcept {
  ThreadRecord* record = existingRecord();
  if (record == nullptr || record->holderBlockCount == 0) return nullptr;
  return record->holderBlocks[--record->holderBlockCount];
}

bool keepHolderBlock(void* block) noexcept {
  ThreadRecord* record = existingRecord();
  if (record == nullptr || record->holderBlockCount == ThreadRecord::kHolderBlocks) return false;
  record->holderBlocks[record->holderBlockCount++] = block;
  return true;
}

namespace {

// The least stack a thread attaches with: the VM refuses smaller ones itself, except the smallest,
// over which its guard zones do not fit.
const std::size_t kLeastStack = 64 * 1024;

// The size of the calling thread's stack, or 0 when it cannot be told.
std::size_t stackSize() {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
  return threadStack(low, high) ? high - low : 0;
}

}  // namespace

bool threadStack(std::uintptr_t& low, std::uintptr_t& high) {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return false;
  void* address = nullptr;
  std::size_t size = 0;
  const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0 && size != 0;
  pthread_attr_destroy(&attributes);
  if (!known) return false;
  low = reinterpret_cast<std::uintptr_t>(address);
  high = low + size;
  return true;
}

bool stackTooSmall() {
  const std::size_t size = stackSize();
  return size != 0 && size < kLeastStack;
}

std::string withoutEnvironment(long attached) {
  std::string why = "Environment not initialized";
  if (gVmGone.load()) return why;
  // A proxy made before the VM (a global one, say) is told what comes first.
  if (gVm.load() == nullptr) return why + ": no Java VM is loaded (JVM::load comes first)";
  why += ": the Java VM did not attach the thread (" + std::to_string(attached) + ")";
  const std::size_t size = stackSize();
  if (size != 0 && size < 1024 * 1024)
    why += ", whose stack of " + std::to_string(size / 1024) + " KB may be too small for the VM";
  return why;
}

void releaseGlobalRef(jobject ref) noexcept {
  if (ref == nullptr || gVmGone.load()) return;
  if (JNIEnv* env = currentEnv()) {
    env->DeleteGlobalRef(ref);
    return;
  }
  // A thread without an environment of the library's is attached for the deletion only; a
  // thread the application attached itself stays attached.
  if (JVM::attachCurrentThread() != JNI_OK) return;
  ThreadRecord* record = existingRecord();
  if (JNIEnv* env = currentEnv()) env->DeleteGlobalRef(ref);
  if (record != nullptr && record->attachedTo != nullptr)
    JVM::detachCurrentThread();
  else if (record != nullptr)
    record->env = nullptr;  // the thread is left as it was found
}

}  // namespace detail

void JNIEnvHelper::init(JNIEnv* env) {
  if (env == nullptr || detail::currentEnv() != nullptr) return;
  detail::storeEnv(env, nullptr);
}

void JNIEnvHelper::deinit() {
  if (detail::ThreadRecord* record = detail::currentRecord()) {
    record->env = nullptr;
    record->attachedTo = nullptr;
    record->daemon = false;
  }
}

bool JNIEnvHelper::isInitialized() { return detail::currentEnv() != nullptr; }

JNIEnv* JNIEnvHelper::getEnv() {
  if (JNIEnv* env = detail::currentEnv()) return env;
  const long attached = JVM::attachCurrentThread();
  if (JNIEnv* env = detail::currentEnv()) return env;
  throw EnvironmentNotInitializedException(detail::withoutEnvironment(attached).c_str());
}

}  // namespace jni_helpers
