// The view over a document: what its window shows, the centred margin, the zoom commands,
// the first zoom, the defaults for new views and the messages it handles.
#include "viewtest.h"

#include <hostapi.h>

TEST_F(ViewFixture, A24BitDocumentAt100PercentShowsTheCompositePixels) {
  CLvex40Doc *d = PatternDoc(60, 40);
  CLvex40View *v = View(d, 60, 40);
  EXPECT_EQ(v->Percent(), 100.0);
  EXPECT_EQ(v->ScrollOrigin().x, 0);
  EXPECT_EQ(v->ScrollOrigin().y, 0);
  // window row 0 is the top row of the picture (image y = 39)
  for (POINT p : {POINT{0, 0}, POINT{59, 0}, POINT{0, 39}, POINT{17, 23}, POINT{59, 39}})
    EXPECT_EQ(Pixel(v, p.x, p.y), PatternColour(p.x, 39 - p.y)) << p.x << "," << p.y;
  EXPECT_TRUE(IsImageViewWindow(v->m_hWnd));
  EXPECT_EQ(reinterpret_cast<CLvex40View *>(::GetWindowLongPtrA(v->m_hWnd, 0)), v);
}

TEST_F(ViewFixture, ASmallImageIsCentredInAFramedMarginWithItsGuidesContinued) {
  CLvex40Doc *d = PatternDoc(8, 6);
  d->Layers()->Guides().push_back(GuideInfo{2 * 32, 1});  // a horizontal guide, row 2 from the top
  CLvex40View *v = View(d, 40, 30);
  v->SetShowGuides(TRUE);
  Settle(d);
  Repaint(v);
  // centred: the scroll origin is the inset (size - client + 1) / 2, truncated toward zero, so
  // the image occupies client (15..22, 11..16)
  EXPECT_EQ(v->ScrollOrigin().x, -15);
  EXPECT_EQ(v->ScrollOrigin().y, -11);
  EXPECT_EQ(Pixel(v, 15, 11), PatternColour(0, 5));
  EXPECT_EQ(Pixel(v, 22, 16), PatternColour(7, 0));
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(Pixel(v, 3, 3), face);
  EXPECT_EQ(Pixel(v, 39, 29), face);
  // black just outside the image, white outside that
  for (POINT p : {POINT{14, 11}, POINT{23, 14}, POINT{17, 10}, POINT{17, 17}, POINT{14, 10}, POINT{23, 17}})
    EXPECT_EQ(Pixel(v, p.x, p.y), RGB(0, 0, 0)) << p.x << "," << p.y;
  for (POINT p : {POINT{13, 11}, POINT{24, 14}, POINT{17, 9}, POINT{17, 18}, POINT{13, 9}, POINT{24, 18}})
    EXPECT_EQ(Pixel(v, p.x, p.y), RGB(255, 255, 255)) << p.x << "," << p.y;
  // the guide crosses the image and goes on into the margin
  unsigned long colour;
  int style;
  viewHost.GuideSettings(&colour, &style);
  EXPECT_EQ(Pixel(v, 19, 13), COLORREF(colour));
  EXPECT_EQ(Pixel(v, 5, 13), COLORREF(colour));
  EXPECT_EQ(Pixel(v, 5, 12), face);
}

