// Distort's corner editor on an image window: the dotted frame with its handles read back as
// pixels, corners dragged with the input driver through the corner rules, the right click
// that puts them back, the crawl, the inverted lines of a drag, and the hook gone with the tool.
#include <gtest/gtest.h>

#include "dftest.h"

namespace {

using dft::Dotted;
using dft::kGrey;

struct DistortEditor : ::testing::Test {
  dft::Host h{"DistortEditor"};
  dft::EditorView v{h, "Distort", 200, 150};
  FRAGMENT *sel = nullptr;
  void SetUp() override {
    ASSERT_NE(v.tool, nullptr);
    ASSERT_NE(v.pane, nullptr);
    const LVRECT r = {40, 30, 100, 80};
    sel = CreateRectFrg(&r, 0);
    LVSetParameterByRef(h.s, v.tool, LVSP_INFRG, 0, &sel);
    dft::Set(h.s, v.tool, 0, 3);
    v.Command(1001);  // Preview
    v.Paint();
  }
  void TearDown() override { DeleteFragment(sel); }
  POINT Corner(int k) {
    POINT p = {-99, -99};
    LVGetParameter(h.s, v.tool, 1 + k, 0, &p);
    return p;
  }
};

TEST_F(DistortEditor, FrameAndHandlesAreDrawnDotted) {
  // handles: the 9 x 9 squares around the four corners (40, 30), (140, 30), (140, 110), (40, 110)
  for (POINT c : {POINT{40, 30}, POINT{140, 30}, POINT{140, 110}, POINT{40, 110}}) {
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) EXPECT_TRUE(Dotted(v.Pixel(c.x + dx, c.y + dy))) << c.x << "," << c.y;
    EXPECT_EQ(v.Pixel(c.x + 6, c.y + 6 * (c.y < 70 ? 1 : -1)), kGrey);
  }
  int black = 0, white = 0;
  for (int x = 50; x < 130; ++x) {
    const COLORREF c = v.Pixel(x, 30);
    black += c == RGB(0, 0, 0), white += c == RGB(255, 255, 255);
    EXPECT_TRUE(Dotted(v.Pixel(x, 110))) << x;  // bottom edge
    EXPECT_EQ(v.Pixel(x, 31), kGrey) << x;
  }
  EXPECT_GT(black, 20);
  EXPECT_GT(white, 20);
  for (int y = 40; y < 100; ++y) EXPECT_TRUE(Dotted(v.Pixel(40, y)) && Dotted(v.Pixel(140, y))) << y;
  EXPECT_EQ(v.Pixel(90, 70), kGrey);
  // Preview off: the overlay goes
  v.Command(1001);
  v.Paint();
  EXPECT_EQ(v.Pixel(40, 30), kGrey);
  EXPECT_EQ(v.Pixel(90, 110), kGrey);
}

TEST_F(DistortEditor, TheStripesCrawlWithTheTimer) {
  std::vector<COLORREF> before;
  for (int x = 60; x < 120; ++x) before.push_back(v.Pixel(x, 30));
  v.Timer();
  v.Paint();
  for (int x = 61; x < 120; ++x) EXPECT_EQ(v.Pixel(x, 30), before[size_t(x - 61)]) << x;
}

TEST_F(DistortEditor, DraggingACornerMovesItThroughTheRules) {
  const int clicks = dft::EditorView::ViewClicks();
  v.Drag(41, 29, 51, 39);  // grabbed a pixel off the corner: the corner goes to the pointer
  EXPECT_EQ(Corner(0).x, 11);
  EXPECT_EQ(Corner(0).y, 9);
  EXPECT_EQ(dft::EditorView::ViewClicks(), clicks) << "the press was the editor's";
  v.Paint();
  EXPECT_TRUE(Dotted(v.Pixel(50, 40)));
  EXPECT_EQ(v.Pixel(40, 30), kGrey) << "the old handle is gone";
  // pressed at (50, 40) (the corner goes there), then across the opposite corners: a concave
  // quadrilateral is refused, the corner stays
  v.Drag(50, 40, 130, 100, 1);
  EXPECT_EQ(Corner(0).x, 10);
  EXPECT_EQ(Corner(0).y, 10);
  // a click away from the handles goes on to the view
  v.Drag(90, 70, 90, 70, 1);
  EXPECT_EQ(dft::EditorView::ViewClicks(), clicks + 1);
  // a right click outside the frame changes nothing, inside it puts every corner back
  v.Press(1, true, 190, 140), v.Press(1, false, 190, 140);
  EXPECT_EQ(Corner(0).x, 10);
  v.Paint();
  v.Press(1, true, 90, 70), v.Press(1, false, 90, 70);
  EXPECT_EQ(Corner(0).x, 0);
  EXPECT_EQ(Corner(0).y, 0);
  v.Paint();
  EXPECT_TRUE(Dotted(v.Pixel(40, 30)));
}

