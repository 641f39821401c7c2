// The handle objects on a real view: the outline's corners and quad, distortion, perspective,
// skew and scale drags, the XOR outline, cursors by direction, and a scale driven by the mouse.
#include "viewtest.h"

#include <docrecord.h>
#include <transformhandles.h>

#include <cstring>

namespace {

struct HandleFixture : ViewFixture {
  CLvex40Doc *d = nullptr;
  CLvex40View *v = nullptr;
  void SetUp() override {
    ViewFixture::SetUp();
    d = PatternDoc(200, 100);
    v = View(d, 200, 100);
  }
  // P0..P3 of an outline attached to (10, 5)-(110, 55) (image coordinates)
  template <class H>
  void Attach(H &h) {
    ASSERT_TRUE(h.Attach(v, 10, 5, 110, 55));
  }
};

bool HdSame(POINT a, LONG x, LONG y) { return a.x == x && a.y == y; }

}  // namespace

TEST_F(HandleFixture, AttachingGivesTheCornersAndTheRectanglesOwnQuad) {
  DistortInterface h;
  EXPECT_FALSE(h.Attach(nullptr, 0, 0, 10, 10));
  Attach(h);
  // window y counts down: image row 5 is window row 94, the last row inside is 45 from the top
  EXPECT_TRUE(HdSame(h.P[0], 10, 94));
  EXPECT_TRUE(HdSame(h.P[1], 109, 94));
  EXPECT_TRUE(HdSame(h.P[2], 109, 45));
  EXPECT_TRUE(HdSame(h.P[3], 10, 45));
  EXPECT_TRUE(HdSame(h.M[0], 10 + (99 + 1) / 2, 94));
  XFORMQUAD q;
  h.GetQuad(&q);
  const int want[8] = {0, 0, 100, 0, 100, 50, 0, 50};
  const int got[8] = {q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, q.x3, q.y3};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << i;
  POINT at;
  h.GetNewOrigin(&at, RECT{10, 5, 110, 55}, 1);
  EXPECT_TRUE(HdSame(at, 10, 5));
}

TEST_F(HandleFixture, DistortMovesCornersEdgesAndTheWholeOutline) {
  DistortInterface h;
  Attach(h);
  // the midpoint between P0 and P1 by (10, 0)
  const POINT m0 = h.M[0];
  ASSERT_TRUE(h.OnButtonDown(m0.x, m0.y));
  h.OnDrag(m0.x + 10, m0.y);
  h.OnButtonUp(m0.x + 10, m0.y);
  EXPECT_TRUE(h.geometryChanged);
  EXPECT_TRUE(HdSame(h.P[0], 20, 94));
  EXPECT_TRUE(HdSame(h.P[1], 119, 94));
  EXPECT_TRUE(HdSame(h.P[2], 109, 45));
  EXPECT_TRUE(HdSame(h.P[3], 10, 45));
  // a press and release without movement changes nothing
  h.OnButtonDown(h.P[2].x, h.P[2].y);
  h.OnDrag(h.P[2].x, h.P[2].y);
  EXPECT_FALSE(h.geometryChanged);
  // inside but on no handle: the whole outline moves; outside nothing starts
  h.OnButtonDown(60, 70);
  EXPECT_TRUE(h.wholeMove);
  h.OnDrag(65, 72);
  EXPECT_TRUE(h.moved);
  EXPECT_TRUE(HdSame(h.P[3], 15, 47));
  h.OnButtonUp(65, 72);
  h.OnButtonDown(190, 10);
  EXPECT_FALSE(h.wholeMove);
  EXPECT_EQ(h.grabbed, 0);
}