TEST_F(ViewFixture, ZoomCommandsAndTheirStates) {
  CLvex40Doc *d = PatternDoc(40, 30);
  CLvex40View *v = View(d, 80, 60);
  BOOL checked = FALSE;
  EXPECT_FALSE(v->ZoomCommandEnabled(ID_VIEW_ORIGINAL, &checked));
  EXPECT_TRUE(checked);
  v->OnViewCommand(ID_VIEW_ZOOMIN);
  EXPECT_EQ(v->Percent(), 150.0);
  v->OnViewCommand(ID_VIEW_ZOOMOUT);
  v->OnViewCommand(ID_VIEW_ZOOMOUT);
  EXPECT_EQ(v->Percent(), 67.0);
  EXPECT_TRUE(v->ZoomCommandEnabled(ID_VIEW_ORIGINAL, &checked));
  EXPECT_FALSE(checked);
  // 1:2 sets 50 % and is checked then
  ::SendMessageA(v->m_hWnd, WM_COMMAND, 32985, 0);
  EXPECT_EQ(v->Percent(), 50.0);
  v->ZoomCommandEnabled(32985, &checked);
  EXPECT_TRUE(checked);
  v->ZoomToPercent(3200);
  EXPECT_FALSE(v->ZoomCommandEnabled(ID_VIEW_ZOOMIN, nullptr));
  EXPECT_TRUE(v->ZoomCommandEnabled(ID_VIEW_ZOOMOUT, nullptr));
  v->ZoomToPercent(1);
  EXPECT_FALSE(v->ZoomCommandEnabled(ID_VIEW_ZOOMOUT, nullptr));
  EXPECT_EQ(v->ZoomedSize().cx, 1);
  EXPECT_EQ(v->ZoomedSize().cy, 1);
  // refused while a transform forbids image commands
  viewHost.allowed = FALSE;
  v->OnViewCommand(ID_VIEW_ZOOMIN);
  EXPECT_EQ(v->Percent(), 1.0);
  viewHost.allowed = TRUE;
  v->OnViewCommand(ID_VIEW_ORIGINAL2);
  EXPECT_EQ(v->Percent(), 100.0);
}

TEST_F(ViewFixture, ZoomedPixelsAndTheCentreKept) {
  CLvex40Doc *d = PatternDoc(40, 30);
  CLvex40View *v = View(d, 40, 30);
  v->ZoomToPercent(400);
  Settle(d);
  Repaint(v);
  // the centre (20, 15) of the window (its bars included) stays on image pixel (20, 14): the
  // origin is its zoomed place less half the window; each image pixel is 4 x 4 window pixels
  POINT o = v->ScrollOrigin();
  EXPECT_EQ(o.x, 20 * 4 - 20);
  EXPECT_EQ(o.y, 15 * 4 - 15);
  for (POINT p : {POINT{0, 0}, POINT{3, 3}, POINT{4, 4}, POINT{10, 7}, POINT{20, 12}})
    EXPECT_EQ(Pixel(v, p.x, p.y), PatternColour((p.x + o.x) / 4, 29 - (p.y + o.y) / 4)) << p.x << "," << p.y;
}

// Zoomed in about the window's last pixel from a size that needed no scroll bars: the bars
// that come with the zoom take client room, and the origin still reaches the far end, so the
// picture's last column and row show.
TEST_F(ViewFixture, ZoomingAboutTheFarCornerShowsTheLastColumnAndRow) {
  // rectangles at the window's right and bottom edges whose centres come within half a
  // window of the zoomed picture's end: 750 % about column 39, 500 % about row 29
  const struct {
    RECT rc;
    bool columns;
  } cases[] = {{{38, 26, 40, 30}, true}, {{32, 28, 40, 30}, false}};
  for (const auto &k : cases) {
    CLvex40Doc *d = PatternDoc(40, 30);
    CLvex40View *v = View(d, 40, 30);
    RECT before = {};
    ::GetClientRect(v->m_hWnd, &before);
    ASSERT_EQ(before.right, 40);  // the picture fits: no bars yet
    v->ZoomToRect(k.rc.left, k.rc.top, k.rc.right, k.rc.bottom, FALSE);
    RECT c = {};
    ::GetClientRect(v->m_hWnd, &c);
    ASSERT_LT(c.right, 40);  // the bars came
    const POINT o = v->ScrollOrigin();
    const SIZE z = v->ZoomedSize();
    if (k.columns)
      EXPECT_EQ(o.x + c.right, z.cx);
    else
      EXPECT_EQ(o.y + c.bottom, z.cy);
    ::DestroyWindow(::GetParent(v->m_hWnd));
  }
}

TEST_F(ViewFixture, FirstZoomOfImagesTooLargeForTheClient) {
  viewHost.mdi = SIZE{100, 80};
  struct {
    int w, h;
    double percent;
  } cases[] = {{100, 80, 100}, {150, 80, 50}, {250, 80, 25}, {500, 400, 17}};
  for (const auto &c : cases) {
    CLvex40Doc *d = PatternDoc(c.w, c.h);
    CLvex40View *v = View(d, 100, 80);
    EXPECT_EQ(v->Percent(), c.percent) << c.w;
    ::DestroyWindow(::GetParent(v->m_hWnd));
  }
}

