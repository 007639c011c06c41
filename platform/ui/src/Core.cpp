// Handles, thread queues, cross-thread calls, pumping, waits and threads.
#include "Internal.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace ui {
namespace detail {

uintptr_t newHandleValue() {
  // Aligned, far from 0 and from the reserved values near the top of the address range.
  static std::atomic<uintptr_t> next{1};
  // Handle values are multiples of 16 that start above 0x100000: the first call gives 0x100000 +
  // (1 << 4) = 0x100010 and the second gives 0x100020.
  return 0x100000u + (next.fetch_add(1) << 4);
}

namespace {

// Marks a sent call finished and wakes its sender. The lock is the sender's own mutex, which the
// sender holds while it checks done, so the wakeup cannot fall between that check and its wait.
// The local shared_ptr keeps the sender's queue alive for the whole step.
void completeCall(SentCall& call, LRESULT result) {
  std::shared_ptr<ThreadQueue> sender = call.sender;
  std::lock_guard<std::mutex> lock(sender->mutex);
  call.result = result;
  call.done = true;
  sender->signalLocked();
}

// Runs a call sent to this thread; the sender is released even if the call throws.
void runCall(const std::shared_ptr<SentCall>& call) {
  // The destructor also runs during stack unwinding. If fn throws, the sender still wakes and gets
  // a result of 0.
  struct Release {
    SentCall& call;
    LRESULT result = 0;
    ~Release() { completeCall(call, result); }
  } release{*call};
  release.result = call->fn();
}

// Owns this thread's queue. At thread exit it marks the queue dead so later sends and posts are
// refused, and it drops posted messages. Calls still waiting are completed with 0 so their senders
// stop blocking. They are completed after the queue lock is released, so no two queue locks are
// held at once.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    std::deque<std::shared_ptr<SentCall>> orphans;
    {
      std::lock_guard<std::mutex> lock(queue->mutex);
      queue->dead = true;
      orphans.swap(queue->sent);
      queue->posted.clear();
    }
    for (auto& call : orphans) completeCall(*call, 0);
  }
};

thread_local QueueHolder tQueue;

}  // namespace

// Creates the calling thread's queue on first use and records its thread id. Later calls on the
// same thread return the same queue.
std::shared_ptr<ThreadQueue> currentQueue() {
  if (!tQueue.queue) {
    tQueue.queue = std::make_shared<ThreadQueue>();
    tQueue.queue->threadId = GetCurrentThreadId();
  }
  return tQueue.queue;
}

// Pumping loops take this snapshot before they pump. waitForEvents later returns early once the
// count differs from it, so nothing that arrives during pumping is slept through.
uint64_t eventCount(ThreadQueue& queue) {
  std::lock_guard<std::mutex> lock(queue.mutex);
  return queue.events;
}

// Runs fn on the target's thread and blocks until it finishes. If the target is the calling
// thread, fn runs directly, since waiting on itself could never end. If the target queue is
// already dead, fn never runs and the result is 0.
LRESULT runOnThread(const std::shared_ptr<ThreadQueue>& target, const std::function<LRESULT()>& fn) {
  std::shared_ptr<ThreadQueue> me = currentQueue();
  if (target == me) return fn();
  auto call = std::make_shared<SentCall>();
  call->fn = fn;
  call->sender = me;
  {
    std::lock_guard<std::mutex> lock(target->mutex);
    if (target->dead) return 0;
    target->sent.push_back(call);
    target->signalLocked();
  }
  std::unique_lock<std::mutex> lock(me->mutex);
  // done is read under this thread's mutex, the same lock completeCall takes to set it.
  while (!call->done) {
    // Two threads that send to each other would otherwise block forever, each waiting on the
    // other.
    if (!me->sent.empty()) {
      // Serve whoever sends to us meanwhile (possibly the thread we wait for).
      std::shared_ptr<SentCall> incoming = me->sent.front();
      me->sent.pop_front();
      lock.unlock();
      runCall(incoming);
      lock.lock();
      continue;
    }
    me->cv.wait(lock);
  }
  return call->result;
}

// Drains only sent calls and leaves posted messages queued. The lock is released around each call,
// so the call may itself send or post. Returns whether at least one call ran.
bool runSentCalls(ThreadQueue& queue) {
  bool ran = false;
  for (;;) {
    std::shared_ptr<SentCall> call;
    {
      std::lock_guard<std::mutex> lock(queue.mutex);
      if (queue.sent.empty()) return ran;
      call = queue.sent.front();
      queue.sent.pop_front();
    }
    runCall(call);
    ran = true;
  }
}

