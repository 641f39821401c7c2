// Message queues (one per thread), sending and posting, the message loop calls, timers
// and hooks.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include <dlfcn.h>

#include "user_internal.h"

namespace lvu {

void ensureInit();
std::vector<HWND> allWindowsOfThread(DWORD tid);

// The hooks running on this thread, innermost last: CallNextHookEx goes on from there.
thread_local std::vector<HHOOK> t_running;

namespace {
std::map<DWORD, std::unique_ptr<Queue>> g_queues;
std::vector<Hook> g_hooks;
uintptr_t g_nextHook = 0x1000;
std::map<std::string, UINT> g_atoms;
std::map<UINT, std::string> g_atomNames;
UINT g_nextAtom = 0xC000;
UINT_PTR g_nextThreadTimer = 0x7FF0;  // timers without a window get ids of their own

// this thread's queue once made, for the look without the lock (the library is loaded with the
// program, so its own thread slot is reached without a call)
__attribute__((tls_model("initial-exec"))) thread_local Queue *t_queue = nullptr;

// Tears down the queue when its thread ends: senders waiting on it get 0.
struct QueueOwner {
  DWORD tid = 0;
  // the windows this one destroys as the thread ends still call their hooks: the list of
  // running hooks is made first, so that it ends after this (thread objects end in reverse)
  QueueOwner() { (void)t_running.size(); }
  ~QueueOwner() {
    if (!tid) return;
    // the thread's top-level windows end with it, as they hear their last messages
    std::vector<HWND> mine;
    {
      Lock lk(g_mx);
      for (HWND h : desktop()->children)
        if (W(h) && W(h)->tid == tid) mine.push_back(h);
    }
    for (HWND h : mine)
      if (IsWindow(h)) DestroyWindow(h);
    Lock lk(g_mx);
    auto it = g_queues.find(tid);
    if (it == g_queues.end()) return;
    Queue *q = it->second.get();
    for (auto &sm : q->sent) {
      sm->done = true;
      if (Queue *s = queueOf(sm->senderTid)) s->wake();
    }
    for (auto &sm : q->receiving) {
      sm->done = true;
      if (Queue *s = queueOf(sm->senderTid)) s->wake();
    }
    t_queue = nullptr;
    g_queues.erase(it);
    lk.unlock();
    dropHooksOfThread(tid);
  }
};
thread_local QueueOwner t_owner;

bool inRange(UINT m, UINT first, UINT last) {
  if (first == 0 && last == 0) return true;
  if (first <= last) return m >= first && m <= last;
  return m >= first || m <= last;  // a reversed range wraps
}

bool matchesWindow(HWND filter, HWND h) {
  if (!filter) return true;
  if (filter == (HWND)-1) return h == nullptr;
  if (h == filter) return true;
  Wnd *w = W(h);
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == filter) return true;
    w = W(w->parent);
  }
  return false;
}
}  // namespace

DWORD curTid() { return GetCurrentThreadId(); }

Queue *queueOf(DWORD tid) {
  auto it = g_queues.find(tid);
  return it == g_queues.end() ? nullptr : it->second.get();
}

Queue *myQueue() {
  DWORD tid = curTid();
  if (Queue *q = queueOf(tid)) return q;
  auto q = std::make_unique<Queue>();
  q->tid = tid;
  Queue *p = q.get();
  g_queues[tid] = std::move(q);
  t_owner.tid = tid;
  t_queue = p;
  return p;
}

void wakeQueue(DWORD tid) {
  if (Queue *q = queueOf(tid)) q->wake();
}

void wakeAllQueues() {
  for (auto &kv : g_queues) kv.second->wake();
}

void removeWindowMessages(Queue *q, HWND h) {
  auto &p = q->posted;
  p.erase(std::remove_if(p.begin(), p.end(), [h](const MSG &m) { return m.hwnd == h; }), p.end());
}

void killWindowTimers(HWND h) {
  if (Wnd *w = W(h))
    if (Queue *q = queueOf(w->tid)) {
      auto &t = q->timers;
      t.erase(std::remove_if(t.begin(), t.end(), [h](const Timer &x) { return x.hwnd == h; }), t.end());
    }
}

