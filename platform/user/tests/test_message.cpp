// Queues: posting and peeking, sending within and across threads, WM_COPYDATA, timers on
// the test clock and hooks.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "user_test_util.h"

using namespace ut;

namespace {

class UserMessage : public UserTest {};

std::atomic<int> g_received{0};

LRESULT CALLBACK echoProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 1) {
    g_received++;
    return (LRESULT)w * 2;
  }
  if (m == WM_COPYDATA) {
    auto *cd = (COPYDATASTRUCT *)l;
    std::string *out = (std::string *)GetWindowLongPtrA(h, GWLP_USERDATA);
    if (out && cd && cd->dwData == 0x1FF90) *out = std::string((const char *)cd->lpData);
    return TRUE;
  }
  if (m == WM_USER + 2) {
    // answered early: the sender goes on while this procedure still runs
    ReplyMessage(42);
    return 7;
  }
  return DefWindowProcA(h, m, w, l);
}

HWND makeEcho() {
  return popupWindow("LvEcho", echoProc, "echo", WS_POPUP, 10, 10);
}

// Runs the message loop of this thread until done() holds.
template <class F>
void pumpUntil(F done) {
  for (int i = 0; i < 20000 && !done(); i++) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

TEST_F(UserMessage, PostedMessagesComeInOrderThroughFilters) {
  HWND h = makeEcho();
  HWND other = makeEcho();
  PostMessageA(h, WM_USER + 10, 1, 0);
  PostMessageA(other, WM_USER + 11, 2, 0);
  PostMessageA(h, WM_USER + 12, 3, 0);
  PostThreadMessageA(GetCurrentThreadId(), WM_USER + 13, 4, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 12, WM_USER + 12, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 3u);
  ASSERT_TRUE(PeekMessageA(&m, other, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_USER + 11);
  ASSERT_TRUE(PeekMessageA(&m, (HWND)-1, 0, 0, PM_REMOVE)) << "-1 takes the thread's own messages";
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.wParam, 4u);
  std::vector<WPARAM> got;
  while (PeekMessageA(&m, h, WM_USER, WM_USER + 100, PM_REMOVE)) got.push_back(m.wParam);
  EXPECT_EQ(got, (std::vector<WPARAM>{1, 3}));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER, WM_USER + 100, PM_REMOVE));
}

TEST_F(UserMessage, QuitEndsTheLoopAfterPostedMessages) {
  HWND h = makeEcho();
  PostQuitMessage(3);
  PostMessageA(h, WM_USER + 20, 0, 0);
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, (UINT)WM_USER + 20);
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, (UINT)WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(UserMessage, PostedBeforePaintBeforeTimer) {
  HWND h = top("P");
  pump();
  SetTimer(h, 9, 10, nullptr);
  LvAdvanceTestClock(10);
  InvalidateRect(h, nullptr, FALSE);
  PostMessageA(h, WM_USER + 1, 0, 0);
  std::vector<UINT> order;
  MSG m;
  for (int i = 0; i < 3 && PeekMessageA(&m, h, 0, 0, PM_REMOVE); i++) {
    order.push_back(m.message);
    DispatchMessageA(&m);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_PAINT, WM_TIMER}));
}

// A window's thread waiting for messages with nothing to do sleeps, so that the display may
// rest; a post wakes it, and while it works the display may not rest.
std::atomic<bool> g_hold{false};