// Paints at most one window per call. Entries for destroyed windows, windows with nothing invalid,
// or windows hidden somewhere in their chain are dropped without painting.
bool paintNextPending(ThreadQueue& queue) {
  while (!queue.paintPending.empty()) {
    HWND hwnd = queue.paintPending.front();
    queue.paintPending.erase(queue.paintPending.begin());
    std::shared_ptr<Window> w = findWindow(hwnd);
    if (!w || !w->hasInvalid || !isVisibleChain(*w)) continue;
    dispatch(hwnd, WM_PAINT, 0, 0);
    // A handler that neither painted nor passed the message on is not asked again.
    w->hasInvalid = false;
    return true;
  }
  return false;
}

// Handles one unit of work in a fixed priority order: a sent call, then a posted task or message,
// then one pending paint. Only when none of these exist does it run idleWork and return false.
bool pumpOne(ThreadQueue& queue) {
  std::shared_ptr<SentCall> call;
  PostedMessage posted{};
  bool havePosted = false;
  {
    std::lock_guard<std::mutex> lock(queue.mutex);
    if (!queue.sent.empty()) {
      call = queue.sent.front();
      queue.sent.pop_front();
    } else if (!queue.posted.empty()) {
      posted = queue.posted.front();
      queue.posted.pop_front();
      havePosted = true;
    }
  }
  if (call) {
    runCall(call);
    return true;
  }
  if (havePosted) {
    if (posted.task) {
      posted.task();
    } else if (findWindow(posted.window)) {
      dispatch(posted.window, posted.message, posted.wParam, posted.lParam);
    }
    return true;
  }
  if (paintNextPending(queue)) return true;
  idleWork(queue);
  return false;
}

// Queues a task with no window on the target thread. Returns false if that thread's queue is
// already dead.
bool postTask(const std::shared_ptr<ThreadQueue>& target, std::function<void()> task) {
  std::lock_guard<std::mutex> lock(target->mutex);
  if (target->dead) return false;
  target->posted.push_back(PostedMessage{nullptr, 0, 0, 0, std::move(task)});
  target->signalLocked();
  return true;
}

void waitForEvents(ThreadQueue& queue, uint64_t seen, std::chrono::steady_clock::time_point deadline) {
  // A picture owed to the display is made when its time comes, even if nothing arrives.
  if (queue.presentDue != std::chrono::steady_clock::time_point{} && queue.presentDue < deadline) {
    deadline = queue.presentDue;
  }
  std::unique_lock<std::mutex> lock(queue.mutex);
  // Wakes early when the event count moves or when sent calls are waiting.
  queue.cv.wait_until(lock, deadline, [&] { return queue.events != seen || !queue.sent.empty(); });
}

// --- Thread objects ------------------------------------------------------------------------
namespace {

// Shared state for one thread started by CreateThread. Each of its handles and the running worker
// refer to it. The worker waits on cv until suspendCount reaches 0. waiters holds the queues of
// threads blocked in WaitForSingleObject; they are weak so a waiter that exits is not kept alive.
struct ThreadObject {
  std::mutex mutex;
  std::condition_variable cv;
  int suspendCount = 0;
  bool started = false;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD threadId = 0;
  std::vector<std::weak_ptr<ThreadQueue>> waiters;

  // Records the exit code and wakes the waiting queues after unlocking, so this thread's mutex is
  // never held while a queue lock is taken.
  void finish(DWORD code) {
    std::vector<std::weak_ptr<ThreadQueue>> toWake;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ended = true;
      exitCode = code;
      toWake.swap(waiters);
      cv.notify_all();
    }
    for (auto& weak : toWake) {
      if (auto queue = weak.lock()) queue->signal();
    }
  }
};

// Maps handle values to thread objects. DuplicateHandle can map several values to one object.
struct ThreadTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<ThreadObject>> threads;
};
ThreadTable& threadTable() {
  // The table is leaked on purpose, so it is never destroyed and stays usable during static
  // destruction.
  static ThreadTable* instance = new ThreadTable;  // never destroyed
  return *instance;
}

HANDLE registerThread(const std::shared_ptr<ThreadObject>& thread) {
  uintptr_t value = newHandleValue();
  std::lock_guard<std::mutex> lock(threadTable().mutex);
  threadTable().threads[value] = thread;
  return makeHandle<HANDLE>(value);
}

std::shared_ptr<ThreadObject> findThread(HANDLE handle) {
  std::lock_guard<std::mutex> lock(threadTable().mutex);
  auto it = threadTable().threads.find(handleValue(handle));
  return it == threadTable().threads.end() ? nullptr : it->second;
}

CWinApp* gApp = nullptr;

}  // namespace
}  // namespace detail