TEST_F(ViewFixture, ZoomsFromOutsideAreHeldToTheLadder) {
  CLvex40Doc *d = PatternDoc(2000, 1500);
  CLvex40View *v = View(d, 100, 80);
  v->SetZoom(99999999.0);
  EXPECT_EQ(v->Percent(), 3200.0);
  EXPECT_EQ(v->ZoomedSize().cx, 64000);
  v->SetZoom(-3);
  EXPECT_EQ(v->Percent(), 1.0);
  v->SetZoom(ParseZoomPercent("1e300") / 100.0);
  EXPECT_EQ(v->Percent(), 3200.0);
  // zooming onto a rectangle is capped at 3200 % and not snapped to a step
  v->ZoomToPercent(100);
  v->ZoomToRect(10, 10, 12, 11, TRUE);
  EXPECT_EQ(v->Percent(), 3200.0);
  v->ZoomToPercent(100);
  v->ZoomToRect(0, 0, 80, 20, TRUE);  // wider than high: client width (less the bar) / rectangle width
  RECT c = {};
  ::GetClientRect(v->m_hWnd, &c);
  EXPECT_DOUBLE_EQ(v->Percent(), c.right * 100.0 / 80);
}

TEST_F(ViewFixture, ANewViewInheritsTheSwitchesOfTheLastActiveViewButNotTheGuideLock) {
  CLvex40Doc *d = PatternDoc(20, 20);
  CLvex40View *a = View(d, 40, 40);
  for (UINT id : {ID_VIEW_SHOWGRID, ID_VIEW_SNAPGRID, ID_VIEW_SHOWGUIDES, ID_VIEW_SNAPGUIDES, ID_VIEW_LOCKGUIDES,
                  ID_VIEW_SHOWSLICES, ID_VIEW_SHOWRULERS})
    ::SendMessageA(a->m_hWnd, WM_COMMAND, id, 0);
  a->Activate();
  CLvex40View *b = View(d, 40, 40, 50, 0);
  EXPECT_EQ(b->m_showGrid, 1);
  EXPECT_EQ(b->m_snapGrid, 1);
  EXPECT_EQ(b->m_showGuides, 1);
  EXPECT_EQ(b->m_snapGuides, 1);
  EXPECT_EQ(b->m_showSlices, 1);
  EXPECT_EQ(b->m_showRulers, 1);
  EXPECT_EQ(b->m_lockGuides, 0);
  EXPECT_EQ(a->m_lockGuides, 1);
}

TEST_F(ViewFixture, QueuedSmoothEdgeRequestsCollapseAndRegionsAreEmptied) {
  CLvex40Doc *d = PatternDoc(10, 10);
  CLvex40View *v = View(d, 20, 20);
  struct {
    int posted, handled;
  } cases[] = {{1, 1}, {17, 1}, {18, 2}};
  for (const auto &c : cases) {
    v->m_smoothEdges = 0;
    for (int i = 0; i < c.posted; ++i) ::PostMessageA(v->m_hWnd, WM_LV_SMOOTHEDGE, 0, 0);
    LvDriverPump(nullptr);
    EXPECT_EQ(v->m_smoothEdges, c.handled) << c.posted;
  }
  HRGN rgn = ::CreateRectRgn(0, 0, 5, 5);
  EXPECT_EQ(::SendMessageA(v->m_hWnd, WM_LV_EMPTYREGION, WPARAM(rgn), 0), 1);
  RECT box;
  EXPECT_EQ(::GetRgnBox(rgn, &box), NULLREGION);
  ::DeleteObject(rgn);
}