TEST_F(HandleFixture, PerspectiveAndSkewFollowTheirEdges) {
  {
    PerspectiveInterface h;
    ASSERT_TRUE(h.Attach(v, 0, 0, 200, 100));  // P0 (0, 99), P1 (199, 99), P3 (0, 0)
    h.OnButtonDown(0, 99);
    h.OnDrag(20, 102);  // mostly horizontal
    EXPECT_TRUE(HdSame(h.P[0], 20, 99));
    EXPECT_TRUE(HdSame(h.P[1], 179, 99));
    h.OnDrag(2, 89);  // mostly vertical: P0 and P3
    EXPECT_TRUE(HdSame(h.P[0], 0, 89));
    EXPECT_TRUE(HdSame(h.P[3], 0, 10));
    EXPECT_TRUE(HdSame(h.P[1], 199, 99));
  }
  {
    SkewInterface h;
    ASSERT_TRUE(h.Attach(v, 0, 0, 200, 100));
    const POINT p1 = h.P[1], p2 = h.P[2];
    h.OnButtonDown(p1.x, p1.y);
    h.OnDrag(p1.x, p1.y - 30);  // vertical: P1 alone along P1-P2
    EXPECT_TRUE(HdSame(h.P[1], p1.x, p1.y - 30));
    EXPECT_TRUE(HdSame(h.P[2], p2.x, p2.y));
    EXPECT_TRUE(HdSame(h.P[0], 0, 99));
  }
  // a zero-length edge never divides by zero
  EXPECT_EQ(LineYAt(POINT{5, 5}, POINT{5, 9}, 7), 5 + (0 + 4 * 2) / 1);
  EXPECT_EQ(LineXAt(POINT{5, 5}, POINT{9, 5}, 7), 5 + (0 + 4 * 2) / 1);
}

TEST_F(HandleFixture, ScaleFlipsPastTheOppositeCornerAndKeepsTheDiagonalWithShift) {
  ScaleInterface h;
  ASSERT_TRUE(h.Attach(v, 0, 0, 100, 50));  // P0 (0, 99), P1 (99, 99), P2 (99, 50), P3 (0, 50)
  h.OnButtonDown(99, 99);
  h.OnDrag(99 - 150, 99);  // P1 past P0
  h.OnButtonUp(99 - 150, 99);
  int w = 0, hh = 0;
  ASSERT_TRUE(h.SignedSize(RECT{0, 0, 100, 50}, &w, &hh));
  EXPECT_LT(w, 0);
  EXPECT_GT(hh, 0);
  // the mirrored pixels: the first column of the result is the last of the source
  ZkWA2000::WA *src = PatternWA(100, 50);
  ZkWA2000::WA *out = h.Apply(src, 0, 0, 0, 0, 100, 50, 0, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetW(), -w);
  out->Release();
  src->Release();
  // with Shift the grabbed corner keeps to the saved diagonal
  ScaleInterface s;
  ASSERT_TRUE(s.Attach(v, 0, 0, 100, 50));
  s.SetShiftState(16);
  const POINT p0 = s.P[0], p2 = s.P[2];
  s.OnButtonDown(p2.x, p2.y);
  s.OnDrag(p2.x + 40, p2.y + 3);
  const POINT c = PointToLineOffset(p0, p2, s.P[2].x, s.P[2].y);
  EXPECT_LE(std::abs(c.x) + std::abs(c.y), 2);
}

TEST_F(HandleFixture, TheOutlineDrawnTwiceIsGoneAndSideCursorsFollowTheEdge) {
  DistortInterface h;
  Attach(h);
  Settle(d);
  const COLORREF before = Pixel(v, 10, 94), inside = Pixel(v, 50, 60);
  HDC dc = ::GetDC(v->m_hWnd);
  h.Draw(dc);
  const COLORREF drawn = Pixel(v, 10, 94);
  h.Draw(dc);
  ::ReleaseDC(v->m_hWnd, dc);
  EXPECT_NE(drawn, before);
  EXPECT_EQ(Pixel(v, 10, 94), before);
  EXPECT_EQ(Pixel(v, 50, 60), inside);
  // an edge rising 10 pixels over 20: the lower-left to upper-right arrow
  PerspectiveInterface p;
  ASSERT_TRUE(p.Attach(v, 0, 0, 200, 100));
  p.P[0] = POINT{20, 60}, p.P[1] = POINT{40, 50};
  p.ComputeMidpoints();
  POINT m = p.M[0];
  ::ClientToScreen(v->m_hWnd, &m);
  ::SetCursorPos(m.x, m.y);
  EXPECT_EQ(p.OnSetCursor(v->m_hWnd, HTCLIENT, WM_MOUSEMOVE), 1);
  EXPECT_EQ(p.handleUnder, 5);
  EXPECT_EQ(p.cursorId, 207u);
  EXPECT_EQ(p.status, "Click and drag to skew. Hit enter to commit. Hit escape to cancel.");
}

