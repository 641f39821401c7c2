// The painting tests' side: documents over small pictures shown in a view, a paint host with
// settable colours and pen, and reading layer pixels back.
#pragma once

#include <gtest/gtest.h>

#include <brush.h>
#include <fraglib.h>
#include <lvex40doc.h>
#include <lvex40view.h>

#include <vector>

class TestPaintHost : public CPaintHost {
 public:
  COLORREF fore = RGB(255, 0, 0), back = RGB(255, 255, 255);
  int pressure = 255, num = 1, den = 1;
  COLORREF ForegroundColor() override { return fore; }
  COLORREF BackgroundColor() override { return back; }
  int GetTabletPressure(int *n, int *d) override {
    if (n) *n = num;
    if (d) *d = den;
    return pressure;
  }
};

// A picture of a type (8, 16, 32 or 64) filled with one grey level.
inline ZkWA2000::WA *PaintGreyWA(int type, int w, int h, int grey) {
  ZkWA2000::WA *wa = new ZkWA2000::WA(type, w, h, nullptr, true);
  auto acc = wa->GetAccess();
  const int bytes = type == 8 ? 1 : type == 16 ? 3 : type == 32 ? 2 : 6;
  for (int y = 0; y < h; ++y) {
    BYTE *row = acc->GetWriteRow(y);
    for (int i = 0; i < w * bytes; ++i) row[i] = BYTE(grey);
  }
  return wa;
}

struct PaintFixture : ::testing::Test {
  CDocHost docHost;
  CViewHost viewHost;
  TestPaintHost paintHost;
  std::vector<HWND> frames;
  std::vector<CLvex40Doc *> docs;

  void SetUp() override {
    SetDocHost(&docHost);
    SetViewHost(&viewHost);
    SetPaintHost(&paintHost);
    for (int &d : CLvex40View::s_defaults) d = 0;
  }
  void TearDown() override {
    for (HWND f : frames)
      if (::IsWindow(f)) ::DestroyWindow(f);
    LvDriverPump(nullptr);
    for (CLvex40Doc *d : docs) {
      d->BeginClosing();
      delete d;
    }
    SetPaintHost(nullptr);
    SetViewHost(nullptr);
    SetDocHost(nullptr);
  }
  static LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ::DefWindowProcA(h, m, w, l); }
  HWND Frame(int w, int h) {
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = FrameProc;
      wc.lpszClassName = "LvPaintTestFrame";
      ::RegisterClassA(&wc);
      registered = true;
    }
    HWND f = ::CreateWindowExA(0, "LvPaintTestFrame", "", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr,
                               nullptr, nullptr);
    frames.push_back(f);
    return f;
  }
  CLvex40Doc *Doc(ZkWA2000::WA *wa) {
    CLvex40Doc *d = new CLvex40Doc;
    d->m_bAutoDelete = FALSE;
    EXPECT_EQ(d->OnCreateImage(0, reinterpret_cast<INT_PTR>(wa), 0, 0, 0), 1);
    wa->Release();
    docs.push_back(d);
    return d;
  }
  // A view of the whole picture at 100 percent, active.
  CLvex40View *View(CLvex40Doc *d, int cw, int ch) {
    HWND f = Frame(cw, ch);
    CLvex40View *v = new CLvex40View;
    EXPECT_TRUE(v->CreateForDocument(d, CWnd::FromHandle(f), RECT{0, 0, cw, ch}));
    v->Activate();
    viewHost.SetActiveImageWindow(v->m_hWnd);
    for (int i = 0; i < 2; ++i) {
      if (d->Redraw()) d->Redraw()->FinishNow();
      LvDriverPump(nullptr);
    }
    return v;
  }
  // The window point of an image point of a view at 100 percent.
  static POINT Win(CLvex40View *v, int x, int y) { return v->ImageToClientPoint(POINT{x, y}); }
  // One channel of a layer pixel at an image point (16-bit channels as their word).
  static unsigned Channel(CLayer *l, int x, int y, int k) {
    ZkWA2000::WA *wa = l->GetImage();
    auto acc = wa->GetReadAccess();
    const int t = wa->GetType();
    const BYTE *row = acc->GetReadRow(y - l->Rect().top);
    const int lx = x - l->Rect().left;
    unsigned v = 0;
    switch (t) {
      case 8: v = row[lx]; break;
      case 16: v = row[3 * lx + k]; break;
      case 32: v = unsigned(row[2 * lx] | row[2 * lx + 1] << 8); break;
      case 64: v = unsigned(row[6 * lx + 2 * k] | row[6 * lx + 2 * k + 1] << 8); break;
    }
    wa->Release();
    return v;
  }
  static int Steps(CLvex40Doc *d) { return d->Backups().UndoCount(); }
  // A click of a tool at an image point (press and release, no move).
  static void Click(brush &b, CLvex40View *v, int x, int y) {
    POINT p = Win(v, x, y);
    b.OnLButtonDown(MK_LBUTTON, p.x, p.y);
    b.OnLButtonUp(0, p.x, p.y);
  }
  // A drag through image points.
  static void Drag(brush &b, CLvex40View *v, std::initializer_list<POINT> pts) {
    auto it = pts.begin();
    POINT p = Win(v, it->x, it->y);
    b.OnLButtonDown(MK_LBUTTON, p.x, p.y);
    for (++it; it != pts.end(); ++it) {
      p = Win(v, it->x, it->y);
      b.OnMouseMove(MK_LBUTTON, p.x, p.y);
    }
    b.OnLButtonUp(0, p.x, p.y);
  }
};
