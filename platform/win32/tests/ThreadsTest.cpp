// Critical sections, thread-local slots and the per-thread last error.
#include "Win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// The owner enters twice, so it must leave twice before the other thread can get in.
TEST(Threads, CriticalSectionIsRecursiveAndExcludesOthers) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // the owner enters again without blocking
  std::atomic<bool> otherIn{false};
  std::thread other([&] {
    EnterCriticalSection(&cs);
    otherIn = true;
    LeaveCriticalSection(&cs);
  });
  // The pause gives the other thread time to block in EnterCriticalSection. It only shows that the
  // thread did not get in within 50 ms.
  Sleep(50);
  EXPECT_FALSE(otherIn);
  LeaveCriticalSection(&cs);
  Sleep(50);
  EXPECT_FALSE(otherIn);  // still held once
  LeaveCriticalSection(&cs);
  other.join();
  EXPECT_TRUE(otherIn);
  DeleteCriticalSection(&cs);
  EXPECT_EQ(cs.impl, nullptr);
}

// Eight threads each add 5000, so the count should reach 40000; any lost update would leave it
// lower.
TEST(Threads, CriticalSectionGuardsSharedCounter) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  DeleteCriticalSection(&cs);
}

TEST(Threads, SlotsHoldOneValuePerThread) {
  // A null destructor gives a slot with no thread-exit callback.
  const DWORD slot = win32::tlsAllocWithDestructor(nullptr);
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int mine = 1;
  int theirs = 2;
  ASSERT_TRUE(TlsSetValue(slot, &mine));
  // This starts non-null so that the check below passes only if the new thread really read null.
  void* seenBefore = &mine;
  void* seenAfter = nullptr;
  std::thread([&] {
    seenBefore = TlsGetValue(slot);  // a new thread starts empty
    TlsSetValue(slot, &theirs);
    seenAfter = TlsGetValue(slot);
  }).join();
  EXPECT_EQ(seenBefore, nullptr);
  EXPECT_EQ(seenAfter, &theirs);
  EXPECT_EQ(TlsGetValue(slot), &mine);
  // A successful TlsGetValue is expected to clear the last error, so that a stored null can be
  // told apart from a failure.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(TlsGetValue(TLS_OUT_OF_INDEXES), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(TlsSetValue(TLS_OUT_OF_INDEXES, &mine));
}

namespace {
// These are atomic because onThreadExit runs on the exiting thread, not the test's thread.
std::atomic<int> gDestroyed{0};
std::atomic<void*> gDestroyedValue{nullptr};
void onThreadExit(void* value) {
  gDestroyed.fetch_add(1);
  gDestroyedValue.store(value);
}
}  // namespace

TEST(Threads, SlotDestructorRunsAtThreadExitWithLastValue) {
  const DWORD slot = win32::tlsAllocWithDestructor(&onThreadExit);
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int first = 1;
  int last = 2;
  // The counter is shared, so it is reset before this test counts.
  gDestroyed = 0;
  std::thread([&] {
    TlsSetValue(slot, &first);
    TlsSetValue(slot, &last);
  }).join();
  // join returns after the thread has ended, so its destructor has run: once, with the last value
  // set.
  EXPECT_EQ(gDestroyed.load(), 1);
  EXPECT_EQ(gDestroyedValue.load(), &last);

  // A thread that left its slot empty is not reported.
  std::thread([&] { TlsSetValue(slot, nullptr); }).join();
  EXPECT_EQ(gDestroyed.load(), 1);
}

TEST(Threads, LastErrorAndThreadIdArePerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  // 99 is a marker, so the check shows the new thread read ERROR_SUCCESS rather than inheriting
  // ERROR_ACCESS_DENIED.
  DWORD otherBefore = 99;
  DWORD otherId = 0;
  std::thread([&] {
    otherBefore = GetLastError();
    SetLastError(ERROR_BADDB);
    otherId = GetCurrentThreadId();
  }).join();
  EXPECT_EQ(otherBefore, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_NE(otherId, GetCurrentThreadId());
  EXPECT_NE(GetCurrentThreadId(), 0u);
}
