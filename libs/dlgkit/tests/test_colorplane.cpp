// The colour plane control on a button, by pixels and clicks.
#include "../colorplane.h"
#include "colortest.h"

namespace {

// A colour plane on a 100 x 50 button of a shown top-level window.
struct PlaneWindow : ScrollHost {
  CColorPlane plane;
  HWND button = nullptr;
  PlaneWindow() : ScrollHost(20, 20, 0) {
    button = CreateWindowA("BUTTON", "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 30, 30, 100, 50, parent,
                           reinterpret_cast<HMENU>(1015), nullptr, nullptr);
    plane.SubclassWindow(button);
    Notes().clear();
  }
  ~PlaneWindow() { plane.UnsubclassWindow(); }
  COLORREF At(int x, int y) {
    RedrawWindow(parent, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    POINT p = {x, y};
    MapWindowPoints(button, parent, &p, 1);
    return LvGetWindowSurfacePixel(parent, p.x, p.y) & 0xFFFFFF;
  }
  void Click(int x, int y) {
    POINT p = {x, y};
    ClientToScreen(button, &p);
    LvDriverClick(p.x, p.y);
    Pump();
  }
  int Commands() {
    int n = 0;
    for (const ScrollNote &r : Notes()) n += r.message == WM_COMMAND && r.from == button && r.code == 1015 && r.pos == 0;
    return n;
  }
};

}  // namespace

TEST(ColorPlane, HvsPlanePicksHueAndSaturation) {
  PlaneWindow w;
  ASSERT_TRUE(w.plane.GetSafeHwnd());
  w.plane.SetValues(0, 0, 0, 0, 128, 0);
  w.plane.ShowPlane(4, 128, TRUE);
  // column x is x * 360 / 100 degrees, the row y from the top is (49 - y) * 100 / 50 percent
  const int pts[][2] = {{10, 10}, {50, 40}, {90, 20}};
  for (const auto &p : pts) {
    int r, g, b;
    dlgkit::DialogHsvToRgb(p[0] * 360 / 100, (49 - p[1]) * 100 / 50, 128, r, g, b);
    EXPECT_EQ(w.At(p[0], p[1]), RGB(r, g, b)) << p[0] << "," << p[1];
  }
  w.Click(66, 9);
  EXPECT_EQ(w.Commands(), 1);
  EXPECT_EQ(w.plane.Values().hue, 66 * 359 / 99);
  EXPECT_EQ(w.plane.Values().saturation, 40 * 100 / 49);
  EXPECT_EQ(w.plane.Values().value, 128);
  // the marker is an outline only: the plane shows through at its centre (66, 10)
  int r, g, b;
  dlgkit::DialogHsvToRgb(66 * 360 / 100, 39 * 100 / 50, 128, r, g, b);
  EXPECT_EQ(w.At(66, 10), RGB(r, g, b));
}

TEST(ColorPlane, PaletteGridSelectsCells) {
  PlaneWindow w;
  PALETTEENTRY e[7];
  for (int i = 0; i < 7; ++i) e[i] = {BYTE(30 * i), BYTE(200 - 20 * i), 9, 0};
  w.plane.ShowPalette(7, e, TRUE);
  // 3 x 3 cells: entry 4 is the middle cell, the last two are grey
  EXPECT_EQ(w.At(50, 25), RGB(120, 120, 9));
  EXPECT_EQ(w.At(80, 45), RGB(128, 128, 128));
  EXPECT_EQ(w.At(5, 3), RGB(0, 200, 9));
  // the selected entry 0 is framed black, then white inside
  EXPECT_EQ(w.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(w.At(1, 1), RGB(255, 255, 255));
  w.Click(50, 25);
  EXPECT_EQ(w.plane.SelectedEntry(), 4);
  EXPECT_EQ(w.Commands(), 1);
  EXPECT_EQ(w.At(34, 17), RGB(0, 0, 0));
  w.Click(80, 45);  // a grey cell picks nothing
  EXPECT_EQ(w.plane.SelectedEntry(), 4);
  EXPECT_EQ(w.Commands(), 1);
  w.plane.SetSelectedEntry(-1);  // no entry -1 reaches the grid
  EXPECT_EQ(w.plane.SelectedEntry(), 0);
}

TEST(ColorPlane, DragFarAwayReturnsToTheStartingColour) {
  PlaneWindow w;
  w.plane.SetValues(0, 255, 0, 0, 0, 0);  // red fixed: the marker at the top left
  w.plane.ShowPlane(0, 0, TRUE);
  auto move = [&](int x, int y) {
    POINT p = {x, y};
    ClientToScreen(w.button, &p);
    LvDriverMouseMove(p.x, p.y);
    Pump();
  };
  POINT p = {50, 25};
  ClientToScreen(w.button, &p);
  LvDriverMouseButton(0, TRUE, p.x, p.y);
  Pump();
  EXPECT_EQ(w.plane.Values().blue, 50 * 255 / 99);
  EXPECT_EQ(w.plane.Values().green, 24 * 255 / 49);
  move(300, 25);  // beyond a quarter of the larger side: back to where the marker was
  EXPECT_EQ(w.plane.Values().blue, 0);
  EXPECT_EQ(w.plane.Values().green, 255);
  move(110, 60);  // near: clamped to the far corner
  EXPECT_EQ(w.plane.Values().blue, 255);
  EXPECT_EQ(w.plane.Values().green, 0);
  move(110, 61);  // the same clamped point again picks nothing
  EXPECT_EQ(w.Commands(), 3);
  LvDriverMouseButton(0, FALSE, p.x, p.y);
  Pump();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(w.plane.Values().red, 0);
}
