// Guides with the mouse, snapping at several zooms, clearing in every view, and the
// coordinate texts of the status bar.
#include "viewtest.h"

#include <climits>
#include <cmath>

namespace {
class GridHost : public TestViewHost {
 public:
  double step = 10.0;
  int unit = 2;
  void GridSettings(unsigned long *colour, int *style, double *stepOut, int *unitOut, int *subdivisions) override {
    *colour = RGB(0, 255, 0), *style = 0, *stepOut = step, *unitOut = unit, *subdivisions = 1;
  }
};
}  // namespace

TEST_F(ViewFixture, AGuideTwoWindowPixelsAwayIsHitAndThreeIsNot) {
  CLvex40Doc *d = PatternDoc(40, 40);
  d->Layers()->Guides().push_back(GuideInfo{10 * 32, 1});
  CLvex40View *v = View(d, 40, 40);
  v->SetShowGuides(TRUE);
  struct {
    int y, hit;
  } cases[] = {{12, 1}, {8, 1}, {13, 0}, {7, 0}, {10, 1}};
  for (const auto &c : cases) {
    int horizontal = -1;
    EXPECT_EQ(v->HitTestGuide(POINT{5, c.y}, &horizontal), c.hit) << c.y;
  }
  // locked or hidden guides are never hit
  v->m_lockGuides = 1;
  EXPECT_EQ(v->HitTestGuide(POINT{5, 10}, nullptr), 0);
  v->m_lockGuides = 0;
  v->SetShowGuides(FALSE);
  EXPECT_EQ(v->HitTestGuide(POINT{5, 10}, nullptr), 0);
}

TEST_F(ViewFixture, APressedGuideFollowsTheMouseAndEscCancels) {
  CLvex40Doc *d = PatternDoc(40, 40);
  d->Layers()->Guides().push_back(GuideInfo{10 * 32, 1});
  CLvex40View *v = View(d, 40, 40);
  v->SetShowGuides(TRUE);
  LvDriverMouseButton(0, TRUE, 5, 11);
  LvDriverMouseMove(6, 25);
  LvDriverMouseButton(0, FALSE, 6, 25);
  LvDriverPump(nullptr);
  ASSERT_EQ(d->Layers()->Guides().size(), 1u);
  EXPECT_EQ(d->Layers()->Guides()[0].position, 25 * 32);
  EXPECT_EQ(d->Layers()->Guides()[0].horizontal, 1);
  EXPECT_TRUE(d->IsModified());
  Settle(d);
  Repaint(v);
  unsigned long colour;
  int style;
  viewHost.GuideSettings(&colour, &style);
  EXPECT_EQ(Pixel(v, 30, 25), COLORREF(colour));
  EXPECT_EQ(Pixel(v, 30, 10), PatternColour(30, 29));
  // Esc during a drag keeps the guide where it was
  LvDriverMouseButton(0, TRUE, 5, 25);
  LvDriverMouseMove(5, 33);
  LvDriverKeyPress(VK_ESCAPE);
  LvDriverMouseButton(0, FALSE, 5, 33);
  LvDriverPump(nullptr);
  ASSERT_EQ(d->Layers()->Guides().size(), 1u);
  EXPECT_EQ(d->Layers()->Guides()[0].position, 25 * 32);
}

TEST_F(ViewFixture, ANewGuideReleasedOverItsRulerLeavesNoGuide) {
  CLvex40Doc *d = PatternDoc(40, 40);
  CLvex40View *v = View(d, 40, 40);
  // released over the horizontal ruler: y is the ruler's mark
  v->m_guideOrientation = 1;
  v->TrackGuide(POINT{5, 0}, FALSE);
  EXPECT_EQ(d->Layers()->Guides().size(), 1u);
  v->DrawGuideTracking(POINT{5, 6});
  v->EndGuideTracking(5, INT_MIN, FALSE);
  EXPECT_TRUE(d->Layers()->Guides().empty());
  // released inside: a guide at the last point, and hidden guides are shown
  v->TrackGuide(POINT{5, 0}, FALSE);
  v->DrawGuideTracking(POINT{5, 6});
  v->EndGuideTracking(5, 6, FALSE);
  ASSERT_EQ(d->Layers()->Guides().size(), 1u);
  EXPECT_EQ(d->Layers()->Guides()[0].position, 6 * 32);
  EXPECT_EQ(v->m_showGuides, 1);
}