UINT globalAtom(LPCSTR name) {
  if (!name || !*name) return 0;
  std::string key = lower(name);
  auto it = g_atoms.find(key);
  if (it != g_atoms.end()) return it->second;
  if (g_nextAtom == 0xFFFF) return 0;
  UINT id = g_nextAtom++;
  g_atoms[key] = id;
  g_atomNames[id] = name;
  return id;
}

std::string globalAtomName(UINT id) {
  auto it = g_atomNames.find(id);
  return it == g_atomNames.end() ? std::string() : it->second;
}

// ---- hooks ----

static LRESULT callHookFrom(size_t start, int type, DWORD tid, int code, WPARAM wp, LPARAM lp, bool *called) {
  HOOKPROC proc = nullptr;
  HHOOK hh = nullptr;
  {
    Lock lk(g_mx);
    for (size_t i = start; i < g_hooks.size(); i++) {
      Hook &k = g_hooks[i];
      if (k.removed || k.type != type || (k.tid && k.tid != tid)) continue;
      proc = k.proc;
      hh = k.h;
      break;
    }
  }
  if (!proc) {
    if (called) *called = false;
    return 0;
  }
  if (called) *called = true;
  t_running.push_back(hh);
  LRESULT r = proc(code, wp, lp);
  t_running.pop_back();
  return r;
}

LRESULT callHooks(int type, int code, WPARAM wp, LPARAM lp, bool *called) {
  // newest first: the list is kept newest first
  return callHookFrom(0, type, curTid(), code, wp, lp, called);
}

bool hooksInstalledLocked(int type) {
  DWORD tid = curTid();
  for (auto &k : g_hooks)
    if (!k.removed && k.type == type && (!k.tid || k.tid == tid)) return true;
  return false;
}

bool hooksInstalled(int type) {
  Lock lk(g_mx);
  DWORD tid = curTid();
  for (auto &k : g_hooks)
    if (!k.removed && k.type == type && (!k.tid || k.tid == tid)) return true;
  return false;
}

void dropHooksOfThread(DWORD tid) {
  Lock lk(g_mx);
  for (auto &k : g_hooks)
    if (k.tid == tid) k.removed = true;
}

// ---- delivery ----

LRESULT callProcDirect(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC proc;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(h, msg, wp, lp) : 0;
}

static LRESULT callProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC proc;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = w->proc;
  }
  if (hooksInstalled(WH_CALLWNDPROC)) {
    CWPSTRUCT cwp{lp, wp, msg, h};
    callHooks(WH_CALLWNDPROC, HC_ACTION, 0, (LPARAM)&cwp, nullptr);
  }
  LRESULT r = proc ? proc(h, msg, wp, lp) : 0;
  if (hooksInstalled(WH_CALLWNDPROCRET)) {
    CWPRETSTRUCT ret{r, lp, wp, msg, h};
    callHooks(WH_CALLWNDPROCRET, HC_ACTION, 0, (LPARAM)&ret, nullptr);
  }
  return r;
}

// Answers one message sent from another thread (lock held on entry and exit).
static void answerSent(Lock &lk, Queue *q, std::shared_ptr<SentMsg> sm) {
  q->receiving.push_back(sm);
  lk.unlock();
  LRESULT r = callProc(sm->hwnd, sm->msg, sm->wParam, sm->lParam);
  lk.lock();
  q = queueOf(curTid());
  if (q) {
    auto &rv = q->receiving;
    auto it = std::find(rv.begin(), rv.end(), sm);
    if (it != rv.end()) rv.erase(it);
  }
  if (!sm->replied) sm->result = r;
  sm->done = true;
  if (Queue *s = queueOf(sm->senderTid)) s->wake();
}

static void answerAllSent(Lock &lk) {
  for (;;) {
    Queue *q = myQueue();
    if (q->sent.empty()) return;
    auto sm = q->sent.front();
    q->sent.pop_front();
    answerSent(lk, q, sm);
  }
}

