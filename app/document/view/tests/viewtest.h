// The view tests' side: a plain top-level window the views live in, documents over small
// pictures, and reading the window surface.
#pragma once

#include <gtest/gtest.h>

#include <win/lvsurface.h>

#include <lvex40view.h>

#include <climits>
#include <memory>
#include <vector>

// A 24-bit picture: pixel (x, y) (y from the bottom) is B = 10 x, G = 20 y, R = 200.
inline ZkWA2000::WA *PatternWA(int w, int h) {
  ZkWA2000::WA *wa = new ZkWA2000::WA(16, w, h, nullptr, true);
  auto acc = wa->GetAccess();
  for (int y = 0; y < h; ++y) {
    BYTE *row = acc->GetWriteRow(y);
    // The BYTE casts wrap: x = 26 gives 260, stored as 4. PatternColour wraps the same way, so the
    // two agree for pictures of any size.
    for (int x = 0; x < w; ++x) row[3 * x] = BYTE(10 * x), row[3 * x + 1] = BYTE(20 * y), row[3 * x + 2] = 200;
  }
  // The caller owns the returned reference; Doc releases it once the document has been made.
  return wa;
}
// y counts from the bottom here too, and RGB takes red first where the row stores blue first:
// pixel (2, 3) is RGB(200, 60, 20).
inline COLORREF PatternColour(int x, int y) { return RGB(200, BYTE(20 * y), BYTE(10 * x)); }

class TestViewHost : public CViewHost {
 public:
  SIZE mdi = {0, 0};
  BOOL allowed = TRUE;
  // FormatRulerValue prints unit 2 as the bare pixel count, whatever the resolution.
  int unit = 2;
  BOOL brush = FALSE;
  SIZE MdiClientSize() override { return mdi; }
  BOOL PaintingBrushCurrent() override { return brush; }
  BOOL IsCommandAllowedInTransform() override { return allowed; }
  int RulerUnit() override { return unit; }
};

struct ViewFixture : ::testing::Test {
  CDocHost docHost;
  TestViewHost viewHost;
  std::vector<HWND> frames;
  std::vector<CLvex40Doc *> docs;

  void SetUp() override {
    SetDocHost(&docHost);
    SetViewHost(&viewHost);
    // The defaults are static and outlive a test, so they are zeroed to keep one test's settings
    // out of the next.
    for (int &d : CLvex40View::s_defaults) d = 0;
  }
  void TearDown() override {
    // Windows go before the documents their views point to; a test may already have destroyed
    // some.
    for (HWND f : frames)
      if (::IsWindow(f)) ::DestroyWindow(f);
    LvDriverPump(nullptr);
    for (CLvex40Doc *d : docs) {
      d->BeginClosing();
      delete d;
    }
    // The hosts are cleared last, as view and document code reaches them through ViewHost() and
    // DocHost().
    SetViewHost(nullptr);
    SetDocHost(nullptr);
  }
  static LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ::DefWindowProcA(h, m, w, l); }
  HWND Frame(int w, int h, int x = 0, int y = 0) {
    // A window class can be registered only once per process, while Frame runs many times.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = FrameProc;
      wc.lpszClassName = "LvViewTestFrame";
      ::RegisterClassA(&wc);
      registered = true;
    }
    // A bare popup has no border or caption, so its client area is the full w x h.
    HWND f = ::CreateWindowExA(0, "LvViewTestFrame", "", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr,
                               nullptr);
    frames.push_back(f);
    return f;
  }
  CLvex40Doc *Doc(ZkWA2000::WA *wa) {
    CLvex40Doc *d = new CLvex40Doc;
    // The document must not delete itself with its last view, because TearDown deletes it.
    d->m_bAutoDelete = FALSE;
    EXPECT_EQ(d->OnCreateImage(0, reinterpret_cast<INT_PTR>(wa), 0, 0, 0), 1);
    wa->Release();
    docs.push_back(d);
    return d;
  }
  CLvex40Doc *PatternDoc(int w, int h) { return Doc(PatternWA(w, h)); }
  // A view filling a new frame of cw x ch, activated and painted.
  CLvex40View *View(CLvex40Doc *d, int cw, int ch, int x = 0, int y = 0) {
    HWND f = Frame(cw, ch, x, y);
    CLvex40View *v = new CLvex40View;
    EXPECT_TRUE(v->CreateForDocument(d, CWnd::FromHandle(f), RECT{0, 0, cw, ch}));
    v->Activate();
    ::SetFocus(v->m_hWnd);
    Settle(d);
    return v;
  }
  // Everything composed, every message handled, every window painted.
  void Settle(CLvex40Doc *d) {
    // Handling messages or painting can queue further work, hence several rounds.
    for (int i = 0; i < 3; ++i) {
      if (d->Redraw()) d->Redraw()->FinishNow();
      LvDriverPump(nullptr);
      for (HWND f : frames)
        if (::IsWindow(f)) ::RedrawWindow(f, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
  }
  void Repaint(CLvex40View *v) {
    ::InvalidateRect(v->m_hWnd, nullptr, TRUE);
    ::UpdateWindow(v->m_hWnd);
  }
  static COLORREF Pixel(CLvex40View *v, int x, int y) {
    POINT p = {x, y};
    ::ClientToScreen(v->m_hWnd, &p);
    HWND top = ::GetAncestor(v->m_hWnd, GA_ROOT);
    POINT o = {0, 0};
    ::ClientToScreen(top, &o);
    // Both points are in screen coordinates: in a frame at x = 100, view pixel 5 is 105 - 100 = 5.
    return LvGetWindowSurfacePixel(top, p.x - o.x, p.y - o.y);
  }
};