TEST_F(ViewFixture, SnapDistancesAt100And400And3200Percent) {
  CLvex40Doc *d = PatternDoc(40, 40);
  d->Layers()->Guides().push_back(GuideInfo{10 * 32, 1});
  CLvex40View *v = View(d, 40, 40);
  v->SetShowGuides(TRUE);
  v->m_snapGuides = 1;
  struct {
    double percent;
    int y, snappedY;
  } cases[] = {
      {100, 17, 10}, {100, 18, 18}, {100, 3, 10}, {100, 2, 2},
      {400, 47, 40}, {400, 48, 48},   // T = 2 image pixels
      {3200, 351, 320}, {3200, 352, 352},  // T = 1 image pixel
  };
  for (const auto &c : cases) {
    v->ZoomToPercent(c.percent);
    v->ScrollToPoint(0, 0);
    POINT p = {5, c.y};
    v->SnapToGuides(RECT{0, 0, 0, 0}, &p);
    EXPECT_EQ(p.y, c.snappedY) << c.percent << " " << c.y;
    EXPECT_EQ(p.x, 5);
  }
}

TEST_F(ViewFixture, GridAndGuideDistancesAreComparedInImageUnits) {
  static GridHost grid;
  SetViewHost(&grid);
  CLvex40Doc *d = PatternDoc(40, 40);
  // a guide 2 window pixels from the pointer at 400 %, a grid line 1 window pixel from it
  d->Layers()->Guides().push_back(GuideInfo{348, 1});
  CLvex40View *v = View(d, 40, 40);
  v->SetShowGuides(TRUE);
  v->m_snapGuides = 1;
  v->SetShowGrid(TRUE);
  v->m_snapGrid = 1;
  v->ZoomToPercent(400);
  v->ScrollToPoint(0, 0);
  float sx = 0, sy = 0;
  int n = 0;
  v->m_dc->GetGridStep(&sx, &sy);
  v->m_dc->GetGridSubDivision(sx, sy, &n);
  ASSERT_EQ(sy, 10.0f);
  ASSERT_EQ(n, 1);
  POINT p = {5, 41};
  v->SnapToGuides(RECT{0, 0, 0, 0}, &p);
  EXPECT_EQ(p.y, 40);  // the grid line, which is nearer
  POINT q = {5, 44};
  v->SnapToGuides(RECT{0, 0, 0, 0}, &q);
  EXPECT_EQ(q.y, 43);  // the guide, nearer than the grid line at 40
}