static LRESULT sendAcross(Lock &lk, Wnd *w, UINT msg, WPARAM wp, LPARAM lp, UINT timeout, bool *timedOut,
                          bool notify) {
  Queue *target = queueOf(w->tid);
  if (!target) return 0;
  auto sm = std::make_shared<SentMsg>();
  sm->hwnd = w->h;
  sm->msg = msg;
  sm->wParam = wp;
  sm->lParam = lp;
  sm->senderTid = curTid();
  sm->notify = notify;
  target->sent.push_back(sm);
  target->wake();
  if (notify) return 0;
  Queue *me = myQueue();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  while (!sm->done) {
    if (!me->sent.empty()) {
      answerAllSent(lk);
      me = myQueue();
      continue;
    }
    if (!W(sm->hwnd) || !queueOf(W(sm->hwnd)->tid)) break;
    if (timeout != INFINITE) {
      if (me->cv.wait_until(lk, deadline) == std::cv_status::timeout && !sm->done) {
        if (timedOut) *timedOut = true;
        return 0;
      }
    } else {
      me->cv.wait_for(lk, std::chrono::milliseconds(50));
    }
  }
  return sm->result;
}

LRESULT sendMsg(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return SendMessageA(h, msg, wp, lp); }

bool postMsg(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return PostMessageA(h, msg, wp, lp) != 0; }

// ---- reading the queue ----

static bool takeTimer(Queue *q, HWND filter, UINT first, UINT last, bool remove, MSG *out) {
  // a look for messages between idle passes costs no clock read while no timer runs
  if (q->timers.empty() || !inRange(WM_TIMER, first, last)) return false;
  ULONGLONG now = GetTickCount64();
  for (auto &t : q->timers) {
    if (t.due > now || !matchesWindow(filter, t.hwnd)) continue;
    *out = MSG{t.hwnd, WM_TIMER, t.id, (LPARAM)t.proc, (DWORD)now, {0, 0}};
    if (remove) t.due = now + t.elapse;
    return true;
  }
  return false;
}

static ULONGLONG nextTimerDue(Queue *q) {
  ULONGLONG due = ~0ull;
  for (auto &t : q->timers) due = std::min(due, t.due);
  return due;
}

// One attempt at a message; lock held.
static bool peekOnce(Lock &lk, MSG *out, HWND filter, UINT first, UINT last, UINT flags) {
  answerAllSent(lk);
  Queue *q = myQueue();
  bool remove = (flags & PM_REMOVE) != 0;
  for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
    if (!inRange(it->message, first, last) || !matchesWindow(filter, it->hwnd)) continue;
    *out = *it;
    if (remove) q->posted.erase(it);
    return true;
  }
  if (q->quit && (first == 0 && last == 0 ? true : inRange(WM_QUIT, first, last))) {
    *out = MSG{nullptr, WM_QUIT, (WPARAM)q->quitCode, 0, GetTickCount(), {0, 0}};
    if (remove) q->quit = false;
    return true;
  }
  if (takeInput(lk, q, filter, first, last, remove, out)) return true;
  if (inRange(WM_PAINT, first, last)) {
    HWND p = findPaintWindow(q->tid);
    if (p && matchesWindow(filter, p)) {
      *out = MSG{p, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
      return true;
    }
  }
  if (takeTimer(q, filter, first, last, remove, out)) return true;
  return false;
}

static void finishMsg(MSG *m, UINT flags) {
  {
    Lock lk(g_mx);
    Queue *q = myQueue();
    q->msgTime = m->time;
    q->msgPos = m->pt;
  }
  if (m->message >= WM_KEYFIRST && m->message <= WM_KEYLAST && (flags & PM_REMOVE)) updateKeyStateFromMsg(*m);
  if (hooksInstalled(WH_GETMESSAGE)) callHooks(WH_GETMESSAGE, HC_ACTION, flags & PM_REMOVE, (LPARAM)m, nullptr);
}

// A look at the whole queue that found nothing at all (no message of any kind waiting, no input
// for any thread, no window of the thread listed for painting) keeps the change count taken
// before it and the next timer's due time (lock held).
static void noteQuiet(Lock &, uint64_t stamp) {
  Queue *q = myQueue();
  const bool quiet = q->posted.empty() && q->sent.empty() && !q->quit && !pendingInputFor(q->tid) &&
                     !paintListedFor(q->tid);
  q->quietStamp = quiet ? stamp : ~0ull;
  q->quietDue = nextTimerDue(q);
  // the due time as the coarse clock gives it, so that the looks compare without a division
  q->quietDueSec = q->quietDue == ~0ull ? 0 : (int64_t)(q->quietDue / 1000u);
  q->quietDueNsec = q->quietDue == ~0ull ? 0 : (long)(q->quietDue % 1000u) * 1000000L;
  q->quietLooks = 0;
}