TEST_F(ViewFixture, AChangedLayerReachesTheWindowThroughTheRedrawMap) {
  CLvex40Doc *d = PatternDoc(30, 20);
  CLvex40View *v = View(d, 30, 20);
  ZkWA2000::WA *solid = new ZkWA2000::WA(16, 30, 20, nullptr, true);
  {
    auto acc = solid->GetAccess();
    for (int y = 0; y < 20; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      for (int x = 0; x < 30; ++x) row[3 * x] = 7, row[3 * x + 1] = 77, row[3 * x + 2] = 177;
    }
  }
  EXPECT_EQ(d->ReplaceLayerImage(solid, 0), 1);
  solid->Release();
  RECT all = {0, 0, 30, 20};
  d->InvalidateImageRect(&all, FALSE, FALSE);
  Settle(d);
  EXPECT_EQ(Pixel(v, 5, 5), RGB(177, 77, 7));
  EXPECT_EQ(Pixel(v, 29, 19), RGB(177, 77, 7));
}

namespace {
struct HookLog {
  std::vector<UINT> seen;
  UINT take = 0;
} g_hookLog;
int ViewHook(LVSITE *, MSG *msg, DWORD, int *value) {
  if (*value == 4) g_hookLog.seen.push_back(msg->message);
  if (msg->message == g_hookLog.take) {
    *value = 77;
    return 1;
  }
  return 2;
}
class SiteDocHost : public CDocHost {
 public:
  LVSITE site = {};
  LVSITE *Site() override { return &site; }
};
}  // namespace

TEST_F(ViewFixture, EveryMessageIsOfferedToTheHooksWithClass4First) {
  SiteDocHost host;
  ASSERT_TRUE(LVInitSitePrivateData(&host.site));
  SetDocHost(&host);
  CLvex40Doc *d = PatternDoc(20, 20);
  CLvex40View *v = View(d, 20, 20);
  LVHOOKDESC desc = {ViewHook, 0, 0x1004, nullptr};
  HLVHOOK hook = LVSetLVHook(&host.site, &desc);
  ASSERT_NE(hook, nullptr);
  g_hookLog = HookLog();
  g_hookLog.take = WM_LV_EMPTYREGION;
  HRGN rgn = ::CreateRectRgn(0, 0, 5, 5);
  // taken by the hook: its answer, and the view never empties the region
  EXPECT_EQ(::SendMessageA(v->m_hWnd, WM_LV_EMPTYREGION, WPARAM(rgn), 0), 77);
  RECT box;
  EXPECT_EQ(::GetRgnBox(rgn, &box), SIMPLEREGION);
  ::DeleteObject(rgn);
  // passed on: the view handles it
  ::PostMessageA(v->m_hWnd, WM_LV_SMOOTHEDGE, 0, 0);
  LvDriverPump(nullptr);
  EXPECT_NE(std::find(g_hookLog.seen.begin(), g_hookLog.seen.end(), UINT(WM_LV_SMOOTHEDGE)), g_hookLog.seen.end());
  EXPECT_EQ(v->m_smoothEdges, 1);
  LVRemoveLVHook(&host.site, hook);
  ::DestroyWindow(::GetParent(v->m_hWnd));
  LvDriverPump(nullptr);
  SetDocHost(&docHost);
  LVFreeSitePrivateData(&host.site);
}

TEST_F(ViewFixture, AnIconicFramePaintsOnlyTheIcon) {
  CLvex40Doc *d = PatternDoc(20, 20);
  CLvex40View *v = View(d, 20, 20);
  HWND frame = ::GetParent(v->m_hWnd);
  ::ShowWindow(frame, SW_MINIMIZE);
  if (!::IsIconic(frame)) GTEST_SKIP() << "no iconic state for this frame";
  v->m_smoothEdges = 0;
  ::InvalidateRect(v->m_hWnd, nullptr, TRUE);
  ::UpdateWindow(v->m_hWnd);
  // zoom operations do nothing while the frame is iconic
  v->ZoomToPercent(400);
  EXPECT_EQ(v->Percent(), 100.0);
}

