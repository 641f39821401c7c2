// The quarter-ellipse walk, the line and curve tools, and the rectangle, ellipse and polygon
// tools on a view.
#include "painttest.h"

#include <climits>
#include <cmath>

namespace {
// The LPARAM carries the address of the caller's vector, so that vector must outlive the walk.
// Points are appended in the order visited, which lets the tests read the arc's start from front()
// and its end from back().
void CALLBACK ShapesCollect(int x, int y, LPARAM data) {
  reinterpret_cast<std::vector<POINT> *>(data)->push_back(POINT{x, y});
}

// The distance of a point to the analytic quarter arc O + (C - E) cos t + (C - S) sin t.
double ShapesArcDistance(POINT p, POINT S, POINT C, POINT E) {
  // O is the corner opposite C in the parallelogram on S, C and E. For S (0, 10), C (0, 0), E (10,
  // 0) it is (10, 10): t = 0 then gives S and t = pi/2 gives E.
  const double ox = S.x + E.x - C.x, oy = S.y + E.y - C.y;
  double best = 1e9;
  // Both ends of the range are sampled. Sampling can only overstate the true distance, so it never
  // hides a point that strays too far.
  for (int i = 0; i <= 4000; ++i) {
    const double t = i * (M_PI / 2) / 4000;
    const double x = ox + (C.x - E.x) * std::cos(t) + (C.x - S.x) * std::sin(t);
    const double y = oy + (C.y - E.y) * std::cos(t) + (C.y - S.y) * std::sin(t);
    best = std::min(best, std::hypot(p.x - x, p.y - y));
  }
  return best;
}

unsigned ShapesRed(CLvex40Doc *d, int x, int y) { return PaintFixture::Channel(d->GetActiveLayer(), x, y, 2); }
}  // namespace

TEST(QuarterArc, FollowsTheEllipseWithinOnePixel) {
  struct Case {
    POINT S, C, E;
  } cases[] = {{{0, 10}, {0, 0}, {10, 0}},
               {{5, 40}, {60, 35}, {70, -20}},
               {{100, 100}, {100, 30}, {20, 30}},
               {{0, 0}, {5, 5}, {10, 10}}};  // the corner on the segment: the segment itself
  for (const Case &c : cases) {
    std::vector<POINT> pts;
    DrawQuarterArc(c.S.x, c.S.y, c.C.x, c.C.y, c.E.x, c.E.y, ShapesCollect, LPARAM(&pts));
    ASSERT_FALSE(pts.empty());
    EXPECT_EQ(pts.front().x, c.S.x);
    EXPECT_EQ(pts.front().y, c.S.y);
    // The start must be exact, but the walk may stop up to two unit steps short of E.
    EXPECT_LE(std::abs(pts.back().x - c.E.x) + std::abs(pts.back().y - c.E.y), 2);
    for (size_t i = 0; i < pts.size(); ++i) {
      EXPECT_LE(ShapesArcDistance(pts[i], c.S, c.C, c.E), 1.0) << pts[i].x << "," << pts[i].y;
      if (i) {
        EXPECT_FALSE(pts[i].x == pts[i - 1].x && pts[i].y == pts[i - 1].y);
      }
    }
  }
  // bulging towards the corner: the arc's middle is nearer (0, 0) than the chord's
  std::vector<POINT> pts;
  DrawQuarterArc(0, 10, 0, 0, 10, 0, ShapesCollect, LPARAM(&pts));
  // Every point of the chord from (0, 10) to (10, 0) has x + y = 10. The true arc's middle is near
  // (2.9, 2.9), while one bulging away from the corner would sum to about 14.
  const POINT mid = pts[pts.size() / 2];
  EXPECT_LT(mid.x + mid.y, 10);
  for (POINT p : pts) EXPECT_TRUE(p.x >= 0 && p.y >= 0);
}