namespace {
// The coarse clock's reader: the kernel's own, in the page it maps into every process, called
// straight (the C library's clock_gettime wraps it in a call and checks of its own, which the
// idle passes would pay on each look); the C library's where that reader is not found.
using ClockReader = int (*)(clockid_t, timespec *);
ClockReader findCoarseClock() {
  if (void *vdso = dlopen("linux-vdso.so.1", RTLD_NOW | RTLD_NOLOAD))
    if (auto f = reinterpret_cast<ClockReader>(dlvsym(vdso, "__vdso_clock_gettime", "LINUX_2.6"))) {
      timespec ts;
      if (f(CLOCK_MONOTONIC_COARSE, &ts) == 0) return f;
    }
  return &clock_gettime;
}
const ClockReader g_coarseClock = findCoarseClock();
// whether the test clock runs, read without a call
const BOOL *const g_testClockFlag = LvTestClockFlag();
}  // namespace

// Whether nothing has come since such a look, without the lock: no change counted and no timer
// due. The clock read is the coarse one, which never runs ahead of the tick count, so a timer is
// never reported early; it may be seen up to one kernel tick late, within the timers' resolution.
// While a timer waits, the clock is read on one look in kLooksPerClockRead: the idle passes make
// a look each, some ten thousand after each message, and a few of them take a microsecond or so
// in all, far below the clock's tick.
constexpr unsigned kLooksPerClockRead = 32;

__attribute__((noinline)) static bool quietByClock(Queue *q) {
  if (__atomic_load_n(g_testClockFlag, __ATOMIC_ACQUIRE)) return GetTickCount64() < q->quietDue;
  timespec ts;
  g_coarseClock(CLOCK_MONOTONIC_COARSE, &ts);
  const bool early =
      ts.tv_sec < q->quietDueSec || (ts.tv_sec == q->quietDueSec && ts.tv_nsec < q->quietDueNsec);
  if (early) q->quietLooks = kLooksPerClockRead - 1;  // a due timer is looked at on every look
  return early;
}

// (the common looks, kept small enough that they save and restore nothing)
static inline bool quietSince(Queue *q) {
  if (q->quietStamp != q->stamp.load(std::memory_order_acquire)) return false;
  if (q->quietDue == ~0ull) return true;
  if (q->quietLooks && !__atomic_load_n(g_testClockFlag, __ATOMIC_RELAXED)) {
    --q->quietLooks;
    return true;
  }
  return quietByClock(q);
}

void displayIdle();   // display.cpp
void displayWoken();  // display.cpp

// Each wait first tells the display, with the lock let go (the presenter may read the windows
// and send their changes from this thread), and then looks at the queue again before it sleeps.
// Whatever brings a thread work wakes its queue (a post, a sent message, input, a window to
// paint, the quit flag), and its timers are its own (set only by the thread itself), so the
// thread sleeps until then or until its next timer is due: an idle program is not woken at all.
// Input queued for another thread's window is the one thing that may become this thread's
// without a wake (the focus, the capture or the window under the pointer moving to it): while
// such input waits the sleep ends after kWaitCheckMs to look again; that look tells no one when
// it finds nothing. Under the test clock, which moves without telling anyone, the timers are
// polled.
constexpr long kWaitCheckMs = 1000;

static void waitForWork(Lock &lk, bool &told) {
  if (!told) {
    told = true;
    lk.unlock();
    displayIdle();
    lk.lock();
    return;
  }
  Queue *q = myQueue();
  ULONGLONG due = nextTimerDue(q);
  ULONGLONG now = GetTickCount64();
  long slice = pendingInputFor(q->tid) ? kWaitCheckMs : -1;  // -1: until woken
  if (LvTestClockActive()) {
    slice = due == ~0ull ? 50 : due > now && due - now < 20 ? (long)(due - now) : 20;
  } else if (due != ~0ull) {
    // a due timer the wait's filter leaves out is looked at again a little later
    const long left = due > now ? (long)std::min<ULONGLONG>(due - now, kWaitCheckMs) : 20;
    slice = slice < 0 ? left : std::min(slice, left);
  }
  q->sleeping = true;
  bool woken;
  if (slice < 0) {
    q->cv.wait(lk);
    woken = true;
  } else {
    woken = q->cv.wait_for(lk, std::chrono::milliseconds(slice)) == std::cv_status::no_timeout;
  }
  q = myQueue();
  q->sleeping = false;
  if (woken || (due != ~0ull && GetTickCount64() >= due)) {
    // work may change what is shown: the display is told now and when the thread waits again
    told = false;
    displayWoken();
  }
}

}  // namespace lvu