TEST_F(DistortEditor, ADragDrawsInvertedLinesWithoutHandles) {
  v.Press(0, true, 140, 30);
  const POINT p = v.Screen(150, 30);
  LvDriverMouseMove(p.x, p.y);
  LvDriverPump(nullptr);
  v.Paint();
  EXPECT_EQ(v.Pixel(90, 30), RGB(127, 127, 127)) << "the top edge inverted";
  EXPECT_EQ(v.Pixel(40 + 3, 30 + 3), kGrey) << "no handle";
  v.Press(0, false, 150, 30);
  v.Paint();
  EXPECT_EQ(Corner(1).x, 10);
  EXPECT_TRUE(Dotted(v.Pixel(150, 30)));
  EXPECT_TRUE(Dotted(v.Pixel(40 + 3, 30 + 3)));
  EXPECT_NE(v.Pixel(90, 31), RGB(127, 127, 127));
}

TEST_F(DistortEditor, ZoomingRedrawsAtTheNewScale) {
  v.dc->SetXF(RECT{0, 0, 400, 300}, RECT{0, 0, 200, 150}, 0);  // two window pixels an image pixel
  InvalidateRect(v.view, nullptr, FALSE);
  v.Paint();
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx) EXPECT_TRUE(Dotted(v.Pixel(80 + dx, 60 + dy)));
  for (int x = 90; x < 230; ++x) EXPECT_TRUE(Dotted(v.Pixel(x, 60))) << x;
  EXPECT_EQ(v.Pixel(40, 30), kGrey);
  // a corner dragged by 20 window pixels moves by 10 image pixels
  v.Drag(80, 60, 100, 80);
  EXPECT_EQ(Corner(0).x, 10);
  EXPECT_EQ(Corner(0).y, 10);
}

TEST_F(DistortEditor, TheOverlayRegionIsAddedOnlyWhenItChanged) {
  auto query = [&] {
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    MSG m = {};
    m.hwnd = v.view, m.message = 0x4F0, m.wParam = reinterpret_cast<WPARAM>(r);
    int result = 0;
    LVIsSomethingInterest(h.s, &m, 4, &result);
    RECT box = {};
    GetRgnBox(r, &box);
    DeleteObject(r);
    return box;
  };
  RECT box = query();
  EXPECT_TRUE(IsRectEmpty(&box)) << "as drawn: nothing to add";
  POINT p = {0, 10};
  LVSetParameter(h.s, v.tool, 4, 0, &p);  // corner 3 lowered by 10 pixels, not yet painted
  box = query();
  // the drawn frame and the new one (10 pixels lower at the bottom), each grown by 6
  EXPECT_EQ(box.left, 34);
  EXPECT_EQ(box.top, 24);
  EXPECT_EQ(box.right, 146);
  EXPECT_EQ(box.bottom, 126);
  v.Paint();
  EXPECT_TRUE(Dotted(v.Pixel(40, 120)));
  box = query();
  EXPECT_TRUE(IsRectEmpty(&box));
}

TEST_F(DistortEditor, TheHookGoesWithTheTool) {
  EXPECT_TRUE(Dotted(v.Pixel(40, 30)));
  v.CloseTool();
  InvalidateRect(v.view, nullptr, FALSE);
  v.Paint();
  EXPECT_EQ(v.Pixel(40, 30), kGrey);
  const int clicks = dft::EditorView::ViewClicks();
  v.Drag(40, 30, 60, 50, 1);
  EXPECT_EQ(dft::EditorView::ViewClicks(), clicks + 1);
}

}  // namespace