TEST_F(HandleFixture, AScaleDrivenByTheMouseResizesTheLayer) {
  // a window larger than the image: the outline goes around the whole layer
  CLvex40Doc *d = PatternDoc(100, 50);
  CLvex40View *v = View(d, 140, 80);
  const int steps = d->Backups().UndoCount();
  auto *h = new ScaleInterface;
  ASSERT_TRUE(v->BeginLayerTransform(h));
  // the side handle between P1 and P2 left by 50
  const POINT m1 = h->M[1];
  LvDriverDrag(m1.x, m1.y, m1.x - 50, m1.y, 4);
  LvDriverMouseMove(0, 0);
  LvDriverPump(nullptr);
  LvDriverKeyPress(VK_RETURN);
  LvDriverPump(nullptr);
  EXPECT_FALSE(v->IsTransformActive());
  EXPECT_EQ(d->Backups().UndoCount(), steps + 1);
  ASSERT_EQ(d->Layers()->GetLayerCount(), 1);
  const RECT r = d->Layers()->GetLayerAt(0)->Rect();
  EXPECT_EQ(r.right - r.left, 50);
  EXPECT_EQ(r.bottom - r.top, 50);
  EXPECT_EQ(r.left, 0);
}

TEST_F(HandleFixture, FreeTransformTurnsAboutItsCentreAndSnapsTheCentre) {
  RotateInterface h(1);
  ASSERT_TRUE(h.Attach(v, 20, 20, 120, 80));  // 100 x 60
  EXPECT_TRUE(HdSame(h.C, h.P[0].x + (h.P[1].x - h.P[0].x) / 2, h.P[3].y + (h.P[0].y - h.P[3].y) / 2));
  // a press within 3 pixels of the centre moves it; near a corner it snaps onto the corner
  const POINT c = h.C, p0 = h.P[0];
  h.OnButtonDown(c.x + 2, c.y - 2);
  EXPECT_EQ(h.dragFlags, 1);
  h.OnDrag(c.x + 2 + (p0.x - c.x) + 3, c.y - 2 + (p0.y - c.y) - 4);
  h.OnButtonUp(p0.x + 5, p0.y - 6);
  EXPECT_TRUE(HdSame(h.C, p0.x, p0.y));
  // a quarter turn about the centre, dragged from above it to its right
  RotateInterface r(1);
  ASSERT_TRUE(r.Attach(v, 20, 20, 120, 80));
  const POINT rc = r.C;
  r.OnButtonDown(rc.x, rc.y - 45);  // outside the outline: a rotation
  EXPECT_EQ(r.dragFlags, 4);
  r.OnDrag(rc.x + 45, rc.y);
  r.OnButtonUp(rc.x + 45, rc.y);
  EXPECT_TRUE(r.geometryChanged);
  EXPECT_NEAR(r.AngleDegrees(), 90.0, 1e-9);
  // the outline turned clockwise on the screen: the first corner went from lower left to upper left
  EXPECT_LT(r.P[0].y, rc.y);
  EXPECT_LT(r.P[0].x, rc.x);
  ZkWA2000::WA *src = PatternWA(100, 60);
  ZkWA2000::WA *out = r.Apply(src, 20, 20, 20, 20, 120, 80, 0, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetW(), 60);
  EXPECT_EQ(out->GetH(), 100);
  out->Release();
  src->Release();
  // without handles a press on a corner turns instead of resizing
  RotateInterface plain(0);
  ASSERT_TRUE(plain.Attach(v, 20, 20, 120, 80));
  plain.OnButtonDown(plain.P[1].x, plain.P[1].y);
  EXPECT_EQ(plain.dragFlags, 4);
  RotateInterface handles(1);
  ASSERT_TRUE(handles.Attach(v, 20, 20, 120, 80));
  handles.OnButtonDown(handles.P[1].x, handles.P[1].y);
  EXPECT_EQ(handles.dragFlags, 8);
  // resizing by the side handle between P1 and P2 widens the outline
  handles.OnButtonUp(handles.P[1].x, handles.P[1].y);
  const POINT m1 = handles.M[1];
  handles.OnButtonDown(m1.x, m1.y);
  handles.OnDrag(m1.x + 20, m1.y);
  EXPECT_EQ(handles.dR, 20);
  int w = 0, hh = 0;
  ASSERT_TRUE(handles.SignedSizeOf(RECT{20, 20, 120, 80}, &w, &hh));
  EXPECT_EQ(w, 120);
  EXPECT_EQ(hh, 60);
  THandleBase::Description desc;
  handles.Describe(RECT{20, 20, 120, 80}, &desc);
  EXPECT_EQ(desc.scaled, 1);
  EXPECT_EQ(desc.size.cx, 120);
  // squeezed to no width: the build leaves the resize out, and so does the statement for scripts
  // (a size of 0 would fail the statement)
  handles.OnButtonUp(m1.x + 20, m1.y);
  const POINT m2 = handles.M[1];
  handles.OnButtonDown(m2.x, m2.y);
  handles.OnDrag(m2.x - 120, m2.y);
  ASSERT_TRUE(handles.SignedSizeOf(RECT{20, 20, 120, 80}, &w, &hh));
  EXPECT_EQ(w, 0);
  handles.Describe(RECT{20, 20, 120, 80}, &desc);
  EXPECT_EQ(desc.scaled, 0);
  EXPECT_EQ(desc.rotated, 1);
}