LRESULT CALLBACK holdProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 5) {
    while (g_hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

TEST_F(UserMessage, AWaitingThreadSleepsUntilAPostWakesIt) {
  std::atomic<HWND> wnd{nullptr};
  std::atomic<DWORD> tid{0};
  std::thread t([&] {
    HWND h = popupWindow("LvHold", holdProc, "hold", WS_POPUP, 10, 10);
    tid = GetCurrentThreadId();
    wnd = h;
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    DestroyWindow(h);
  });
  auto within = [](auto pred) {
    for (int i = 0; i < 10000 && !pred(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
  };
  ASSERT_TRUE(within([&] { return wnd.load() != nullptr; }));
  EXPECT_TRUE(within([] { return LvDisplayThreadsWaiting() == TRUE; })) << "the idle thread does not sleep";
  g_hold = true;
  PostMessageA(wnd, WM_USER + 5, 0, 0);
  EXPECT_TRUE(within([] { return LvDisplayThreadsWaiting() == FALSE; })) << "the thread at work counts as asleep";
  g_hold = false;
  EXPECT_TRUE(within([] { return LvDisplayThreadsWaiting() == TRUE; })) << "the thread does not sleep again";
  PostThreadMessageA(tid, WM_QUIT, 0, 0);
  t.join();
}

// The times a kernel thread of this process gave up the processor of its own accord.
long voluntarySwitches(long kernelTid) {
  std::ifstream f("/proc/self/task/" + std::to_string(kernelTid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}

// On the real clock: a thread waiting for messages with no timer and nothing queued is not
// woken at all (an idle program costs nothing), and the looks without the lock report a timer
// once it is due, never before.
TEST_F(UserMessage, OnTheRealClockAnIdleWaitIsNotWokenAndATimerComesWhenDue) {
  LvSetTestClock(FALSE, 0);
  std::atomic<HWND> wnd{nullptr};
  std::atomic<long> kernelTid{0};
  std::atomic<int> got{0};
  std::thread t([&] {
    HWND h = popupWindow("LvHold", holdProc, "hold", WS_POPUP, 10, 10);
    kernelTid = (long)syscall(SYS_gettid);
    wnd = h;
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
      if (m.message == WM_USER + 6) got++;
      DispatchMessageA(&m);
    }
    DestroyWindow(h);
  });
  for (int i = 0; i < 10000 && !(wnd.load() && LvDisplayThreadsWaiting()); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(LvDisplayThreadsWaiting());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // its last look done
  const long before = voluntarySwitches(kernelTid);
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  EXPECT_EQ(voluntarySwitches(kernelTid), before) << "the idle thread was woken";
  PostMessageA(wnd, WM_USER + 6, 0, 0);
  for (int i = 0; i < 10000 && !got; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(got.load(), 1) << "a post wakes it";
  PostMessageA(wnd, WM_QUIT, 0, 0);
  t.join();

  HWND h = top("T");
  pump();
  MSG m;
  ASSERT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  for (UINT elapse : {40u, 130u}) {
    const ULONGLONG t0 = GetTickCount64();
    SetTimer(h, 5, elapse, nullptr);
    bool seen = false;
    while (!seen && GetTickCount64() - t0 < elapse + 2000) {
      seen = PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && m.message == WM_TIMER;
      if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const ULONGLONG at = GetTickCount64();
    KillTimer(h, 5);
    ASSERT_TRUE(seen) << elapse;
    EXPECT_GE(at - t0, elapse) << "the timer came early";
    EXPECT_LT(at - t0, elapse + 500) << "the timer came late";
  }
  DestroyWindow(h);
}

TEST_F(UserMessage, SendAcrossThreadsIsAnsweredByTheOwnersLoop) {
  HWND h = makeEcho();
  g_received = 0;
  std::atomic<bool> done{false};
  LRESULT r = 0;
  std::thread t([&] {
    r = SendMessageA(h, WM_USER + 1, 21, 0);
    done = true;
  });
  pumpUntil([&] { return done.load(); });
  t.join();
  EXPECT_EQ(r, 42);
  EXPECT_EQ(g_received, 1);
}

// A window on a worker thread whose procedure sends back to the main thread's window while
// the main thread waits for it: the waiting sender answers the nested message.
struct Worker {
  HWND main;
  HWND wnd = nullptr;
  std::atomic<bool> ready{false};
};
Worker *g_worker;

LRESULT CALLBACK workerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 3) return SendMessageA(g_worker->main, WM_USER + 1, w + 1, 0) + 1;
  return DefWindowProcA(h, m, w, l);
}

TEST_F(UserMessage, NestedSendsAcrossThreadsDoNotDeadlock) {
  Worker wk;
  wk.main = makeEcho();
  g_worker = &wk;
  std::thread t([&] {
    wk.wnd = popupWindow("LvWorkerWnd", workerProc, "w", WS_POPUP, 1, 1);
    wk.ready = true;
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) DispatchMessageA(&m);
    DestroyWindow(wk.wnd);
  });
  while (!wk.ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(SendMessageA(wk.wnd, WM_USER + 3, 10, 0), (10 + 1) * 2 + 1);
  DWORD tid = GetWindowThreadProcessId(wk.wnd, nullptr);
  EXPECT_NE(tid, GetCurrentThreadId());
  EXPECT_TRUE(PostThreadMessageA(tid, WM_QUIT, 0, 0));
  t.join();
  EXPECT_EQ(SendMessageA(wk.wnd, WM_USER + 3, 1, 0), 0) << "a window that is gone answers 0";
}

TEST_F(UserMessage, WindowsEndWithTheirThread) {
  HWND left = nullptr;
  std::thread t([&] {
    left = CreateWindowExA(0, kTraceClass, "orphan", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
  });
  t.join();
  ASSERT_TRUE(left);
  EXPECT_FALSE(IsWindow(left));
  EXPECT_EQ(SendMessageA(left, WM_USER, 0, 0), 0);
}

TEST_F(UserMessage, CopyDataFromAnotherThread) {
  HWND h = makeEcho();
  std::string got;
  SetWindowLongPtrA(h, GWLP_USERDATA, (LONG_PTR)&got);
  std::atomic<bool> done{false};
  LRESULT r = 0;
  std::thread t([&] {
    char path[260] = "C:\\images\\photo.tif";
    COPYDATASTRUCT cd{0x1FF90, sizeof path, path};
    r = SendMessageA(h, WM_COPYDATA, 0, (LPARAM)&cd);
    done = true;
  });
  pumpUntil([&] { return done.load(); });
  t.join();
  EXPECT_EQ(r, TRUE);
  EXPECT_EQ(got, "C:\\images\\photo.tif");
}

TEST_F(UserMessage, PostFromWorkersReachesTheQueue) {
  HWND h = makeEcho();
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; i++)
    ts.emplace_back([h, i] {
      for (int k = 0; k < 25; k++) PostMessageA(h, WM_USER + 30, i, k);
    });
  for (auto &t : ts) t.join();
  int count = 0;
  int lastPerThread[4] = {-1, -1, -1, -1};
  bool ordered = true;
  MSG m;
  while (PeekMessageA(&m, h, WM_USER + 30, WM_USER + 30, PM_REMOVE)) {
    count++;
    if ((int)m.lParam <= lastPerThread[m.wParam]) ordered = false;
    lastPerThread[m.wParam] = (int)m.lParam;
  }
  EXPECT_EQ(count, 100);
  EXPECT_TRUE(ordered) << "each sender's messages keep their order";
}

// The idle passes look at the whole queue again and again after it was found empty; each way
// work reaches the thread must still be seen by the next such look, and a timer exactly when due.
TEST_F(UserMessage, ALookAfterAnEmptyQueueSeesWhatCameSince) {
  struct Case {
    const char *what;
    std::function<void(HWND)> bring;
    UINT expected;
  };
  const Case cases[] = {
      {"post", [](HWND h) { PostMessageA(h, WM_USER + 40, 0, 0); }, WM_USER + 40},
      {"post from another thread",
       [](HWND h) { std::thread([h] { PostMessageA(h, WM_USER + 41, 0, 0); }).join(); }, WM_USER + 41},
      {"thread message", [](HWND) { PostThreadMessageA(GetCurrentThreadId(), WM_USER + 42, 0, 0); },
       WM_USER + 42},
      {"quit", [](HWND) { PostQuitMessage(0); }, WM_QUIT},
      {"window to paint", [](HWND h) { InvalidateRect(h, nullptr, FALSE); }, WM_PAINT},
      {"typed character",
       [](HWND h) {
         MSG k{h, WM_KEYDOWN, 'A', 1, 0, {0, 0}};
         TranslateMessage(&k);
       },
       WM_CHAR},
      {"key", [](HWND h) { SetFocus(h), pump(), LvDriverKey('B', TRUE); }, WM_KEYDOWN},
      {"timer due", [](HWND h) { SetTimer(h, 3, 20, nullptr), LvAdvanceTestClock(20); }, WM_TIMER},
  };
  for (const auto &c : cases) {
    HWND h = top("Q");
    pump();
    MSG m;
    for (int i = 0; i < 3; i++) ASSERT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) << c.what;
    c.bring(h);
    for (int i = 0; i < 2; i++) {
      ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, i ? PM_REMOVE : PM_NOREMOVE)) << c.what;
      EXPECT_EQ(m.message, c.expected) << c.what;
    }
    KillTimer(h, 3);
    LvDriverKey('B', FALSE);
    pump();
    DestroyWindow(h);
    pump();
  }
  // a timer is not seen before it is due, and is seen once it is, by looks that found nothing
  HWND h = top("T");
  pump();
  SetTimer(h, 4, 30, nullptr);
  MSG m;
  for (DWORD step : {10, 19}) {
    LvAdvanceTestClock(step);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "at " << step;
  }
  LvAdvanceTestClock(1);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_TIMER);
  KillTimer(h, 4);
  DestroyWindow(h);
}

// A timer set on the machine's clock and found not yet due by looks that found nothing follows
// the test clock from the moment it is turned on: the next look sees it due.
TEST_F(UserMessage, ALookAfterAnEmptyQueueFollowsTheTestClockOnceTurnedOn) {
  LvSetTestClock(FALSE, 0);
  HWND h = top("T");
  pump();
  SetTimer(h, 6, 60000, nullptr);
  MSG m;
  for (int i = 0; i < 3; i++) ASSERT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  LvSetTestClock(TRUE, GetTickCount64() + 60000);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_TIMER);
  KillTimer(h, 6);
  DestroyWindow(h);
}

// A message sent from another thread is answered by a look that finds nothing else, also
// after looks that found the queue empty.
TEST_F(UserMessage, APeekAnswersASendAfterLooksThatFoundNothing) {
  HWND h = makeEcho();
  pump();
  MSG m;
  for (int i = 0; i < 3; i++) ASSERT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  std::atomic<LRESULT> got{0};
  std::thread t([&] { got = SendMessageA(h, WM_USER + 1, 21, 0); });
  for (int i = 0; i < 20000 && !got; i++) {
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  t.join();
  EXPECT_EQ(got.load(), 42);
  DestroyWindow(h);
}

TEST_F(UserMessage, ReplyMessageReleasesTheSenderEarly) {
  HWND h = makeEcho();
  std::atomic<bool> done{false};
  LRESULT r = 0;
  std::thread t([&] {
    r = SendMessageA(h, WM_USER + 2, 0, 0);
    done = true;
  });
  pumpUntil([&] { return done.load(); });
  t.join();
  EXPECT_EQ(r, 42);
}

TEST_F(UserMessage, SendTimeoutGivesUpOnABusyReceiver) {
  HWND h = makeEcho();  // this thread never reads its queue during the call below
  std::atomic<bool> timedOut{false};
  std::thread t([&] {
    DWORD_PTR res = 5;
    timedOut = SendMessageTimeoutA(h, WM_USER + 1, 1, 0, SMTO_NORMAL, 30, &res) == 0;
  });
  t.join();
  EXPECT_TRUE(timedOut);
  pump();  // the message is still answered later
}

TEST_F(UserMessage, RegisteredNamesShareOneTable) {
  UINT a = RegisterWindowMessageA("commdlg_ColorOK");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageA("COMMDLG_COLOROK"), a);
  EXPECT_NE(RegisterWindowMessageA("commdlg_SetRGBColor"), a);
  EXPECT_EQ(RegisterClipboardFormatA("commdlg_ColorOK"), a);
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

struct TimerCase {
  UINT elapse;
  std::vector<DWORD> steps;  // clock advances, each followed by a pump
  int expected;
};

int g_timerTicks;
void CALLBACK timerProc(HWND, UINT, UINT_PTR, DWORD) { g_timerTicks++; }

TEST_F(UserMessage, WindowTimersFollowTheTestClock) {
  const TimerCase cases[] = {
      {100, {99}, 0},
      {100, {100}, 1},
      {100, {100, 50, 50}, 2},
      {100, {350}, 1},  // a late timer fires once, not once per period missed
      {5, {10}, 1},     // periods below 10 ms are raised to 10
      {5, {9}, 0},
  };
  for (const auto &c : cases) {
    HWND h = top("T");
    SetTimer(h, 7, c.elapse, nullptr);
    int ticks = 0;
    for (DWORD s : c.steps) {
      LvAdvanceTestClock(s);
      MSG m;
      while (PeekMessageA(&m, h, WM_TIMER, WM_TIMER, PM_REMOVE))
        if (m.wParam == 7) ticks++;
    }
    EXPECT_EQ(ticks, c.expected) << "elapse " << c.elapse;
    EXPECT_TRUE(KillTimer(h, 7));
    EXPECT_FALSE(KillTimer(h, 7));
    DestroyWindow(h);
  }
}

TEST_F(UserMessage, ThreadTimersGetTheirOwnIdsAndCallTheirProcedure) {
  g_timerTicks = 0;
  UINT_PTR id = SetTimer(nullptr, 1441, 50, timerProc);
  ASSERT_NE(id, 0u);
  UINT_PTR id2 = SetTimer(nullptr, 1441, 50, timerProc);
  EXPECT_NE(id2, id) << "a requested id does not name a timer without window";
  LvAdvanceTestClock(50);
  pump();
  EXPECT_EQ(g_timerTicks, 2);
  KillTimer(nullptr, id2);
  LvAdvanceTestClock(50);
  pump();
  EXPECT_EQ(g_timerTicks, 3);
  KillTimer(nullptr, id);
  LvAdvanceTestClock(500);
  pump();
  EXPECT_EQ(g_timerTicks, 3);
}

TEST_F(UserMessage, TimersDieWithTheirWindow) {
  HWND h = top("T");
  SetTimer(h, 1, 10, nullptr);
  DestroyWindow(h);
  LvAdvanceTestClock(100);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

std::vector<std::string> g_hookLog;
HHOOK g_h1, g_h2;
LRESULT CALLBACK getMsgHook(int code, WPARAM w, LPARAM l) {
  auto *m = (MSG *)l;
  if (m->message == WM_USER + 40) {
    g_hookLog.push_back(w == PM_REMOVE ? "get-remove" : "get-peek");
    m->wParam = 99;  // a hook may change the message
  }
  return CallNextHookEx(g_h1, code, w, l);
}
LRESULT CALLBACK callWndHook(int code, WPARAM w, LPARAM l) {
  auto *c = (CWPSTRUCT *)l;
  if (c->message == WM_USER + 41) g_hookLog.push_back("callwnd");
  return CallNextHookEx(g_h2, code, w, l);
}
std::atomic<int> g_destroysHooked{0};
LRESULT CALLBACK destroyHook(int code, WPARAM w, LPARAM l) {
  if (((CWPSTRUCT *)l)->message == WM_DESTROY) g_destroysHooked++;
  return CallNextHookEx(nullptr, code, w, l);
}

// A thread that ends with its window still there and a hook still set: the window hears
// WM_DESTROY as the thread ends, through the hook, and nothing of the thread is used after
// it is gone (the sanitizer build says so).
TEST_F(UserMessage, AThreadEndingWithItsWindowAndHookDestroysTheWindowThroughTheHook) {
  g_destroysHooked = 0;
  std::atomic<HWND> wnd{nullptr};
  std::thread t([&] {
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // the queue first, as a program's main thread has it
    SetWindowsHookExA(WH_CALLWNDPROC, destroyHook, nullptr, GetCurrentThreadId());
    wnd = popupWindow("LvLeft", echoProc, "left", WS_POPUP, 10, 10);
  });
  t.join();
  EXPECT_FALSE(IsWindow(wnd.load()));
  EXPECT_EQ(g_destroysHooked.load(), 1);
}

LRESULT CALLBACK filterA(int code, WPARAM, LPARAM) {
  g_hookLog.push_back("filterA:" + std::to_string(code));
  return 0;
}
LRESULT CALLBACK filterB(int code, WPARAM w, LPARAM l) {
  g_hookLog.push_back("filterB");
  return CallNextHookEx(nullptr, code, w, l);
}

TEST_F(UserMessage, HooksSeeMessagesAndChain) {
  HWND h = makeEcho();
  g_hookLog.clear();
  g_h1 = SetWindowsHookExA(WH_GETMESSAGE, getMsgHook, nullptr, GetCurrentThreadId());
  g_h2 = SetWindowsHookExA(WH_CALLWNDPROC, callWndHook, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(g_h1 && g_h2);
  PostMessageA(h, WM_USER + 40, 1, 0);
  MSG m;
  PeekMessageA(&m, h, 0, 0, PM_NOREMOVE);
  PeekMessageA(&m, h, 0, 0, PM_REMOVE);
  EXPECT_EQ(m.wParam, 99u);
  SendMessageA(h, WM_USER + 41, 0, 0);
  EXPECT_EQ(g_hookLog, (std::vector<std::string>{"get-peek", "get-remove", "callwnd"}));
  EXPECT_TRUE(UnhookWindowsHookEx(g_h1));
  EXPECT_FALSE(UnhookWindowsHookEx(g_h1));
  UnhookWindowsHookEx(g_h2);

  g_hookLog.clear();
  HHOOK a = SetWindowsHookExA(WH_MSGFILTER, filterA, nullptr, GetCurrentThreadId());
  HHOOK b = SetWindowsHookExA(WH_MSGFILTER, filterB, nullptr, GetCurrentThreadId());
  MSG fm{h, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_FALSE(CallMsgFilterA(&fm, MSGF_DIALOGBOX));
  UnhookWindowsHookEx(a);
  UnhookWindowsHookEx(b);
  // the newest hook runs first and passes on to the next whatever handle it names
  EXPECT_EQ(g_hookLog, (std::vector<std::string>{"filterB", "filterA:0"}));
}

}  // namespace
