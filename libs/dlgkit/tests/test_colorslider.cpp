// The colour slider on a track bar and the two-colour sample on a static control.
#include "../colorslider.h"
#include "colortest.h"

namespace {

struct SliderWindow : ScrollHost {
  CColorSlider slider;
  CColorSample sample;
  HWND bar = nullptr, frame = nullptr;
  SliderWindow() : ScrollHost(20, 20, 0) {
    bar = CreateWindowA(TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE | TBS_VERT, 40, 10, 30, 268, parent,
                        reinterpret_cast<HMENU>(1016), nullptr, nullptr);
    frame = CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE, 100, 10, 41, 20, parent, reinterpret_cast<HMENU>(1017),
                          nullptr, nullptr);
    slider.SubclassWindow(bar);
    sample.SubclassWindow(frame);
    SendMessageA(bar, TBM_SETRANGE, FALSE, MAKELONG(0, 255));
    Notes().clear();
  }
  ~SliderWindow() {
    slider.UnsubclassWindow();
    sample.UnsubclassWindow();
  }
  COLORREF At(HWND w, int x, int y) {
    RedrawWindow(parent, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    POINT p = {x, y};
    MapWindowPoints(w, parent, &p, 1);
    return LvGetWindowSurfacePixel(parent, p.x, p.y) & 0xFFFFFF;
  }
  void Mouse(int kind, int x, int y) {  // 0 press, 1 move, 2 release
    POINT p = {x, y};
    ClientToScreen(bar, &p);
    if (kind == 1) LvDriverMouseMove(p.x, p.y);
    else LvDriverMouseButton(0, kind == 0, p.x, p.y);
    Pump();
  }
};

}  // namespace

TEST(ColorSlider, PositionHeights) {
  // bar from 6 to 262: the minimum at the bottom, the maximum at the top, one position in the middle
  const int heights[][4] = {{0, 0, 255, 261}, {255, 0, 255, 6}, {100, 0, 255, 161}, {0, 0, 0, 134}, {1, 0, 2, 134}};
  for (const auto &h : heights) EXPECT_EQ(dlgkit::SliderY(h[0], h[1], h[2], 6, 262), h[3]) << h[0] << "/" << h[2];
  const int picks[][4] = {{261, 0, 255, 0}, {6, 0, 255, 255}, {300, 0, 255, 0}, {-40, 0, 255, 255}, {100, 0, 255, 161}};
  for (const auto &p : picks) EXPECT_EQ(dlgkit::SliderPosAt(p[0], p[1], p[2], 6, 262), p[3]) << p[0];
}

TEST(ColorSlider, GradientBandsClicksAndDrags) {
  SliderWindow w;
  w.slider.SetGradient(0, 0, 0, TRUE);  // red r in image row r, row 0 at the bottom
  EXPECT_EQ(w.At(w.bar, 15, 261), RGB(0, 0, 0));
  EXPECT_EQ(w.At(w.bar, 15, 161), RGB(100, 0, 0));
  EXPECT_EQ(w.At(w.bar, 15, 6), RGB(255, 0, 0));
  w.slider.SetGradient(4, 0, 100, TRUE);  // value along a pure red
  EXPECT_EQ(w.At(w.bar, 15, 6), RGB(255, 0, 0));
  // a click on the bar at its bottom edge: position 0, one scroll message with code 4
  w.slider.SetPos(100);
  w.Mouse(0, 15, 261);
  w.Mouse(2, 15, 261);
  EXPECT_EQ(w.slider.GetPos(), 0);
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0].message, UINT(WM_VSCROLL));
  EXPECT_EQ(Notes()[0].code, TB_THUMBPOSITION);
  EXPECT_EQ(Notes()[0].pos, 0);
  EXPECT_EQ(Notes()[0].from, w.bar);
  // dragging the left arrow: code 5 for each move, 4 at the release
  w.slider.SetPos(100);
  Notes().clear();
  w.Mouse(0, 2, 161);
  w.Mouse(1, 2, 120);
  w.Mouse(1, 2, 100);
  w.Mouse(2, 2, 100);
  const int want[][2] = {{TB_THUMBTRACK, 141}, {TB_THUMBTRACK, 161}, {TB_THUMBPOSITION, 161}};
  ASSERT_EQ(Notes().size(), std::size(want));
  for (size_t i = 0; i < Notes().size(); ++i) {
    EXPECT_EQ(Notes()[i].code, want[i][0]) << i;
    EXPECT_EQ(Notes()[i].pos, want[i][1]) << i;
  }
  EXPECT_EQ(GetCapture(), nullptr);
  // palette bands: three colours in equal thirds from the bottom; no colours is one position
  const BYTE colours[] = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
  w.slider.SetColors(3, colours, TRUE);
  EXPECT_EQ(SendMessageA(w.bar, TBM_GETRANGEMAX, 0, 0), 2);
  EXPECT_EQ(w.At(w.bar, 15, 250), RGB(10, 20, 30));
  EXPECT_EQ(w.At(w.bar, 15, 134), RGB(40, 50, 60));
  EXPECT_EQ(w.At(w.bar, 15, 10), RGB(70, 80, 90));
  w.slider.SetColors(0, nullptr, TRUE);
  EXPECT_EQ(SendMessageA(w.bar, TBM_GETRANGEMAX, 0, 0), 0);
  EXPECT_EQ(w.At(w.bar, 15, 134), RGB(0, 0, 0));
}

TEST(ColorSlider, MovingLeavesOneArrowPair) {
  SliderWindow w;
  w.slider.SetGradient(0, 0, 0, TRUE);
  w.slider.SetPos(100);  // arrows at height 161
  const COLORREF back = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;  // the track bar's background
  EXPECT_EQ(w.At(w.bar, 0, 161), RGB(0, 0, 0));
  EXPECT_EQ(w.At(w.bar, 29, 161), RGB(0, 0, 0));
  // each move erases the arrows where they stood: after two moves only the last pair shows
  w.slider.SetPos(200);
  w.slider.SetPos(0);
  for (int y : {161, dlgkit::SliderY(200, 0, 255, 6, 262)}) {
    EXPECT_EQ(w.At(w.bar, 0, y), back) << y;
    EXPECT_EQ(w.At(w.bar, 29, y), back) << y;
  }
  EXPECT_EQ(w.At(w.bar, 0, 261), RGB(0, 0, 0));
  EXPECT_EQ(w.At(w.bar, 29, 261), RGB(0, 0, 0));
}

TEST(ColorSample, TwoHalves) {
  SliderWindow w;
  ZK_MG g(100, 100, 100);
  w.sample.SetGamma(&g);  // before the first fill: nothing to hand it to
  w.sample.SetColors(255, 0, 0, 0, 0, 255, TRUE);
  EXPECT_EQ(w.At(w.frame, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(w.At(w.frame, 19, 19), RGB(255, 0, 0));
  EXPECT_EQ(w.At(w.frame, 20, 5), RGB(0, 0, 255));
  EXPECT_EQ(w.At(w.frame, 40, 10), RGB(0, 0, 255));
}