TEST_F(PaintFixture, ALineIsOneStepAndShiftKeepsItStraight) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 60, 50, 100));
  CLvex40View *v = View(d, 60, 50);
  CLine line;
  line.m_nSize = 1;
  const int before = Steps(d);
  POINT a = Win(v, 10, 10), b = Win(v, 40, 12);
  line.OnLButtonDown(MK_LBUTTON, a.x, a.y);
  // The drag is 30 across and 2 down, so Shift drops the smaller offset and the line stays on row
  // 10. Row 12 is checked below to show that the raw end point was not used.
  line.OnMouseMove(MK_LBUTTON | MK_SHIFT, b.x, b.y);
  line.OnLButtonUp(MK_SHIFT, b.x, b.y);
  EXPECT_EQ(Steps(d), before + 1);
  // horizontal from (10, 10) towards (40, 10), without its end point
  EXPECT_EQ(ShapesRed(d, 10, 10), 255u);
  EXPECT_EQ(ShapesRed(d, 39, 10), 255u);
  EXPECT_EQ(ShapesRed(d, 40, 10), 100u);
  EXPECT_EQ(ShapesRed(d, 39, 12), 100u);
  // a release at the press point records the step and paints nothing
  line.OnLButtonDown(MK_LBUTTON, a.x, a.y);
  line.OnLButtonUp(0, a.x, a.y);
  EXPECT_EQ(Steps(d), before + 2);
}

TEST_F(PaintFixture, TheCurvePaintsOnItsSecondRelease) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 60, 50, 100));
  CLvex40View *v = View(d, 60, 50);
  CCurve c;
  c.m_nSize = 1;
  const int before = Steps(d);
  // The first drag sets the ends s and e, the second places the corner k. As k shares its column
  // with s and its row with e, the curve stays within x 5 to 45 and y 5 to 40.
  POINT s = Win(v, 5, 40), e = Win(v, 45, 5), k = Win(v, 5, 5);
  c.OnLButtonDown(MK_LBUTTON, s.x, s.y);
  c.OnMouseMove(MK_LBUTTON, e.x, e.y);
  c.OnLButtonUp(0, e.x, e.y);
  EXPECT_EQ(Steps(d), before);
  // Between the two drags this flag alone tells the next press that it places the corner rather
  // than starting a new curve.
  EXPECT_EQ(c.m_bHaveEnd, 1);
  c.OnLButtonDown(MK_LBUTTON, k.x, k.y);
  c.OnMouseMove(MK_LBUTTON, k.x, k.y);
  c.OnLButtonUp(0, k.x, k.y);
  EXPECT_EQ(Steps(d), before + 1);
  EXPECT_EQ(c.m_bHaveEnd, 0);
  EXPECT_EQ(ShapesRed(d, 5, 40), 255u);
  // the bounds of this curve's points only
  EXPECT_EQ(g_arcBounds.left, 5);
  EXPECT_EQ(g_arcBounds.top, 5);
  // These bounds include their last pixel, as bottom equals the start's row 40. The right side
  // gets one pixel of slack because the walk need not land exactly on the end point.
  EXPECT_LE(std::abs(g_arcBounds.right - 45), 1);
  EXPECT_EQ(g_arcBounds.bottom, 40);
}

TEST_F(PaintFixture, FilledRectanglesCoverTheirCornersOnEveryType) {
  struct Case {
    int type;
    unsigned b, g, r;
  } cases[] = {{16, 30, 20, 10}, {64, 7680, 5120, 2560}, {8, 18, 18, 18}, {32, 18 * 256, 0, 0}};
  for (const Case &c : cases) {
    CLvex40Doc *d = Doc(PaintGreyWA(c.type, 30, 30, 0));
    CLvex40View *v = View(d, 30, 30);
    paintHost.fore = RGB(10, 20, 30);
    CRectBrush r;
    r.m_nStyle = 1;
    const int before = Steps(d);
    // The drag runs leftwards, so the corners have to be put in order before filling. Both corners
    // are painted, giving columns 4 to 10 and rows 10 to 20.
    POINT a = Win(v, 10, 10), b = Win(v, 4, 20);
    r.OnLButtonDown(MK_LBUTTON, a.x, a.y);
    r.OnMouseMove(MK_LBUTTON, b.x, b.y);
    r.OnLButtonUp(0, b.x, b.y);
    EXPECT_EQ(Steps(d), before + 1);
    CLayer *l = d->GetActiveLayer();
    // The scan reaches two pixels past each side, so a fill that spills over an edge is caught
    // too.
    for (int y = 8; y <= 22; ++y)
      for (int x = 2; x <= 12; ++x) {
        const bool in = x >= 4 && x <= 10 && y >= 10 && y <= 20;
        if (c.type == 64) {
          // words of blue, green, red: the 8-bit channels times 256
          EXPECT_EQ(Channel(l, x, y, 0), in ? 7680u : 0u) << x << "," << y;
          EXPECT_EQ(Channel(l, x, y, 2), in ? 2560u : 0u) << x << "," << y;
        } else {
          EXPECT_EQ(Channel(l, x, y, 0), in ? c.b : 0u) << c.type << " " << x << "," << y;
        }
      }
    // a release at the press point paints nothing and records nothing
    r.OnLButtonDown(MK_LBUTTON, a.x, a.y);
    r.OnLButtonUp(0, a.x, a.y);
    EXPECT_EQ(Steps(d), before + 1);
  }
}