using namespace lvu;

namespace lvu {
// The look that takes the lock: kept out of line, so that the look without it (the idle passes
// make one between each two) saves and restores nothing.
__attribute__((noinline)) static BOOL peekLocked(LPMSG msg, HWND h, UINT first, UINT last, UINT flags,
                                                 bool whole) {
  ensureInit();
  MSG m{};
  {
    Lock lk(g_mx);
    const uint64_t stamp = myQueue()->stamp.load(std::memory_order_acquire);
    if (!peekOnce(lk, &m, h, first, last, flags)) {
      if (whole) noteQuiet(lk, stamp);
      return FALSE;
    }
  }
  finishMsg(&m, flags);
  if (msg) *msg = m;
  return TRUE;
}
}  // namespace lvu

extern "C" BOOL PeekMessageA(LPMSG msg, HWND h, UINT first, UINT last, UINT flags) {
  // a thread with a queue has the layer set up already; the look at the whole queue keeps no
  // more than the message and the flags across the look without the lock
  if (!h && !first && !last) {
    Queue *q = t_queue;
    if (q && quietSince(q)) return FALSE;
    return peekLocked(msg, nullptr, 0, 0, flags, true);
  }
  return peekLocked(msg, h, first, last, flags, false);
}

extern "C" BOOL GetMessageA(LPMSG msg, HWND h, UINT first, UINT last) {
  ensureInit();
  MSG m{};
  {
    Lock lk(g_mx);
    if (h && h != (HWND)-1 && !W(h)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    bool told = false;
    while (!peekOnce(lk, &m, h, first, last, PM_REMOVE)) waitForWork(lk, told);
  }
  finishMsg(&m, PM_REMOVE);
  if (msg) *msg = m;
  return m.message != WM_QUIT;
}

extern "C" BOOL WaitMessage(void) {
  ensureInit();
  Lock lk(g_mx);
  MSG m;
  bool told = false;
  while (!peekOnce(lk, &m, nullptr, 0, 0, PM_NOREMOVE)) waitForWork(lk, told);
  return TRUE;
}

extern "C" DWORD GetQueueStatus(UINT flags) {
  Lock lk(g_mx);
  Queue *q = myQueue();
  DWORD s = 0;
  if (!q->posted.empty()) s |= QS_POSTMESSAGE;
  if (!q->sent.empty()) s |= QS_SENDMESSAGE;
  if (findPaintWindow(q->tid)) s |= QS_PAINT;
  if (nextTimerDue(q) <= GetTickCount64()) s |= QS_TIMER;
  if (pendingInputFor(q->tid)) s |= QS_INPUT;
  s &= flags;
  return MAKELONG(s, s);
}

extern "C" DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD ms,
                                           DWORD wakeMask) {
  ULONGLONG start = GetTickCount64();
  for (;;) {
    if (count) {
      DWORD r = WaitForMultipleObjects(count, handles, waitAll, 0);
      if (r != WAIT_TIMEOUT) return r;
    }
    if (HIWORD(GetQueueStatus(wakeMask))) return WAIT_OBJECT_0 + count;
    if (ms != INFINITE && GetTickCount64() - start >= ms) return WAIT_TIMEOUT;
    {
      Lock lk(g_mx);
      myQueue()->cv.wait_for(lk, std::chrono::milliseconds(5));
    }
  }
}

extern "C" BOOL TranslateMessage(const MSG *m);  // input.cpp