// Runs until pumpOne finds nothing to do, so idleWork runs once at the end.
void pumpMessages() {
  auto queue = detail::currentQueue();
  while (detail::pumpOne(*queue)) {
  }
}

// Pumps until done() holds or timeoutMs passes. Because waits are capped at 5 ms, a 100 ms timeout
// checks done() at least every 5 ms. At the deadline it returns a last done() check rather than
// false.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  auto queue = detail::currentQueue();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    uint64_t seen = detail::eventCount(*queue);
    if (detail::pumpOne(*queue)) continue;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return done();
    // The condition may depend on other threads without any message: look again soon.
    detail::waitForEvents(*queue, seen, std::min(deadline, now + std::chrono::milliseconds(5)));
  }
}

}  // namespace ui

using namespace ui;
using namespace ui::detail;

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> w = findWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(w->queue->mutex);
  // Returns FALSE without setting an error once the owning thread's queue has died.
  if (w->queue->dead) return FALSE;
  w->queue->posted.push_back(PostedMessage{window, message, wParam, lParam, nullptr});
  w->queue->signalLocked();
  return TRUE;
}

// Runs dispatch on the window's own thread. The captured references stay valid because runOnThread
// returns only after the call has finished or was never queued.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> w = findWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return runOnThread(w->queue, [&]() -> LRESULT {
    // The window may have been destroyed between the lookup and the call running.
    if (!findWindow(window)) return 0;
    return dispatch(window, message, wParam, lParam);
  });
}

// Flags only the calling thread's queue. CWinThread::Run checks the flag before each pump.
void PostQuitMessage(int exitCode) {
  auto queue = currentQueue();
  std::lock_guard<std::mutex> lock(queue->mutex);
  queue->quit = true;
  queue->quitCode = exitCode;
  queue->signalLocked();
}

// Only thread handles can be waited on. The caller registers as a waiter before looping, so finish
// signals its queue.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  std::shared_ptr<ThreadObject> thread = findThread(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  std::shared_ptr<ThreadQueue> me = currentQueue();
  {
    std::lock_guard<std::mutex> lock(thread->mutex);
    if (thread->ended) return WAIT_OBJECT_0;
    thread->waiters.push_back(me);
  }
  auto start = std::chrono::steady_clock::now();
  auto deadline = milliseconds == INFINITE ? std::chrono::steady_clock::time_point::max()
                                           : start + std::chrono::milliseconds(milliseconds);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(thread->mutex);
      if (thread->ended) return WAIT_OBJECT_0;
    }
    uint64_t seen = eventCount(*me);
    // Calls the worker sends us run now: a worker blocked on this thread must not deadlock.
    if (runSentCalls(*me)) continue;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return WAIT_TIMEOUT;
    // Waits in slices of at most 1 s, rechecking ended each time.
    waitForEvents(*me, seen, std::min(deadline, now + std::chrono::seconds(1)));
  }
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  std::shared_ptr<ThreadObject> thread = findThread(handle);
  if (!thread || exitCode == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(thread->mutex);
  *exitCode = thread->ended ? thread->exitCode : static_cast<DWORD>(STILL_ACTIVE);
  return TRUE;
}

