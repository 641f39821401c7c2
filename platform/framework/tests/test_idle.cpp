// The thread's message loop: which messages start the idle passes again.
#include <gtest/gtest.h>
#include <win/afxwin.h>

#include <functional>
#include <vector>

namespace {

// Counts its idle runs (a run begins with pass 0 and ends after pass 2); at the end of each run
// the next step puts something in the queue, and when the steps are done the loop is ended.
// A step whose message starts no run leaves the loop waiting: a timer ends it then.
class CIdleCounter : public CWinThread {
 public:
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  int runs = 0;
  UINT_PTR quitTimer = 0;

  // once: a timer left running would end the next case's loop
  static void CALLBACK Quit(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    ::PostQuitMessage(0);
  }

  BOOL OnIdle(LONG count) override {
    if (count == 0) {
      ++runs;
      if (quitTimer) ::KillTimer(nullptr, quitTimer);
      quitTimer = 0;
    }
    if (count < 2) return TRUE;
    if (next < steps.size()) {
      steps[next++]();
      quitTimer = ::SetTimer(nullptr, 0, 300, Quit);
    } else {
      ::PostQuitMessage(0);
    }
    return FALSE;
  }
};

void idDrain() {
  MSG m;
  while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&m);
}

}  // namespace

TEST(Idle, PaintsCaretBlinksAndMovesThatDoNotMoveLeaveTheIdleCountAlone) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "LvIdleProbe";
  ::RegisterClassA(&wc);
  HWND h = ::CreateWindowExA(0, "LvIdleProbe", "idle", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  auto post = [h](UINT msg, int x, int y) {
    return [=] {
      ::SetCursorPos(x, y);
      ::PostMessageA(h, msg, 0, MAKELPARAM(x, y));
    };
  };
  struct Case {
    const char *name;
    std::vector<std::function<void()>> steps;
    int runs;  // the first run and one for each step that starts the passes again
  } cases[] = {
      {"a paint", {[h] { ::InvalidateRect(h, nullptr, TRUE); }}, 1},
      {"the caret's blink", {[h] { ::PostMessageA(h, 0x0118, 0, 0); }}, 1},
      {"a mouse move to the same place", {post(WM_MOUSEMOVE, 7, 8), post(WM_MOUSEMOVE, 7, 8)}, 2},
      {"a frame mouse move to the same place", {post(WM_NCMOUSEMOVE, 9, 3), post(WM_NCMOUSEMOVE, 9, 3)}, 2},
      {"a mouse move elsewhere", {post(WM_MOUSEMOVE, 7, 8), post(WM_MOUSEMOVE, 8, 8)}, 3},
      {"a key", {post(WM_KEYDOWN, 0, 0)}, 2},
      {"a posted message", {post(WM_USER + 5, 0, 0), post(WM_USER + 5, 0, 0)}, 3},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    idDrain();
    CIdleCounter t;
    t.steps = c.steps;
    t.Run();
    if (t.quitTimer) ::KillTimer(nullptr, t.quitTimer);
    EXPECT_EQ(t.next, c.steps.size());
    EXPECT_EQ(t.runs, c.runs);
  }
  ::DestroyWindow(h);
  idDrain();
}

TEST(Idle, TemporaryObjectsMadeAfterAPassThatFoundNoneGoAtTheNextPass) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "LvIdleTemps";
  ::RegisterClassA(&wc);
  HWND h = ::CreateWindowExA(0, "LvIdleTemps", "temps", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  HDC dc = ::GetDC(h);
  ASSERT_NE(dc, nullptr);
  CIdleCounter thread;
  for (int round = 0; round < 3; ++round) {
    thread.CWinThread::OnIdle(1);  // nothing left to delete (a second pass in a row too)
    thread.CWinThread::OnIdle(2);
    // a temporary object of each kind, marked: the same object while it lives, a new one
    // (unmarked) once a pass has deleted it
    CWnd *w = CWnd::FromHandle(h);
    ASSERT_TRUE(w->m_nFlags & CWnd::WF_TEMPORARY);
    w->m_nFlags |= 0x40000000;
    EXPECT_EQ(CWnd::FromHandle(h), w);
    CDC *c = CDC::FromHandle(dc);
    c->m_hAttribDC = nullptr;
    thread.CWinThread::OnIdle(3);
    EXPECT_FALSE(CWnd::FromHandle(h)->m_nFlags & 0x40000000) << round;
    EXPECT_EQ(CDC::FromHandle(dc)->m_hAttribDC, dc) << round;
  }
  thread.CWinThread::OnIdle(1);
  ::ReleaseDC(h, dc);
  ::DestroyWindow(h);
}

// The loop takes the count of each next pass from the thread.
TEST(Idle, ThePassesFollowTheCountsTheThreadGives) {
  struct CSkipper : CWinThread {
    std::vector<LONG> seen;
    BOOL OnIdle(LONG count) override {
      seen.push_back(count);
      if (count < 50) return TRUE;
      ::PostQuitMessage(0);
      return FALSE;
    }
    LONG NextIdleCount(LONG count) override { return count == 1 ? 50 : count + 1; }
  } t;
  idDrain();
  t.Run();
  EXPECT_EQ(t.seen, (std::vector<LONG>{0, 1, 50}));
}