extern "C" LRESULT DispatchMessageA(const MSG *m) {
  if (!m) return 0;
  if (m->message == WM_TIMER && m->lParam) {
    TIMERPROC proc = (TIMERPROC)m->lParam;
    bool ok = false;
    {
      Lock lk(g_mx);
      for (auto &t : myQueue()->timers)
        if (t.hwnd == m->hwnd && t.id == m->wParam && t.proc == proc) ok = true;
    }
    if (ok) proc(m->hwnd, WM_TIMER, m->wParam, GetTickCount());
    return 0;
  }
  if (!m->hwnd) return 0;
  {
    Lock lk(g_mx);
    Wnd *w = W(m->hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->tid != curTid()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  unsigned before = 0;
  if (m->message == WM_PAINT) {
    Lock lk(g_mx);
    if (Wnd *w = W(m->hwnd)) before = w->beginCount;
  }
  LRESULT r = callProcDirect(m->hwnd, m->message, m->wParam, m->lParam);
  if (m->message == WM_PAINT) {
    // a window procedure that answers WM_PAINT without painting would be asked again and
    // again; what it left is taken as painted
    Lock lk(g_mx);
    if (Wnd *w = W(m->hwnd); w && w->beginCount == before) {
      w->internalPaint = false;
      w->update.clear();
      w->erase = false;
      w->ncDirty = false;
      paintSettled(w);
    }
  }
  return r;
}

extern "C" LRESULT SendMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ensureInit();
  if (h == HWND_BROADCAST) {
    std::vector<HWND> tops = topWindowsCopy();
    for (HWND t : tops)
      if (IsWindow(t)) SendMessageA(t, msg, wp, lp);
    return 0;
  }
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->tid != curTid()) return sendAcross(lk, w, msg, wp, lp, INFINITE, nullptr, false);
  lk.unlock();
  return callProc(h, msg, wp, lp);
}

extern "C" LRESULT SendMessageTimeoutA(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT, UINT timeout,
                                       PDWORD_PTR result) {
  ensureInit();
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LRESULT r;
  if (w->tid != curTid()) {
    bool timedOut = false;
    r = sendAcross(lk, w, msg, wp, lp, timeout, &timedOut, false);
    if (timedOut) {
      SetLastError(ERROR_TIMEOUT);
      return 0;
    }
  } else {
    lk.unlock();
    r = callProc(h, msg, wp, lp);
  }
  if (result) *result = (DWORD_PTR)r;
  return 1;
}

extern "C" BOOL SendNotifyMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ensureInit();
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) return FALSE;
  if (w->tid != curTid()) {
    sendAcross(lk, w, msg, wp, lp, 0, nullptr, true);
    return TRUE;
  }
  lk.unlock();
  callProc(h, msg, wp, lp);
  return TRUE;
}

extern "C" BOOL InSendMessage(void) {
  Lock lk(g_mx);
  Queue *q = myQueue();
  return !q->receiving.empty();
}

extern "C" BOOL ReplyMessage(LRESULT result) {
  Lock lk(g_mx);
  Queue *q = myQueue();
  if (q->receiving.empty()) return FALSE;
  auto sm = q->receiving.back();
  if (sm->replied) return FALSE;
  sm->replied = true;
  sm->result = result;
  sm->done = true;
  if (Queue *s = queueOf(sm->senderTid)) s->wake();
  return TRUE;
}

extern "C" BOOL PostMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ensureInit();
  if (h == HWND_BROADCAST) {
    std::vector<HWND> tops = topWindowsCopy();
    for (HWND t : tops) PostMessageA(t, msg, wp, lp);
    return TRUE;
  }
  if (!h) return PostThreadMessageA(GetCurrentThreadId(), msg, wp, lp);
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Queue *q = queueOf(w->tid);
  if (!q) return FALSE;
  POINT pt{0, 0};
  GetCursorPosLocked(&pt);
  q->posted.push_back(MSG{h, msg, wp, lp, GetTickCount(), pt});
  q->wake();
  return TRUE;
}

extern "C" BOOL PostThreadMessageA(DWORD tid, UINT msg, WPARAM wp, LPARAM lp) {
  ensureInit();
  Lock lk(g_mx);
  Queue *q = queueOf(tid);
  if (!q) {
    SetLastError(1444);  // invalid thread id
    return FALSE;
  }
  q->posted.push_back(MSG{nullptr, msg, wp, lp, GetTickCount(), {0, 0}});
  q->wake();
  return TRUE;
}

extern "C" void PostQuitMessage(int code) {
  Lock lk(g_mx);
  Queue *q = myQueue();
  q->quit = true;
  q->quitCode = code;
  q->wake();
}

extern "C" DWORD GetMessageTime(void) {
  Lock lk(g_mx);
  return myQueue()->msgTime;
}