TEST_F(HandleFixture, AFreeTransformDrivenByTheMouseTurnsTheLayer) {
  CLvex40Doc *d = PatternDoc(100, 50);
  CLvex40View *v = View(d, 160, 160);
  auto *h = new RotateInterface(1);
  ASSERT_TRUE(v->BeginLayerTransform(h));
  const POINT c = h->C;
  LvDriverDrag(c.x, c.y - 45, c.x + 45, c.y, 6);
  LvDriverMouseMove(0, 0);
  LvDriverPump(nullptr);
  SetMacroRecording(TRUE);
  RecordedStatements().clear();
  LvDriverKeyPress(VK_RETURN);
  LvDriverPump(nullptr);
  SetMacroRecording(FALSE);
  // the statement: the source layer, a turn by minus 90.00 degrees, nothing resized or mapped
  ASSERT_EQ(RecordedStatements().size(), 3u);
  EXPECT_EQ(RecordedStatements()[0], "FreeAllFrags();");
  EXPECT_EQ(RecordedStatements()[1], "SetActiveLayer(0);");
  const std::string &st = RecordedStatements()[2];
  EXPECT_EQ(st.rfind("TransformLayer(1,0,0,1,{", 0), 0u) << st;
  EXPECT_NE(st.find("},{0,0},{0,0},{0,0},{0,0},{0,0},-9000);"), std::string::npos) << st;
  EXPECT_FALSE(v->IsTransformActive());
  ASSERT_EQ(d->Layers()->GetLayerCount(), 1);
  const RECT r = d->Layers()->GetLayerAt(0)->Rect();
  EXPECT_EQ(r.right - r.left, 50);
  EXPECT_EQ(r.bottom - r.top, 100);
}

// A whole layer moved by Free Transform lands where the mouse took it, whether the window
// shows the picture exactly, with room around it, or zoomed in (all of it in sight).
TEST_F(HandleFixture, AFreeTransformMoveOfTheWholeLayerFollowsTheMouse) {
  const struct {
    int w, h, zoom;  // the window's client size, the zoom in percent
  } cases[] = {{100, 50, 100}, {160, 160, 100}, {200, 100, 200}, {240, 140, 200}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.zoom << "%");
    CLvex40Doc *doc = PatternDoc(100, 50);
    CLvex40View *view = View(doc, c.w, c.h);
    if (c.zoom != 100) {
      view->ZoomToPercent(c.zoom);
      Settle(doc);
    }
    auto *h = new RotateInterface(1);
    ASSERT_TRUE(view->BeginLayerTransform(h));
    const RECT before = doc->Layers()->GetLayerAt(0)->Rect();
    // from inside the outline, away from the centre marker: 12 and 8 pixels of the picture
    const int k = c.zoom / 100;
    const POINT from{h->C.x - 20, h->C.y - 10};
    LvDriverDrag(from.x, from.y, from.x + 12 * k, from.y + 8 * k, 4);
    LvDriverMouseMove(0, 0);
    LvDriverPump(nullptr);
    LvDriverKeyPress(VK_RETURN);
    LvDriverPump(nullptr);
    ASSERT_EQ(doc->Layers()->GetLayerCount(), 1);
    const RECT r = doc->Layers()->GetLayerAt(0)->Rect();
    EXPECT_EQ(r.left - before.left, 12);
    EXPECT_EQ(r.top - before.top, -8);  // down the window is down the picture's rows
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 50);
  }
}

