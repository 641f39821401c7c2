// The slice tool's and overlay's tests: a real image view of a grey picture in a frame at the
// screen's origin, a host site with the hook chain, settings in a temporary file, reading the
// window surface.
#pragma once

#include <win/lvsurface.h>

#include <hostapi.h>
#include <lvex40view.h>

#include <cstring>
#include <vector>

#include "slicedlg.h"
#include "slicetool.h"
#include "webtest.h"

namespace slicetest {

class SiteDocHost : public CDocHost {
 public:
  LVSITE site = {};
  LVSITE *Site() override { return &site; }
  // a long undo list, so that every step of a test stays undoable
  int ProfileInt(const char *section, const char *key, int def) override {
    // Other keys fall through to the base class.
    return std::string(key) == "CreateBackup" ? 1000 : CDocHost::ProfileInt(section, key, def);
  }
};

// Records the texts in order, so a test can check both what was shown and that it was removed.
class StatusHost : public CSliceHost {
 public:
  std::vector<std::string> texts;  // "" for a removal
  void SetStatusText(const char *t) override { texts.push_back(t ? t : ""); }
};

inline LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ::DefWindowProcA(h, m, w, l); }

// Owns the frames and documents made through View and Doc; TearDown destroys them, so tests need
// not clean up.
struct Fixture : ::testing::Test {
  webtest::TempFolder tmp;
  SiteDocHost docHost;
  CViewHost viewHost;
  StatusHost sliceHost;
  std::vector<HWND> frames;
  std::vector<CLvex40Doc *> docs;

  void SetUp() override {
    // The hook chain needs the site's private data, so a failure here stops the test before the
    // hosts are set.
    ASSERT_TRUE(LVInitSitePrivateData(&docHost.site));
    SetDocHost(&docHost);
    SetViewHost(&viewHost);
    SetSliceHost(&sliceHost);
    // The defaults are static and shared by the views, so a value left by an earlier test would
    // carry over.
    for (int &d : CLvex40View::s_defaults) d = 0;
    InstallSliceEditing();
    LvClearMessageBoxes();
  }
  void TearDown() override {
    // The tool goes first, because its destructor still uses the host's site and its view. The
    // windows follow, the pump handles what their destruction posted, and then come the documents.
    // The hosts are unset after that.
    DeleteSliceTool();
    for (HWND f : frames)
      if (::IsWindow(f)) ::DestroyWindow(f);
    LvDriverPump(nullptr);
    for (CLvex40Doc *d : docs) {
      d->BeginClosing();
      delete d;
    }
    SetSliceHost(nullptr);
    SetViewHost(nullptr);
    SetDocHost(nullptr);
    LVFreeSitePrivateData(&docHost.site);
    LvClearMessageBoxes();
  }
  // A grey (128) picture of w x h.
  CLvex40Doc *Doc(int w, int h) {
    ZkWA2000::WA *wa = new ZkWA2000::WA(16, w, h, nullptr, true);
    {
      // The inner block ends the write access before the document receives the picture. A row is
      // three bytes per pixel.
      auto acc = wa->GetAccess();
      for (int y = 0; y < h; ++y) std::memset(acc->GetWriteRow(y), 128, size_t(w) * 3);
    }
    CLvex40Doc *d = new CLvex40Doc;
    // The fixture deletes the document itself in TearDown, so it must not delete itself when its
    // last view closes.
    d->m_bAutoDelete = FALSE;
    EXPECT_EQ(d->OnCreateImage(0, reinterpret_cast<INT_PTR>(wa), 0, 0, 0), 1);
    wa->Release();
    d->SetTitle("MyDoc.lvd");
    docs.push_back(d);
    return d;
  }
  CLvex40View *View(CLvex40Doc *d, int cw, int ch) {
    // A window class can be registered once per process, while View runs many times.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = FrameProc;
      wc.lpszClassName = "LvSliceTestFrame";
      ::RegisterClassA(&wc);
      registered = true;
    }
    HWND f = ::CreateWindowExA(0, "LvSliceTestFrame", "", WS_POPUP | WS_VISIBLE, 0, 0, cw, ch, nullptr, nullptr,
                               nullptr, nullptr);
    frames.push_back(f);
    CLvex40View *v = new CLvex40View;
    EXPECT_TRUE(v->CreateForDocument(d, CWnd::FromHandle(f), RECT{0, 0, cw, ch}));
    v->Activate();
    ::SetFocus(v->m_hWnd);
    Settle(d);
    return v;
  }
  void Settle(CLvex40Doc *d) {
    // Pumping messages can ask for a further redraw, so the round is repeated to let the window
    // come to rest.
    for (int i = 0; i < 3; ++i) {
      if (d->Redraw()) d->Redraw()->FinishNow();
      LvDriverPump(nullptr);
      for (HWND f : frames)
        if (::IsWindow(f)) ::RedrawWindow(f, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
  }
  static COLORREF Pixel(CLvex40View *v, int x, int y) {
    // The surface belongs to the top window, so the point goes through screen coordinates to
    // become relative to that window.
    HWND top = ::GetAncestor(v->m_hWnd, GA_ROOT);
    POINT p = {x, y}, o = {0, 0};
    ::ClientToScreen(v->m_hWnd, &p);
    ::ClientToScreen(top, &o);
    return LvGetWindowSurfacePixel(top, p.x - o.x, p.y - o.y);
  }
  // The stack's slices replaced by these rectangles (image coordinates), sorted and named.
  static void SetSlices(CLvex40Doc *d, const std::vector<RECT> &rects) {
    std::vector<CSlice *> &set = d->Layers()->Slices();
    // The vector holds plain pointers, so the old slices are deleted by hand before it is cleared;
    // the current index is then reset as it would refer to them.
    for (CSlice *s : set) delete s;
    set.clear();
    for (const RECT &r : rects) set.push_back(new CSlice(r.left, r.top, r.right, r.bottom));
    d->Layers()->SetCurrentSlice(-1);
    SortSlices(set);
  }
  // Returns copies, so a result taken before a gesture can be compared with one taken after it.
  static std::vector<RECT> Rects(CLvex40Doc *d) {
    std::vector<RECT> out;
    for (CSlice *s : d->Layers()->Slices()) out.push_back(s->Data()->rect);
    return out;
  }
  static int Steps(CLvex40Doc *d) { return d->Backups().UndoCount(); }
  // Mouse gestures at window points (the frame lies at the screen's origin).
  static void Down(int x, int y) { LvDriverMouseButton(0, TRUE, x, y), LvDriverPump(nullptr); }
  static void Move(int x, int y) { LvDriverMouseMove(x, y), LvDriverPump(nullptr); }
  static void Up(int x, int y) { LvDriverMouseButton(0, FALSE, x, y), LvDriverPump(nullptr); }
  static void Key(UINT vk, BOOL down) { LvDriverKey(vk, down), LvDriverPump(nullptr); }
  static void Drag(int x0, int y0, int x1, int y1) {
    Down(x0, y0);
    // The stop halfway gives the tool an intermediate step, so a drag also covers redrawing from
    // one position to the next.
    Move((x0 + x1) / 2, (y0 + y1) / 2);
    Move(x1, y1);
    Up(x1, y1);
  }
};

inline bool SameRect(const RECT &a, const RECT &b) { return EqualRect(&a, &b) != 0; }

}  // namespace slicetest
