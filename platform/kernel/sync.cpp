// Handle table, critical sections, interlocked counts, events, mutexes, semaphores,
// threads and waits.
#include "khandle.h"

#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace lvk {

// ---- handle table ----------------------------------------------------------------------

namespace {

constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kMaxSlots = 1u << kIndexBits;
constexpr uint32_t kGenMask = 0x1FF;  // 9 bits: index and generation fill 29 bits, << 2 = 31

struct Slot {
  std::shared_ptr<LvKernelObject> obj;
  uint32_t gen = 1;
};

struct Table {
  std::mutex lock;
  std::vector<Slot> slots;
  std::deque<uint32_t> free;  // oldest freed first, so that a slot is reused as late as possible
};

Table &table() {
  static Table *t = new Table;  // never destroyed: threads may close handles during exit
  return *t;
}

HANDLE Encode(uint32_t index, uint32_t gen) {
  return (HANDLE)(uintptr_t)((((uintptr_t)gen << kIndexBits) | index) << 2);
}

// Slot index of a live handle, or -1.
long Decode(Table &t, HANDLE h) {
  uintptr_t v = (uintptr_t)h;
  if (v == 0 || (v & 3) != 0 || v >= (1u << 31)) return -1;
  v >>= 2;
  uint32_t index = (uint32_t)(v & (kMaxSlots - 1));
  uint32_t gen = (uint32_t)(v >> kIndexBits);
  if (index >= t.slots.size() || !t.slots[index].obj || t.slots[index].gen != gen) return -1;
  return (long)index;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<LvKernelObject> obj) {
  Table &t = table();
  std::lock_guard<std::mutex> g(t.lock);
  uint32_t index;
  // Keep a reserve of freed slots so that a just-closed handle is not given out again soon.
  if (t.free.size() > 64 || (t.slots.size() >= kMaxSlots && !t.free.empty())) {
    index = t.free.front();
    t.free.pop_front();
  } else if (t.slots.size() < kMaxSlots) {
    index = (uint32_t)t.slots.size();
    t.slots.emplace_back();
  } else {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  t.slots[index].obj = std::move(obj);
  return Encode(index, t.slots[index].gen);
}

std::shared_ptr<LvKernelObject> LookupHandle(HANDLE h) {
  Table &t = table();
  std::lock_guard<std::mutex> g(t.lock);
  long i = Decode(t, h);
  if (i < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return t.slots[(size_t)i].obj;
}

static bool Remove(HANDLE h, const Kind *kind) {
  std::shared_ptr<LvKernelObject> dropped;  // released after the table lock
  Table &t = table();
  {
    std::lock_guard<std::mutex> g(t.lock);
    long i = Decode(t, h);
    if (i < 0 || (kind && t.slots[(size_t)i].obj->kind != *kind)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    Slot &s = t.slots[(size_t)i];
    dropped = std::move(s.obj);
    s.obj.reset();
    s.gen = (s.gen % kGenMask) + 1;  // 1 .. 511, never 0
    t.free.push_back((uint32_t)i);
  }
  return true;
}

bool RemoveHandle(HANDLE h) { return Remove(h, nullptr); }
bool RemoveHandleOf(HANDLE h, Kind k) { return Remove(h, &k); }

std::mutex &WaitLock() {
  static std::mutex *m = new std::mutex;
  return *m;
}

std::condition_variable &WaitCondition() {
  static std::condition_variable *c = new std::condition_variable;
  return *c;
}

void NotifyWaiters() { WaitCondition().notify_all(); }

DWORD ErrnoToError(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EIO: return ERROR_GEN_FAILURE;
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace lvk

using lvk::Kind;

// ---- critical sections -------------------------------------------------------------------

namespace {

struct CsImpl {
  pthread_mutex_t m;
};

// The lock behind a critical section; one that was never initialised (a zeroed record)
// gets its lock on first use instead of failing.
CsImpl *CsOf(LPCRITICAL_SECTION cs) {
  if (!cs) return nullptr;
  void *p = __atomic_load_n(&cs->impl, __ATOMIC_ACQUIRE);
  if (p) return static_cast<CsImpl *>(p);
  auto *n = new CsImpl;
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&n->m, &a);
  pthread_mutexattr_destroy(&a);
  void *expected = nullptr;
  if (!__atomic_compare_exchange_n(&cs->impl, &expected, (void *)n, false, __ATOMIC_ACQ_REL,
                                   __ATOMIC_ACQUIRE)) {
    pthread_mutex_destroy(&n->m);
    delete n;
    return static_cast<CsImpl *>(expected);
  }
  return n;
}

}  // namespace

extern "C" {

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  cs->impl = nullptr;
  CsOf(cs);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD) {
  if (!cs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  InitializeCriticalSection(cs);
  return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  void *p = __atomic_exchange_n(&cs->impl, nullptr, __ATOMIC_ACQ_REL);
  if (!p) return;
  auto *c = static_cast<CsImpl *>(p);
  pthread_mutex_destroy(&c->m);
  delete c;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (CsImpl *c = CsOf(cs)) pthread_mutex_lock(&c->m);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  CsImpl *c = CsOf(cs);
  return c && pthread_mutex_trylock(&c->m) == 0;
}

// Leaving a section that the calling thread does not own changes nothing.
void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  if (CsImpl *c = CsOf(cs)) pthread_mutex_unlock(&c->m);
}

// ---- interlocked counts ----------------------------------------------------------------

LONG InterlockedIncrement(LONG volatile *p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile *p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile *p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
LONG InterlockedExchangeAdd(LONG volatile *p, LONG v) {
  return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile *p, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;  // the value found
}
LONGLONG InterlockedIncrement64(LONGLONG volatile *p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONGLONG InterlockedDecrement64(LONGLONG volatile *p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONGLONG InterlockedExchangeAdd64(LONGLONG volatile *p, LONGLONG v) {
  return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
PVOID InterlockedExchangePointer(PVOID volatile *p, PVOID v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
PVOID InterlockedCompareExchangePointer(PVOID volatile *p, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

}  // extern "C"

// ---- events, mutexes, semaphores --------------------------------------------------------

namespace {

struct EventObj : LvKernelObject {
  EventObj(bool manual, bool initial) : LvKernelObject(Kind::Event), manual(manual), signalled(initial) {}
  bool manual;
  bool signalled;
  bool Waitable() const override { return true; }
  bool Signalled(DWORD) const override { return signalled; }
  bool Acquire(DWORD) override {
    if (!manual) signalled = false;
    return false;
  }
};

struct MutexObj;
// Mutexes a thread holds, so that its end can abandon them (made on first use, freed when
// the thread ends; a pointer so that its life does not depend on the order in which
// thread-local objects are destroyed).
thread_local std::vector<std::weak_ptr<MutexObj>> *t_ownedMutexes = nullptr;
void EnsureSelf();

struct MutexObj : LvKernelObject, std::enable_shared_from_this<MutexObj> {
  MutexObj() : LvKernelObject(Kind::Mutex) {}
  DWORD owner = 0;
  DWORD count = 0;
  bool abandoned = false;
  bool Waitable() const override { return true; }
  bool Signalled(DWORD tid) const override { return count == 0 || owner == tid; }
  bool Acquire(DWORD tid) override {
    if (count == 0) {
      EnsureSelf();
      if (!t_ownedMutexes) t_ownedMutexes = new std::vector<std::weak_ptr<MutexObj>>;
      t_ownedMutexes->push_back(weak_from_this());
    }
    owner = tid;
    ++count;
    bool was = abandoned;
    abandoned = false;
    return was;
  }
};

struct SemaphoreObj : LvKernelObject {
  SemaphoreObj(LONG initial, LONG maximum) : LvKernelObject(Kind::Semaphore), count(initial), maximum(maximum) {}
  LONG count;
  LONG maximum;
  bool Waitable() const override { return true; }
  bool Signalled(DWORD) const override { return count > 0; }
  bool Acquire(DWORD) override {
    --count;
    return false;
  }
};

// Called with the wait lock held when a thread ends.
void AbandonMutexes(DWORD tid) {
  if (!t_ownedMutexes) return;
  for (auto &w : *t_ownedMutexes) {
    if (auto m = w.lock()) {
      if (m->owner == tid && m->count > 0) {
        m->owner = 0;
        m->count = 0;
        m->abandoned = true;
      }
    }
  }
  delete t_ownedMutexes;
  t_ownedMutexes = nullptr;
}

// Named events, mutexes and semaphores: a second creation under a name that a live object
// of the same kind holds gives a new handle to that object (ERROR_ALREADY_EXISTS); a name
// held by another kind fails with ERROR_INVALID_HANDLE. Names live in this process only.
std::mutex g_namesLock;
std::map<std::string, std::weak_ptr<LvKernelObject>> g_names;

template <class T, class Make>
HANDLE CreateNamed(LPCSTR name, Kind kind, Make make) {
  std::shared_ptr<LvKernelObject> obj;
  bool existed = false;
  if (name && *name) {
    std::lock_guard<std::mutex> g(g_namesLock);
    auto &slot = g_names[name];
    if (auto old = slot.lock()) {
      if (old->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
      }
      obj = old;
      existed = true;
    } else {
      obj = make();
      slot = obj;
    }
    // forget names whose objects are gone
    for (auto it = g_names.begin(); it != g_names.end();)
      it = it->second.expired() ? g_names.erase(it) : std::next(it);
  } else {
    obj = make();
  }
  HANDLE h = lvk::InsertHandle(obj);
  if (h) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace

extern "C" {

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  return CreateNamed<EventObj>(name, Kind::Event, [&] {
    return std::make_shared<EventObj>(manualReset != 0, initialState != 0);
  });
}

static BOOL SetEventState(HANDLE h, bool state) {
  auto e = lvk::LookupAs<EventObj>(h, Kind::Event);
  if (!e) return FALSE;
  std::lock_guard<std::mutex> g(lvk::WaitLock());
  e->signalled = state;
  if (state) lvk::NotifyWaiters();
  return TRUE;
}

BOOL SetEvent(HANDLE h) { return SetEventState(h, true); }
BOOL ResetEvent(HANDLE h) { return SetEventState(h, false); }

// Releases the threads that wait on the event at this moment (all of them for a
// manual-reset event, one for an auto-reset event) and leaves it reset.
BOOL PulseEvent(HANDLE h) {
  auto e = lvk::LookupAs<EventObj>(h, Kind::Event);
  if (!e) return FALSE;
  std::unique_lock<std::mutex> lk(lvk::WaitLock());
  e->signalled = true;
  lvk::NotifyWaiters();
  // Give the woken waiters a moment to take the signal, then reset.
  lvk::WaitCondition().wait_for(lk, std::chrono::milliseconds(1));
  e->signalled = false;
  return TRUE;
}

// An existing named mutex is opened without taking it, as on Windows.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  return CreateNamed<MutexObj>(name, Kind::Mutex, [&] {
    auto m = std::make_shared<MutexObj>();
    if (initialOwner) {
      DWORD tid = GetCurrentThreadId();
      std::lock_guard<std::mutex> g(lvk::WaitLock());
      m->Acquire(tid);
    }
    return m;
  });
}

BOOL ReleaseMutex(HANDLE h) {
  auto m = lvk::LookupAs<MutexObj>(h, Kind::Mutex);
  if (!m) return FALSE;
  DWORD tid = GetCurrentThreadId();
  std::lock_guard<std::mutex> g(lvk::WaitLock());
  if (m->count == 0 || m->owner != tid) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--m->count == 0) {
    m->owner = 0;
    if (auto *v = t_ownedMutexes)
      v->erase(std::remove_if(v->begin(), v->end(),
                              [&](const std::weak_ptr<MutexObj> &w) {
                                auto p = w.lock();
                                return !p || p == m;
                              }),
               v->end());
    lvk::NotifyWaiters();
  }
  return TRUE;
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initial, LONG maximum, LPCSTR name) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateNamed<SemaphoreObj>(name, Kind::Semaphore,
                                   [&] { return std::make_shared<SemaphoreObj>(initial, maximum); });
}

BOOL ReleaseSemaphore(HANDLE h, LONG count, LPLONG previous) {
  auto s = lvk::LookupAs<SemaphoreObj>(h, Kind::Semaphore);
  if (!s) return FALSE;
  std::lock_guard<std::mutex> g(lvk::WaitLock());
  if (count <= 0 || count > s->maximum - s->count) {
    SetLastError(count <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previous) *previous = s->count;
  s->count += count;
  lvk::NotifyWaiters();
  return TRUE;
}

}  // extern "C"

// ---- threads -------------------------------------------------------------------------------

namespace {

const HANDLE kCurrentThread = (HANDLE)(LONG_PTR)-2;
const HANDLE kCurrentProcess = (HANDLE)(LONG_PTR)-1;

std::atomic<DWORD> g_nextThreadId{4};
thread_local DWORD t_threadId = 0;

DWORD NewThreadId() { return g_nextThreadId.fetch_add(4); }

struct ThreadObj : LvKernelObject {
  ThreadObj() : LvKernelObject(Kind::Thread) {}
  DWORD id = 0;
  bool ours = false;  // made by CreateThread (else a thread that met the kernel layer first)
  bool done = false;
  DWORD exitCode = STILL_ACTIVE;
  int priority = THREAD_PRIORITY_NORMAL;
  DWORD suspend = 0;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID param = nullptr;
  bool Waitable() const override { return true; }
  bool Signalled(DWORD) const override { return done; }
};

// Ends the thread function from ExitThread.
struct ThreadExit {
  DWORD code;
};

void FinishThread(ThreadObj &t, DWORD code) {
  std::lock_guard<std::mutex> g(lvk::WaitLock());
  AbandonMutexes(t.id);
  if (!t.done) {
    t.exitCode = code;
    t.done = true;
  }
  lvk::NotifyWaiters();
}

// The calling thread's object. A thread not made by CreateThread gets one the first time it
// is asked for; its handle is signalled when the thread ends.
struct Self {
  std::shared_ptr<ThreadObj> obj;
  ~Self() {
    if (obj && !obj->ours) FinishThread(*obj, 0);
  }
};
thread_local Self t_self;

std::shared_ptr<ThreadObj> CurrentThreadObj() {
  if (!t_self.obj) {
    auto t = std::make_shared<ThreadObj>();
    t->id = GetCurrentThreadId();
    t_self.obj = t;
  }
  return t_self.obj;
}

void EnsureSelf() { CurrentThreadObj(); }

std::shared_ptr<ThreadObj> ThreadOf(HANDLE h) {
  if (h == kCurrentThread) return CurrentThreadObj();
  return lvk::LookupAs<ThreadObj>(h, Kind::Thread);
}

void *Trampoline(void *arg) {
  auto *holder = static_cast<std::shared_ptr<ThreadObj> *>(arg);
  std::shared_ptr<ThreadObj> self = std::move(*holder);
  delete holder;
  t_threadId = self->id;
  t_self.obj = self;
  {
    std::unique_lock<std::mutex> lk(lvk::WaitLock());
    lvk::WaitCondition().wait(lk, [&] { return self->suspend == 0; });
  }
  DWORD code;
  try {
    code = self->start(self->param);
  } catch (const ThreadExit &e) {
    code = e.code;
  }
  FinishThread(*self, code);
  return nullptr;
}

}  // namespace

extern "C" {

DWORD GetCurrentThreadId(void) {
  if (t_threadId == 0) t_threadId = NewThreadId();
  return t_threadId;
}

DWORD GetCurrentProcessId(void) { return (DWORD)getpid(); }
HANDLE GetCurrentThread(void) { return kCurrentThread; }
HANDLE GetCurrentProcess(void) { return kCurrentProcess; }

// The stack is at least the platform's default size: code written for one-megabyte
// Windows stacks asks for less than it may need here.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stack, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto t = std::make_shared<ThreadObj>();
  t->id = NewThreadId();
  t->ours = true;
  t->start = start;
  t->param = param;
  t->suspend = (flags & CREATE_SUSPENDED) ? 1 : 0;
  HANDLE h = lvk::InsertHandle(t);
  if (!h) return nullptr;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  size_t deflt = 0;
  pthread_attr_getstacksize(&attr, &deflt);
  if (stack > deflt) pthread_attr_setstacksize(&attr, (stack + 65535) & ~(size_t)65535);
  auto *holder = new std::shared_ptr<ThreadObj>(t);
  pthread_t pt;
  int rc = pthread_create(&pt, &attr, Trampoline, holder);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete holder;
    lvk::RemoveHandle(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = t->id;
  SetLastError(ERROR_SUCCESS);
  return h;
}

DWORD ResumeThread(HANDLE h) {
  auto t = ThreadOf(h);
  if (!t) return (DWORD)-1;
  std::lock_guard<std::mutex> g(lvk::WaitLock());
  DWORD prev = t->suspend;
  if (t->suspend > 0 && --t->suspend == 0) lvk::NotifyWaiters();
  return prev;
}

BOOL SetThreadPriority(HANDLE h, int priority) {
  if (!(priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL ||
        (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto t = ThreadOf(h);
  if (!t) return FALSE;
  std::lock_guard<std::mutex> g(lvk::WaitLock());
  t->priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE h) {
  auto t = ThreadOf(h);
  if (!t) return THREAD_PRIORITY_ERROR_RETURN;
  std::lock_guard<std::mutex> g(lvk::WaitLock());
  return t->priority;
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD code) {
  auto t = ThreadOf(h);
  if (!t) return FALSE;
  if (!code) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(lvk::WaitLock());
  *code = t->done ? t->exitCode : STILL_ACTIVE;
  return TRUE;
}

// Ends the calling thread. In a thread made by CreateThread the stack unwinds back to the
// thread's start (destructors run); any other thread ends through pthread_exit.
void ExitThread(DWORD code) {
  if (t_self.obj && t_self.obj->ours) throw ThreadExit{code};
  if (t_self.obj) FinishThread(*t_self.obj, code);
  pthread_exit(nullptr);
}

// Killing a thread from outside leaves its locks held and its memory half-changed; the
// layer refuses it. Threads are stopped through their own stop flags.
BOOL TerminateThread(HANDLE h, DWORD) {
  if (!ThreadOf(h)) return FALSE;
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

// ---- waits ---------------------------------------------------------------------------------

DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<LvKernelObject>> objs(count);
  for (DWORD i = 0; i < count; ++i) {
    if (handles[i] == kCurrentThread)
      objs[i] = CurrentThreadObj();
    else
      objs[i] = lvk::LookupHandle(handles[i]);
    if (!objs[i]) return WAIT_FAILED;
    if (!objs[i]->Waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (waitAll) {
      for (DWORD j = 0; j < i; ++j)
        if (objs[j] == objs[i]) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
    }
  }
  const DWORD tid = GetCurrentThreadId();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lk(lvk::WaitLock());
  for (;;) {
    if (waitAll) {
      bool all = true;
      for (auto &o : objs)
        if (!o->Signalled(tid)) {
          all = false;
          break;
        }
      if (all) {
        bool abandoned = false;
        for (auto &o : objs) abandoned |= o->Acquire(tid);
        return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
      }
    } else {
      for (DWORD i = 0; i < count; ++i)
        if (objs[i]->Signalled(tid)) return (objs[i]->Acquire(tid) ? WAIT_ABANDONED : WAIT_OBJECT_0) + i;
    }
    if (milliseconds == 0) return WAIT_TIMEOUT;
    if (milliseconds == INFINITE) {
      lvk::WaitCondition().wait(lk);
    } else if (lvk::WaitCondition().wait_until(lk, deadline) == std::cv_status::timeout) {
      milliseconds = 0;  // one last look, then time out
    }
  }
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &h, FALSE, milliseconds);
}

// ---- handles ---------------------------------------------------------------------------------

BOOL CloseHandle(HANDLE h) {
  if (h == kCurrentThread || h == kCurrentProcess) return TRUE;
  return lvk::RemoveHandle(h) ? TRUE : FALSE;
}

BOOL DuplicateHandle(HANDLE, HANDLE src, HANDLE, LPHANDLE dst, DWORD, BOOL, DWORD options) {
  std::shared_ptr<LvKernelObject> o;
  if (src == kCurrentThread)
    o = CurrentThreadObj();
  else
    o = lvk::LookupHandle(src);
  if (!o) return FALSE;
  if (!dst) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HANDLE h = lvk::InsertHandle(o);
  if (!h) return FALSE;
  if ((options & DUPLICATE_CLOSE_SOURCE) && src != kCurrentThread) lvk::RemoveHandle(src);
  *dst = h;
  return TRUE;
}

}  // extern "C"
