// The text tools' click wait: a press on an image window places the text layer under it (the
// box hanging below the clicked row), the tool's cursor shows over the image, and a key or a
// press elsewhere ends the wait with nothing placed and still reaches its window.
#include <docclip.h>
#include <textclick.h>

#include "viewtest.h"

namespace {

class TcSiteHost : public CDocHost {
 public:
  LVSITE site = {};
  HWND active = nullptr;
  CLvex40Doc *doc = nullptr;
  LVSITE *Site() override { return &site; }
  HWND ActiveImageWindow() override { return active; }
  CLvex40Doc *ActiveDocument() override { return doc; }
};

// The message offered to the hooks in the class: whether one took it.
int TcOffer(LVSITE *site, HWND w, UINT m, WPARAM wp, LPARAM lp, int cls, int *value) {
  MSG msg = {w, m, wp, lp, 0, {0, 0}};
  *value = cls;
  return LVIsSomethingInterest(site, &msg, cls, value);
}

}  // namespace

TEST_F(ViewFixture, TextClickPlacesTheTextUnderThePressAndEndsOnAnythingElse) {
  TcSiteHost host;
  ASSERT_TRUE(LVInitSitePrivateData(&host.site));
  SetDocHost(&host);
  CLvex40Doc *d = PatternDoc(40, 30);
  CLvex40View *v = View(d, 40, 30);
  host.active = v->m_hWnd, host.doc = d;
  int value = 0;

  // over the image the tool's cursor shows (the view's own set-cursor is taken)
  ASSERT_TRUE(StartTextClick(v->m_hWnd));
  EXPECT_TRUE(ClickHookRuns());
  EXPECT_TRUE(TcOffer(&host.site, v->m_hWnd, WM_SETCURSOR, WPARAM(v->m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), 4, &value));
  EXPECT_EQ(value, 1);

  // what ends the wait with nothing placed, the message passed on
  const int layers = d->Layers()->GetLayerCount();
  struct {
    UINT msg;
    bool onView;
  } enders[] = {{WM_KEYDOWN, true}, {WM_SYSKEYDOWN, true}, {WM_NCLBUTTONDOWN, true}, {WM_LBUTTONDOWN, false}};
  for (const auto &e : enders) {
    SetTextToolMode(1);
    if (!ClickHookRuns()) {
      ASSERT_TRUE(StartTextClick(v->m_hWnd));
    }
    HWND w = e.onView ? v->m_hWnd : ::GetParent(v->m_hWnd);
    EXPECT_FALSE(TcOffer(&host.site, w, e.msg, 0, MAKELPARAM(3, 3), 1, &value)) << e.msg;
    EXPECT_FALSE(ClickHookRuns()) << e.msg;
    EXPECT_EQ(d->Layers()->GetLayerCount(), layers) << e.msg;
    EXPECT_EQ(TextToolMode(), 0) << e.msg;
  }
  // a mouse move neither ends nor places
  ASSERT_TRUE(StartTextClick(v->m_hWnd));
  EXPECT_FALSE(TcOffer(&host.site, v->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3), 1, &value));
  EXPECT_TRUE(ClickHookRuns());

  // left and right presses place the text: the box's upper edge is the clicked image row
  struct {
    UINT msg;
    POINT client;
  } presses[] = {{WM_LBUTTONDOWN, {10, 5}}, {WM_RBUTTONDOWN, {25, 20}}};
  bool first = true;
  for (const auto &p : presses) {
    if (!first) {
      ASSERT_TRUE(StartTextClick(v->m_hWnd));
    }
    first = false;
    const int before = d->Layers()->GetLayerCount();
    EXPECT_TRUE(TcOffer(&host.site, v->m_hWnd, p.msg, 0, MAKELPARAM(p.client.x, p.client.y), 1, &value)) << p.msg;
    EXPECT_FALSE(ClickHookRuns());
    ASSERT_EQ(d->Layers()->GetLayerCount(), before + 1) << p.msg;
    CLayer *t = d->GetActiveLayer();
    ASSERT_TRUE(t && t->IsText());
    const POINT image = v->ClientToImage(p.client);
    EXPECT_EQ(t->Rect().left, image.x) << p.msg;
    EXPECT_EQ(t->Rect().bottom, image.y) << p.msg;
  }
  // the wait is over: a later press places nothing
  const int after = d->Layers()->GetLayerCount();
  EXPECT_FALSE(TcOffer(&host.site, v->m_hWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(4, 4), 1, &value));
  EXPECT_EQ(d->Layers()->GetLayerCount(), after);

  ::DestroyWindow(::GetParent(v->m_hWnd));
  LvDriverPump(nullptr);
  SetDocHost(&docHost);
  LVFreeSitePrivateData(&host.site);
}

TEST_F(ViewFixture, TextClickNeedsAWindowAndAHost) {
  CLvex40Doc *d = PatternDoc(10, 10);
  CLvex40View *v = View(d, 10, 10);
  EXPECT_FALSE(StartTextClick(nullptr));
  EXPECT_FALSE(StartTextClick(v->m_hWnd));  // the plain host has no site
  EXPECT_FALSE(ClickHookRuns());
}