TEST_F(HandleFixture, TheTransformCommandsStartTheirHandleObjects) {
  EXPECT_FALSE(v->TransformCommandEnabled(32876));  // no selection
  ::SendMessageA(v->m_hWnd, WM_COMMAND, 32876, 0);
  EXPECT_FALSE(v->IsTransformActive());
  const UINT layerCommands[] = {32882, 32877, 32878, 32879, 32880, 32881};
  for (UINT id : layerCommands) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(v->TransformCommandEnabled(id));
    ::SendMessageA(v->m_hWnd, WM_COMMAND, id, 0);
    ASSERT_TRUE(v->IsTransformActive());
    EXPECT_NE(dynamic_cast<THandleBase *>(v->TransformHandles()), nullptr);
    EXPECT_FALSE(v->TransformCommandEnabled(32881));  // one at a time
    LvDriverKeyPress(VK_ESCAPE);
    LvDriverPump(nullptr);
    EXPECT_FALSE(v->IsTransformActive());
  }
}

// The cursor of each handle class over each kind of place, and the program's own cursor images
// behind the ids (not the system's stand-ins).
TEST_F(HandleFixture, EachPlaceHasItsCursor) {
  DistortInterface dist;
  ScaleInterface scale;
  RotateInterface rot(1);
  Attach(dist);
  Attach(scale);
  Attach(rot);
  auto at = [&](THandleBase &h, POINT p) {
    ::ClientToScreen(v->m_hWnd, &p);
    ::SetCursorPos(p.x, p.y);
    EXPECT_EQ(h.OnSetCursor(v->m_hWnd, HTCLIENT, WM_MOUSEMOVE), 1);
    return h.cursorId;
  };
  const POINT inside{40, 70}, outside{160, 20};
  const struct {
    THandleBase *h;
    POINT p;
    UINT cursor;
    const char *what;
  } cases[] = {
      {&dist, dist.P[0], 296, "distort corner"},   {&dist, dist.M[1], 296, "distort side"},
      {&dist, inside, 349, "distort inside"},      {&dist, outside, 32512, "distort outside"},
      {&scale, scale.M[0], 203, "scale bottom"},   {&scale, scale.M[1], 206, "scale right"},
      {&scale, scale.M[2], 203, "scale top"},      {&scale, scale.M[3], 206, "scale left"},
      {&scale, scale.P[0], 207, "scale lower left"}, {&scale, scale.P[2], 207, "scale upper right"},
      {&scale, scale.P[1], 208, "scale lower right"}, {&scale, scale.P[3], 208, "scale upper left"},
      {&scale, inside, 349, "scale inside"},       {&rot, rot.C, 210, "rotate centre"},
      {&rot, rot.M[0], 203, "rotate bottom"},      {&rot, rot.M[1], 206, "rotate right"},
      {&rot, inside, 349, "rotate inside"},        {&rot, outside, 292, "rotate outside"},
  };
  for (const auto &c : cases) EXPECT_EQ(at(*c.h, c.p), c.cursor) << c.what;
  // a press inside closes the hand
  POINT in = inside;
  at(dist, in);
  dist.OnButtonDown(in.x, in.y);
  EXPECT_EQ(dist.cursorId, 351u);
  dist.OnButtonUp(in.x, in.y);

  // the shown cursor is the program's image: the four-headed arrow's hot spot in its middle,
  // black there and at the tip of its upper arrow, clear in its corners
  at(dist, dist.P[0]);
  DWORD px[32 * 32];
  int cx = 0, cy = 0, hx = -1, hy = -1;
  ASSERT_TRUE(LvGetCursorImage(::GetCursor(), px, 32 * 32, &cx, &cy, &hx, &hy));
  ASSERT_EQ(cx, 32);
  EXPECT_EQ(hx, 15);
  EXPECT_EQ(hy, 15);
  EXPECT_EQ(px[15 * 32 + 15], 0xFF000000u);
  EXPECT_EQ(px[3 * 32 + 15], 0xFF000000u);
  EXPECT_EQ(px[0] >> 24, 0u);
  // the closed hand differs from the open one
  DWORD open[32 * 32], closed[32 * 32];
  ASSERT_TRUE(LvGetCursorImage(::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(349)), open, 32 * 32,
                               nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(LvGetCursorImage(::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(351)), closed, 32 * 32,
                               nullptr, nullptr, nullptr, nullptr));
  EXPECT_NE(std::memcmp(open, closed, sizeof open), 0);
}