// The program's grid step comes in its unit and is converted at the image's horizontal
// resolution; a step that is no positive number, or an unknown unit, leaves a usable grid.
TEST_F(ViewFixture, TheGridStepIsConvertedAtTheImagesResolutionAndBadStepsAreRefused) {
  static GridHost grid;
  SetViewHost(&grid);
  CLvex40Doc *d = PatternDoc(40, 40);
  d->Layers()->SetResolution(0x0048012C);  // 300 dpi across, 72 down
  CLvex40View *v = View(d, 40, 40);
  v->SetShowGrid(TRUE);
  v->m_snapGrid = 1;
  struct {
    double step;
    int unit;
    float pixels;
  } const cases[] = {
      {1, 1, 300.0f},     {2.54, 0, 300.0f}, {72, 3, 300.0f}, {12, 2, 12.0f},
      {12, 9, 12.0f},     // an unknown unit counts as pixels
      {0, 2, 64.0f},      {-5, 1, 64.0f},    {std::nan(""), 0, 64.0f},
      {1e300, 1, 1e9f},   // held to a drawable size
  };
  for (const auto &c : cases) {
    grid.step = c.step, grid.unit = c.unit;
    v->ApplyGridSettings();
    float sx = 0, sy = 0;
    v->m_dc->GetGridStep(&sx, &sy);
    EXPECT_FLOAT_EQ(sx, c.pixels) << c.step << " " << c.unit;
    EXPECT_FLOAT_EQ(sy, c.pixels);
    ::RedrawWindow(v->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    POINT p = {5, 7};
    v->SnapToGuides(RECT{0, 0, 0, 0}, &p);
  }
  // a new view of the document takes the settings too
  grid.step = 1, grid.unit = 1;
  CLvex40View *other = View(d, 40, 40);
  float sx = 0, sy = 0;
  other->m_dc->GetGridStep(&sx, &sy);
  EXPECT_FLOAT_EQ(sx, 300.0f);
}

TEST_F(ViewFixture, ClearingGuidesReachesEveryViewOfTheDocument) {
  CLvex40Doc *d = PatternDoc(30, 30);
  d->Layers()->Guides().push_back(GuideInfo{5 * 32, 0});
  CLvex40View *a = View(d, 30, 30);
  a->SetShowGuides(TRUE);
  CLvex40View *b = View(d, 30, 30, 40, 0);
  Settle(d);
  Repaint(a), Repaint(b);
  unsigned long colour;
  int style;
  viewHost.GuideSettings(&colour, &style);
  EXPECT_EQ(Pixel(a, 5, 20), COLORREF(colour));
  EXPECT_EQ(Pixel(b, 5, 20), COLORREF(colour));
  ::SendMessageA(b->m_hWnd, WM_COMMAND, ID_VIEW_CLEARGUIDES, 0);
  Settle(d);
  EXPECT_TRUE(d->Layers()->Guides().empty());
  EXPECT_EQ(Pixel(a, 5, 20), PatternColour(5, 9));
  EXPECT_EQ(Pixel(b, 5, 20), PatternColour(5, 9));
}

namespace {

// A pointer's coordinate text without the blanks that line up its comma.
std::string Unpadded(const std::string &t) { return t.substr(std::min(t.size(), t.find_first_not_of(' '))); }

}  // namespace

TEST_F(ViewFixture, CoordinateTextsCountRowsFromTheTopAndFromTheOrigin) {
  CLvex40Doc *d = PatternDoc(40, 30);
  d->Layers()->SetResolution(300 | (300u << 16));
  CLvex40View *v = View(d, 40, 30);
  EXPECT_EQ(Unpadded(v->FormatPointerCoords(0, 0, TRUE)), "(0,29)");
  EXPECT_EQ(Unpadded(v->FormatPointerCoords(0, 0, FALSE)), "(0,0)");  // the client's top-left
  EXPECT_EQ(v->FormatPointerCoords(40, 0, TRUE), "");
  EXPECT_EQ(v->FormatPointerCoords(-1, 3, TRUE), "");
  v->m_originX = 10, v->m_originY = 20;
  EXPECT_EQ(Unpadded(v->FormatPointerCoords(0, 29, TRUE)), "(-10,-20)");
  // the comma stays in one place (within a blank) however wide the first value is
  HDC dc = ::GetDC(nullptr);
  auto upToComma = [dc](const std::string &t) {
    SIZE z{0, 0};
    ::GetTextExtentPoint32A(dc, t.data(), int(t.find(',')), &z);
    return int(z.cx);
  };
  SIZE blank{0, 0};
  ::GetTextExtentPoint32A(dc, " ", 1, &blank);
  int least = INT_MAX, most = 0;
  for (POINT p : {POINT{0, 0}, POINT{7, 0}, POINT{39, 0}, POINT{39, -12345}, POINT{0, 5000}}) {
    v->m_originX = p.y;  // shown x = x - origin: 0, 7, 39, 12384, -5000
    const std::string t = v->FormatPointerCoords(p.x, 0, TRUE);
    ASSERT_NE(t.find(','), std::string::npos) << t;
    EXPECT_EQ(t[0], ' ') << t;
    least = std::min(least, upToComma(t)), most = std::max(most, upToComma(t));
  }
  ::ReleaseDC(nullptr, dc);
  EXPECT_GT(blank.cx, 0);
  EXPECT_LT(most - least, std::max<int>(1, blank.cx));
  v->m_originX = v->m_originY = 0;
  EXPECT_EQ(v->FormatRectCoords(RECT{-5, -5, 50, 10}, TRUE), "x=0 y=20 w=40 h=10");
  EXPECT_EQ(v->FormatRectCoords(RECT{3, 10, 3, 10}, TRUE), "x=3 y=19 w=0 h=0");
  viewHost.unit = 1;
  EXPECT_EQ(v->FormatRectCoords(RECT{0, 0, 30, 15}, TRUE), "x=0.000 y=0.050 w=0.100 h=0.050");
}
