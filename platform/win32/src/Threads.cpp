// Critical sections, thread-local slots and thread helpers.
#include "Internal.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::recursive_mutex* mutexOf(CRITICAL_SECTION* cs) {
  // A null section gives a null mutex, so Enter and Leave do nothing on null.
  return cs != nullptr ? static_cast<std::recursive_mutex*>(cs->impl) : nullptr;
}

// Slot numbers are the dynamic linker's thread keys; this table tells which are ours and live.
constexpr unsigned kMaxSlots = PTHREAD_KEYS_MAX;
// Indexed by pthread key. Release on store and acquire on load let another thread see a slot as
// live once allocSlot has marked it.
std::atomic<bool> gSlotLive[kMaxSlots];

DWORD allocSlot(void (*destructor)(void*)) {
  pthread_key_t key;
  if (pthread_key_create(&key, destructor) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return TLS_OUT_OF_INDEXES;
  }
  // A key past the table cannot be tracked, so it is given back and reported as out of indexes.
  if (key >= kMaxSlots) {
    pthread_key_delete(key);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return TLS_OUT_OF_INDEXES;
  }
  gSlotLive[key].store(true, std::memory_order_release);
  return static_cast<DWORD>(key);
}

bool slotLive(DWORD index) { return index < kMaxSlots && gSlotLive[index].load(std::memory_order_acquire); }

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
  // The mutex is recursive, so the owning thread may enter again and must leave once for each
  // enter.
  if (cs != nullptr) cs->impl = new std::recursive_mutex();
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
  if (auto* m = mutexOf(cs)) m->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* cs) {
  if (auto* m = mutexOf(cs)) m->unlock();
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
  if (cs == nullptr) return;
  delete mutexOf(cs);
  // With impl cleared, later Enter or Leave calls on this section find no mutex and do nothing.
  cs->impl = nullptr;
}

LPVOID TlsGetValue(DWORD index) {
  if (!slotLive(index)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The last error is set on success too, so a caller can tell a stored null from an invalid slot.
  SetLastError(ERROR_SUCCESS);
  return pthread_getspecific(static_cast<pthread_key_t>(index));
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
  if (!slotLive(index)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pthread_setspecific(static_cast<pthread_key_t>(index), value) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

// This is the kernel's thread id, not the pthread_t value.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

namespace win32 {

DWORD tlsAllocWithDestructor(void (*destructor)(void*)) { return allocSlot(destructor); }

}  // namespace win32