// Returns the count before the call, and the count never drops below 0. It is 2 for
// CREATE_SUSPENDED: CreateThread's own resume makes it 1, and the caller's resume makes it 0,
// which releases the worker.
DWORD ResumeThread(HANDLE handle) {
  std::shared_ptr<ThreadObject> thread = findThread(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard<std::mutex> lock(thread->mutex);
  DWORD previous = static_cast<DWORD>(thread->suspendCount);
  if (thread->suspendCount > 0 && --thread->suspendCount == 0) thread->cv.notify_all();
  return previous;
}

// The priority is ignored. Only the handle is validated.
BOOL SetThreadPriority(HANDLE handle, int) { return findThread(handle) ? TRUE : FALSE; }

// Removes a single handle value. The thread object lives on while other handles or its running
// worker still hold it.
BOOL CloseHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(threadTable().mutex);
  if (threadTable().threads.erase(handleValue(handle)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Returns the pseudo-handle -1, which is not in the thread table.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

// The process handles, access, inherit and option arguments are ignored. The result is a new
// handle to the same thread object.
BOOL DuplicateHandle(HANDLE, HANDLE source, HANDLE, HANDLE* target, DWORD, BOOL, DWORD) {
  std::shared_ptr<ThreadObject> thread = findThread(source);
  if (!thread || target == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *target = registerThread(thread);
  return TRUE;
}

// --- CWinThread and CWinApp ---------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

// Threads of CWinThread objects that have not ended.
std::atomic<int>& threadsAtWork() {
  // Incremented before a worker starts, and decremented when its body ends or when starting it
  // fails.
  static std::atomic<int> count{0};
  return count;
}

}  // namespace

int ui::runningThreads() { return threadsAtWork().load(); }

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() {
  if (m_hThread != nullptr) CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD createFlags, UINT, LPSECURITY_ATTRIBUTES) {
  if (m_hThread != nullptr) return FALSE;
  auto thread = std::make_shared<ThreadObject>();
  // Held back until this object knows its handle and id; CREATE_SUSPENDED adds one more.
  thread->suspendCount = (createFlags & CREATE_SUSPENDED) != 0 ? 2 : 1;
  HANDLE handle = registerThread(thread);
  CWinThread* self = this;
  ++threadsAtWork();
  try {
    std::thread([thread, self] {
      std::shared_ptr<ThreadQueue> queue = currentQueue();
      {
        std::unique_lock<std::mutex> lock(thread->mutex);
        thread->threadId = GetCurrentThreadId();
        thread->started = true;
        thread->cv.notify_all();
        thread->cv.wait(lock, [&] { return thread->suspendCount == 0; });
      }
      queue->thread = self;
      int result;
      if (!self->InitInstance()) {
        result = self->ExitInstance();
      } else {
        result = self->Run();
      }
      // Delete may free self, so self is not used after this line.
      self->Delete();
      queue->thread = nullptr;
      thread->finish(static_cast<DWORD>(result));
      --threadsAtWork();
    }).detach();
  } catch (const std::system_error&) {
    // std::thread throws std::system_error when it cannot start a thread.
    --threadsAtWork();
    CloseHandle(handle);
    return FALSE;
  }
  {
    std::unique_lock<std::mutex> lock(thread->mutex);
    // Waits for the worker to record its id before m_nThreadID is read.
    thread->cv.wait(lock, [&] { return thread->started; });
    m_nThreadID = thread->threadId;
  }
  m_hThread = handle;
  ::ResumeThread(handle);
  return TRUE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

BOOL CWinThread::SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance() { return 0; }

// Pumps until PostQuitMessage sets quit, sleeping at most 1 s between checks. The ExitInstance
// result becomes the thread's exit code.
int CWinThread::Run() {
  std::shared_ptr<ThreadQueue> queue = currentQueue();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(queue->mutex);
      if (queue->quit) break;
    }
    uint64_t seen = eventCount(*queue);
    if (pumpOne(*queue)) continue;
    waitForEvents(*queue, seen, std::chrono::steady_clock::now() + std::chrono::seconds(1));
  }
  return ExitInstance();
}

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

// Always creates the thread suspended, so the priority is set before it runs. It is then resumed
// unless the caller asked for CREATE_SUSPENDED. If the created object is not a CWinThread, it is
// deleted and null is returned.
CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority, UINT stackSize, DWORD createFlags,
                           LPSECURITY_ATTRIBUTES security) {
  if (threadClass == nullptr) return nullptr;
  CObject* object = threadClass->CreateObject();
  CWinThread* thread = dynamic_cast<CWinThread*>(object);
  if (thread == nullptr) {
    delete object;
    return nullptr;
  }
  if (!thread->CreateThread(createFlags | CREATE_SUSPENDED, stackSize, security)) {
    thread->Delete();
    return nullptr;
  }
  thread->SetThreadPriority(priority);
  if ((createFlags & CREATE_SUSPENDED) == 0) thread->ResumeThread();
  return thread;
}

CWinThread* AfxGetThread() {
  // queue->thread is set only on worker threads while they run. Other threads get the application
  // object, which may be null.
  CWinThread* thread = currentQueue()->thread;
  return thread != nullptr ? thread : gApp;
}

// Becomes the global application object and is never deleted through Delete.
CWinApp::CWinApp(LPCTSTR appName) {
  m_pszAppName = appName != nullptr ? appName : "";
  m_hInstance = AfxGetInstanceHandle();
  m_bAutoDelete = FALSE;
  gApp = this;
}

CWinApp::~CWinApp() {
  // Cleared only if no newer CWinApp has replaced it.
  if (gApp == this) gApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

CWnd* AfxGetMainWnd() {
  CWinThread* thread = AfxGetThread();
  return thread != nullptr ? thread->GetMainWnd() : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
  // The address of this static is a stable, non-null instance handle.
  static int module;
  return reinterpret_cast<HINSTANCE>(&module);
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

LPCTSTR AfxGetAppName() { return gApp != nullptr ? gApp->m_pszAppName : ""; }

// --- Module state ----------------------------------------------------------------------------
namespace {
AFX_MODULE_STATE gStaticModuleState{"module"};
}  // namespace

AFX_MODULE_STATE* AfxGetStaticModuleState() { return &gStaticModuleState; }
