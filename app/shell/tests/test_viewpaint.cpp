// What the image windows show as the user sees them on the main frame: every window shows its
// own document's pixels, whole, with two images in overlapping frames, after a change in the one
// behind and after switching.
#include <lvex40doc.h>
#include <lvex40view.h>

#include <string>
#include <vector>

#include "docopen.h"
#include "frame.h"
#include "shelltest.h"

namespace {

using ZkWA2000::WA;

// pixel (x, y) (y from the bottom): R = seed, G = 3 x, B = 5 y (each modulo 256)
WA *VpPattern(int w, int h, BYTE seed) {
  WA *wa = new WA(16, w, h, nullptr, true);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.SetPixel(x, y, seed, BYTE(3 * x), BYTE(5 * y));
  return wa;
}
COLORREF VpColour(BYTE seed, POINT image) { return RGB(seed, BYTE(3 * image.x), BYTE(5 * image.y)); }

struct VpImage {
  void *doc = nullptr;
  CLvex40View *view = nullptr;
  BYTE seed = 0;
  HWND Frame() const { return ::GetParent(view->m_hWnd); }
};

VpImage VpOpen(const char *name, int w, int h, BYTE seed) {
  VpImage im;
  WA *wa = VpPattern(w, h, seed);
  im.doc = App().CreateNewImage(name, 0, wa, 0, 1);
  wa->Release();
  im.view = im.doc ? docwin::View(im.doc) : nullptr;
  im.seed = seed;
  return im;
}

// Composing finished and every message handled; nothing is invalidated on the way.
void VpSettle(const std::vector<VpImage> &images) {
  for (int i = 0; i < 3; ++i) {
    for (const VpImage &im : images)
      if (CLvex40Doc *d = ImageDocument(im.doc); d && d->Redraw()) d->Redraw()->FinishNow();
    ShellTest::Pump();
  }
}

// The colour the main frame shows at a client point of a view.
COLORREF VpSeen(HWND view, POINT client) {
  ::ClientToScreen(view, &client);
  HWND top = ::GetAncestor(view, GA_ROOT);
  RECT w = {};
  ::GetWindowRect(top, &w);
  return LvGetWindowSurfacePixel(top, client.x - w.left, client.y - w.top);
}

// Client points of the view on a grid (every step-th pixel and the last row and column) that
// show an image pixel inside the MDI client and no other frame lies over: each shows the image's colour there. The
// number of points checked.
int VpExpectShowsItsImage(const VpImage &im, const std::vector<HWND> &framesAbove, int step) {
  RECT c = {};
  ::GetClientRect(im.view->m_hWnd, &c);
  const RECT image = im.view->GetImageRect();
  int checked = 0, wrong = 0;
  std::vector<int> xs, ys;
  for (int x = 0; x < c.right; x += step) xs.push_back(x);
  for (int y = 0; y < c.bottom; y += step) ys.push_back(y);
  xs.push_back(c.right - 1);
  ys.push_back(c.bottom - 1);
  for (int y : ys)
    for (int x : xs) {
      POINT screen = {x, y};
      ::ClientToScreen(im.view->m_hWnd, &screen);
      RECT mdi = {};
      ::GetClientRect(App().m_mainFrame->m_hWndMDIClient, &mdi);
      ::MapWindowPoints(App().m_mainFrame->m_hWndMDIClient, nullptr, reinterpret_cast<POINT *>(&mdi), 2);
      bool covered = !::PtInRect(&mdi, screen);  // outside the MDI client nothing of it shows
      for (HWND f : framesAbove) {
        RECT fr = {};
        ::GetWindowRect(f, &fr);
        covered = covered || ::PtInRect(&fr, screen);
      }
      const POINT p = im.view->ClientToImage(POINT{x, y});
      if (covered || p.x < image.left || p.y < image.top || p.x >= image.right || p.y >= image.bottom) continue;
      ++checked;
      const COLORREF seen = VpSeen(im.view->m_hWnd, POINT{x, y}), want = VpColour(im.seed, p);
      if (seen != want && ++wrong <= 3)
        ADD_FAILURE() << "client " << x << "," << y << " shows " << std::hex << seen << " instead of " << want;
    }
  EXPECT_EQ(wrong, 0);
  return checked;
}

void VpActivate(const VpImage &im) {
  ::SendMessageA(App().m_mainFrame->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(im.Frame()), 0);
}

}  // namespace

TEST(ViewPainting, EachOfTwoOverlappingWindowsShowsItsOwnImage) {
  App().m_mainFrame->ShowWindow(SW_SHOWNORMAL);
  VpImage a = VpOpen("behind", 240, 180, 40), b = VpOpen("front", 200, 150, 200);
  ASSERT_TRUE(a.view && b.view);
  ::MoveWindow(a.Frame(), 0, 0, 300, 240, TRUE);
  ::MoveWindow(b.Frame(), 90, 70, 260, 220, TRUE);
  VpActivate(b);
  VpSettle({a, b});
  EXPECT_GT(VpExpectShowsItsImage(b, {}, 7), 100);
  EXPECT_GT(VpExpectShowsItsImage(a, {b.Frame()}, 7), 100);
  // the image behind changes (its worker composes, its view paints): the front window keeps its
  // pixels; then the other way round after switching
  for (int round = 0; round < 2; ++round) {
    const VpImage &back = round ? b : a, &front = round ? a : b;
    ImageDocument(back.doc)->InvalidateImageRect(nullptr, FALSE, FALSE);
    VpSettle({a, b});
    EXPECT_GT(VpExpectShowsItsImage(front, {}, 7), 100) << round;
    EXPECT_GT(VpExpectShowsItsImage(back, {front.Frame()}, 7), 100) << round;
    VpActivate(back);
    VpSettle({a, b});
    EXPECT_GT(VpExpectShowsItsImage(back, {}, 7), 100) << round;
    EXPECT_GT(VpExpectShowsItsImage(front, {back.Frame()}, 7), 100) << round;
  }
  App().CloseDocument(b.doc);
  App().CloseDocument(a.doc);
  ShellTest::Pump();
}