TEST_F(PaintFixture, EllipseAndPolygonFillsWorkOnSixteenBitImages) {
  for (int type : {16, 64}) {
    CLvex40Doc *d = Doc(PaintGreyWA(type, 40, 40, 0));
    CLvex40View *v = View(d, 40, 40);
    paintHost.fore = RGB(255, 255, 255);
    CEllipseBrush e;
    e.m_nStyle = 1;
    POINT a = Win(v, 5, 5), b = Win(v, 25, 25);
    e.OnLButtonDown(MK_LBUTTON, a.x, a.y);
    e.OnMouseMove(MK_LBUTTON, b.x, b.y);
    e.OnLButtonUp(0, b.x, b.y);
    CLayer *l = d->GetActiveLayer();
    const unsigned full = type == 16 ? 255u : 65280u;
    EXPECT_EQ(Channel(l, 15, 15, 1), full) << type;
    // The box's centre is (15, 15) and its half-width about 10, while (6, 6) lies about 12.7 away.
    EXPECT_EQ(Channel(l, 6, 6, 1), 0u) << type;  // the box's corner is outside
    // a triangle by clicks and a double-click in the window
    CPolygonBrush p;
    p.m_nStyle = 1;
    // The slanted side follows y = x - 28, so (36, 4) is inside and (31, 8) outside. The triangle
    // lies right of column 25, clear of the ellipse painted before it.
    for (POINT q : {POINT{30, 2}, POINT{38, 2}, POINT{38, 10}}) {
      POINT w = Win(v, q.x, q.y);
      p.OnLButtonDown(MK_LBUTTON, w.x, w.y);
      p.OnLButtonUp(0, w.x, w.y);
    }
    // The double-click falls on the last vertex, so closing the polygon there does not alter its
    // outline.
    POINT w = Win(v, 38, 10);
    p.OnLButtonDblClk(MK_LBUTTON, w.x, w.y);
    l = d->GetActiveLayer();
    EXPECT_EQ(Channel(l, 36, 4, 1), full) << type;
    EXPECT_EQ(Channel(l, 31, 8, 1), 0u) << type;
  }
}

TEST_F(PaintFixture, PolygonBoundsHoldPixelsNotPoints) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 40, 40, 0));
  View(d, 40, 40);
  CPolygonBrush p;
  ASSERT_EQ(p.BeginPaint(), 1);
  p.m_bConfined = 1;
  p.m_xs = {-10, 50, 20};
  p.m_ys = {5, 5, 60};
  // The box is cut to the 40 x 40 image, with right and bottom one past the last pixel. The
  // vertices must keep their outside positions, since pulling one in would change the slope of its
  // sides.
  RECT b = p.GetBounds();
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.right, 40);
  EXPECT_EQ(b.bottom, 40);
  EXPECT_EQ(p.m_xs[0], -10);
  EXPECT_EQ(p.m_ys[2], 60);
  p.EndPaint();
}

TEST_F(PaintFixture, AShapeWhoseFillFailsLeavesNoStep) {
  CLvex40Doc *d = Doc(PaintGreyWA(16, 30, 30, 0));
  CLvex40View *v = View(d, 30, 30);
  struct FailingRect : CRectBrush {
    // Only the fill is replaced, so the mouse handling of the real tool runs and meets the
    // failure. The drag covers a real area, so the unchanged step count cannot come from the
    // empty-drag case.
    int PaintShape(int, int, int, int) override { return 0; }
  } r;
  const int before = Steps(d);
  POINT a = Win(v, 3, 3), b = Win(v, 20, 20);
  r.OnLButtonDown(MK_LBUTTON, a.x, a.y);
  r.OnMouseMove(MK_LBUTTON, b.x, b.y);
  r.OnLButtonUp(0, b.x, b.y);
  EXPECT_EQ(Steps(d), before);
  // A failed fill must not leave an additional layer behind either.
  EXPECT_EQ(d->Layers()->GetLayerCount(), 1);
}