TEST_F(ViewFixture, GuidesReadFromAFileOutsideTheImageLeaveTheViewUsable) {
  CLvex40Doc *d = PatternDoc(20, 20);
  for (LONG pos : {LONG(-2147483647 - 1), LONG(2147483647), LONG(-40), LONG(20 * 32 + 5)})
    for (BYTE h : {BYTE(0), BYTE(1), BYTE(7)}) d->Layers()->Guides().push_back(GuideInfo{pos, h});
  CLvex40View *v = View(d, 40, 40);
  v->SetShowGuides(TRUE);
  v->m_snapGuides = 1;
  for (double p : {1.0, 100.0, 3200.0}) {
    v->ZoomToPercent(p);
    Repaint(v);
    POINT pt = {3, 3};
    v->SnapToGuides(RECT{0, 0, 0, 0}, &pt);
    int horizontal = 0;
    v->HitTestGuide(POINT{3, 3}, &horizontal);
    for (const GuideInfo &g : d->Layers()->Guides()) v->GetGuideLineRect(g.position, g.horizontal);
  }
  ::SendMessageA(v->m_hWnd, WM_COMMAND, ID_VIEW_CLEARGUIDES, 0);
  EXPECT_TRUE(d->Layers()->Guides().empty());
}

// The view's own scroll bars (the framework's steps: a line a hundredth, a page a tenth of the
// zoomed image; the wheel three lines a notch) move the origin within the bars' range.
TEST_F(ViewFixture, ScrollBarMessagesAndTheWheelMoveTheScrollOrigin) {
  CLvex40Doc *d = PatternDoc(200, 150);
  CLvex40View *v = View(d, 50, 40);
  const DWORD style = DWORD(::GetWindowLongA(v->m_hWnd, GWL_STYLE));
  ASSERT_TRUE(style & WS_HSCROLL);
  ASSERT_TRUE(style & WS_VSCROLL);
  RECT c = {};
  ::GetClientRect(v->m_hWnd, &c);
  const int endX = 200 - c.right, endY = 150 - c.bottom;  // the bars' limits
  struct {
    UINT msg;
    WPARAM wp;
    int x, y;
  } steps[] = {
      {WM_HSCROLL, SB_LINEDOWN, 2, 0},       {WM_VSCROLL, SB_PAGEDOWN, 2, 15},
      {WM_HSCROLL, SB_PAGEDOWN, 22, 15},     {WM_HSCROLL, SB_BOTTOM, endX, 15},
      {WM_VSCROLL, SB_LINEUP, endX, 14},     {WM_VSCROLL, SB_BOTTOM, endX, endY},
      {WM_VSCROLL, SB_TOP, endX, 0},         {WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), endX, 3},
      {WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, WORD(WHEEL_DELTA)), endX - 6, 3},
  };
  for (const auto &s : steps) {
    ::SendMessageA(v->m_hWnd, s.msg, s.wp, 0);
    EXPECT_EQ(v->ScrollOrigin().x, s.x) << s.msg << " " << s.wp;
    EXPECT_EQ(v->ScrollOrigin().y, s.y) << s.msg << " " << s.wp;
  }
  Settle(d);
  Repaint(v);
  // window (0, 0) now shows image (endX - 6, 149 - 3)
  EXPECT_EQ(Pixel(v, 0, 0), PatternColour(endX - 6, 146));
}

TEST_F(ViewFixture, TheNotifierCollectsRegionsAndPostsOneFlush) {
  CLvex40Doc *d = PatternDoc(20, 20);
  CLvex40View *v = View(d, 20, 20);
  ASSERT_NE(v->m_ntf, nullptr);
  HRGN a = ::CreateRectRgn(0, 0, 3, 3), b = ::CreateRectRgn(10, 10, 12, 12);
  EXPECT_EQ(v->m_ntf->Notify(v->m_dc, a, nullptr, 0), 1);
  EXPECT_EQ(v->m_ntf->Notify(v->m_dc, nullptr, b, 1), 1);
  ::DeleteObject(a), ::DeleteObject(b);
  RECT box;
  EXPECT_EQ(::GetRgnBox(v->m_ntf->m_rgn, &box), COMPLEXREGION);
  EXPECT_EQ(box.right, 12);
  EXPECT_EQ(v->m_ntf->m_erase, 1);
  MSG m;
  EXPECT_TRUE(::PeekMessageA(&m, v->m_hWnd, WM_LV_FLUSHREDRAW, WM_LV_FLUSHREDRAW, PM_NOREMOVE));
  LvDriverPump(nullptr);
  EXPECT_EQ(::GetRgnBox(v->m_ntf->m_rgn, &box), NULLREGION);
  EXPECT_EQ(v->m_ntf->m_erase, 0);
}