extern "C" DWORD GetMessagePos(void) {
  Lock lk(g_mx);
  POINT p = myQueue()->msgPos;
  return MAKELONG((WORD)(short)p.x, (WORD)(short)p.y);
}

extern "C" UINT RegisterWindowMessageA(LPCSTR name) {
  Lock lk(g_mx);
  UINT id = globalAtom(name);
  if (!id) SetLastError(ERROR_INVALID_PARAMETER);
  return id;
}

// ---- timers ----

extern "C" UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  ensureInit();
  Lock lk(g_mx);
  Queue *q;
  if (h) {
    Wnd *w = W(h);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->tid != curTid()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    q = queueOf(w->tid);
  } else {
    q = myQueue();
  }
  elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);  // as the system clamps the period
  ULONGLONG due = GetTickCount64() + elapse;
  q->changed();
  if (h) {
    for (auto &t : q->timers)
      if (t.hwnd == h && t.id == id) {
        t.elapse = elapse;
        t.proc = proc;
        t.due = due;
        return id ? id : 1;
      }
    q->timers.push_back(Timer{h, id, elapse, proc, due});
    return id ? id : 1;
  }
  // a timer without a window: an existing id of this thread is replaced, else a new id is chosen
  for (auto &t : q->timers)
    if (!t.hwnd && t.id == id && id) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = due;
      return id;
    }
  UINT_PTR nid;
  for (;;) {
    nid = g_nextThreadTimer++;
    if (g_nextThreadTimer > 0xFFFF) g_nextThreadTimer = 0x7FF0;
    bool used = false;
    for (auto &t : q->timers)
      if (!t.hwnd && t.id == nid) used = true;
    if (!used) break;
  }
  q->timers.push_back(Timer{nullptr, nid, elapse, proc, due});
  return nid;
}

extern "C" BOOL KillTimer(HWND h, UINT_PTR id) {
  Lock lk(g_mx);
  Queue *q = h ? (W(h) ? queueOf(W(h)->tid) : nullptr) : myQueue();
  if (!q) return FALSE;
  auto &t = q->timers;
  for (auto it = t.begin(); it != t.end(); ++it)
    if (it->hwnd == h && it->id == id) {
      t.erase(it);
      // a WM_TIMER already posted for it is dropped as well
      auto &p = q->posted;
      p.erase(std::remove_if(p.begin(), p.end(),
                             [&](const MSG &m) { return m.message == WM_TIMER && m.hwnd == h && m.wParam == id; }),
              p.end());
      return TRUE;
    }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// ---- hooks ----

extern "C" HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE, DWORD tid) {
  if (!proc || (type != WH_MSGFILTER && type != WH_KEYBOARD && type != WH_GETMESSAGE && type != WH_CALLWNDPROC && type != WH_CALLWNDPROCRET &&
                type != WH_MOUSE && type != WH_CBT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lk(g_mx);
  Hook k{reinterpret_cast<HHOOK>(g_nextHook), type, proc, tid};
  g_nextHook += 4;
  g_hooks.insert(g_hooks.begin(), k);
  return k.h;
}

extern "C" BOOL UnhookWindowsHookEx(HHOOK h) {
  Lock lk(g_mx);
  for (auto it = g_hooks.begin(); it != g_hooks.end(); ++it)
    if (it->h == h && !it->removed) {
      g_hooks.erase(it);
      return TRUE;
    }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

extern "C" LRESULT CallNextHookEx(HHOOK h, int code, WPARAM wp, LPARAM lp) {
  // the chain goes on after the hook that is running, whatever handle is passed
  if (!t_running.empty()) h = t_running.back();
  int type;
  size_t start;
  DWORD tid = curTid();
  {
    Lock lk(g_mx);
    size_t i = 0;
    for (; i < g_hooks.size(); i++)
      if (g_hooks[i].h == h) break;
    if (i == g_hooks.size()) return 0;
    type = g_hooks[i].type;
    start = i + 1;
  }
  return callHookFrom(start, type, tid, code, wp, lp, nullptr);
}

extern "C" BOOL CallMsgFilterA(LPMSG msg, int code) {
  bool called = false;
  LRESULT r = callHooks(WH_MSGFILTER, code, 0, (LPARAM)msg, &called);
  return called && r != 0;
}