// Every attach sets the fixed colour and dither options of each pixel type; a choice made for
// the view (the colour and dither dialog) lasts until then, a new draw context keeps it.
TEST_F(ViewFixture, EveryAttachSetsTheFixedDisplayOptionsOfEachPixelType) {
  CLvex40Doc *d = PatternDoc(20, 10);
  CLvex40View *v = View(d, 20, 10);
  const struct {
    int type;
    ZK_CDOPTFV options;
  } fixed[] = {{1, {0, 1, 2, 2, 1}},         {2, {1, 1, 16, 3, 1}}, {4, {1, 1, 256, 3, 1}},
               {8, {0, 0, 256, 0, 1}},       {16, {1, 0, 16777216, 1, 1}}, {32, {0, 0, 256, 0, 1}},
               {64, {1, 0, 16777216, 1, 1}}, {40, {1, 0, 16777216, 1, 1}}};  // others: 24-bit's
  const ZK_CDOPTFV chosen(1, 1, 8, 13, 0);
  for (const auto &f : fixed) v->SetDisplayOptions(f.type, chosen);
  EXPECT_EQ(v->RecreateDrawContext(), 1);
  for (const auto &f : fixed) EXPECT_EQ(v->GetDisplayOptions(f.type), chosen) << f.type;
  ZkWA2000::WA *composite = d->GetCompositeWA();
  ASSERT_TRUE(composite);
  EXPECT_EQ(v->AttachImage(composite), 1);
  composite->Release();
  for (const auto &f : fixed) EXPECT_EQ(v->GetDisplayOptions(f.type), f.options) << f.type;
}

// Every way of zooming redraws the whole client at the new scale, the margin around a smaller
// image too: the window shows what a view freshly made at that zoom and origin shows.
TEST_F(ViewFixture, EveryZoomRedrawsTheWholeClientAtTheNewScale) {
  struct ZoomCase {
    const char *name;
    void (*zoom)(CLvex40View *v, double percent);
  };
  const ZoomCase zooms[] = {
      {"ZoomToPercent", [](CLvex40View *v, double p) { v->ZoomToPercent(p); }},
      {"SetZoom (Navigator, typed)", [](CLvex40View *v, double p) { v->SetZoom(p); }},
      {"ZoomAtPoint (zoom mode)",
       [](CLvex40View *v, double p) {
         v->PreparePendingZoom(p);
         v->ZoomAtPoint(POINT{30, 20}, FALSE);
       }},
  };
  const double percents[] = {50, 200, 25, 100};
  CLvex40Doc *d = PatternDoc(80, 60);
  for (const ZoomCase &z : zooms) {
    CLvex40View *v = View(d, 80, 60);
    for (double p : percents) {
      z.zoom(v, p);
      Settle(d);
      ASSERT_EQ(v->Percent(), p) << z.name;
      CLvex40View *fresh = View(d, 80, 60, 200, 0);
      fresh->ZoomToPercent(p);
      const POINT o = v->ScrollOrigin();
      fresh->ScrollToPoint(o.x, o.y);
      Settle(d);
      Repaint(fresh);
      ASSERT_EQ(fresh->ScrollOrigin().x, o.x);
      ASSERT_EQ(fresh->ScrollOrigin().y, o.y);
      int wrong = 0;
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
          if (Pixel(v, x, y) != Pixel(fresh, x, y) && ++wrong <= 3)
            ADD_FAILURE() << z.name << " to " << p << " %: client " << x << "," << y;
      EXPECT_EQ(wrong, 0) << z.name << " to " << p << " %";
      ::DestroyWindow(::GetParent(fresh->m_hWnd));
      v->Activate();
    }
    ::DestroyWindow(::GetParent(v->m_hWnd));
  }
}
