// Rubber's grid editor on an image window: the grid read back as pixels, a Shift-drag of the
// grab point through the input driver (held halfway to the edge, committed at the release), a
// release in another window that keeps the parameters, plain clicks passed on, the hook gone
// with the tool.
#include <gtest/gtest.h>
#include <selkit.h>

#include "dftest.h"

namespace {

using dft::Dotted;
using dft::kGrey;

struct RubberEditor : ::testing::Test {
  dft::Host h{"RubberEditor"};
  dft::EditorView v{h, "Rubber", 200, 150};
  FRAGMENT *sel = nullptr;
  void SetUp() override {
    ASSERT_NE(v.tool, nullptr);
    ASSERT_NE(v.pane, nullptr);
    const LVRECT r = {20, 20, 160, 100};  // 10 x 10 cells: columns at 20 + k * 159 / 10
    sel = CreateRectFrg(&r, 0);
    LVSetParameterByRef(h.s, v.tool, LVSP_INFRG, 0, &sel);
    v.Command(102);  // grid shown
    v.Paint();
  }
  void TearDown() override { DeleteFragment(sel); }
  int Param(int id) {
    int x = -999;
    LVGetParameter(h.s, v.tool, id, 0, &x);
    return x;
  }
  int DottedOnRow(int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += Dotted(v.Pixel(x, y));
    return n;
  }
};

TEST_F(RubberEditor, TheGridIsDrawnDottedInsideTheSelection) {
  for (int y = 22; y < 118; ++y) EXPECT_TRUE(Dotted(v.Pixel(35, y))) << y;  // column line 1
  for (int x = 22; x < 178; ++x) EXPECT_TRUE(Dotted(v.Pixel(x, 69))) << x;  // row line 5
  EXPECT_EQ(v.Pixel(40, 50), kGrey);
  EXPECT_EQ(v.Pixel(35, 10), kGrey) << "clipped to the grid rectangle";
  v.Command(102);
  v.Paint();
  EXPECT_EQ(v.Pixel(35, 50), kGrey);
}

TEST_F(RubberEditor, AShiftDragSetsGrabAndDragHalfwayToTheEdge) {
  EXPECT_EQ(DottedOnRow(64, 134, 141), 0);
  const int clicks = dft::EditorView::ViewClicks();
  v.Drag(100, 70, 130, 70);  // without Shift: the view's
  EXPECT_EQ(dft::EditorView::ViewClicks(), clicks + 1);
  EXPECT_EQ(Param(2), 0);
  LvDriverKey(VK_SHIFT, TRUE);
  v.Drag(100, 70, 190, 70);  // the grab point at the centre, pulled 90 pixels right
  LvDriverKey(VK_SHIFT, FALSE);
  LvDriverPump(nullptr);
  EXPECT_EQ(dft::EditorView::ViewClicks(), clicks + 1);
  EXPECT_EQ(Param(0), 80);  // 500 thousandths of 160
  EXPECT_EQ(Param(1), 50);
  EXPECT_EQ(Param(2), 40) << "held to half the way to the right edge (250 thousandths)";
  EXPECT_EQ(Param(3), 0);
  v.Paint();
  EXPECT_GT(DottedOnRow(64, 134, 141), 0) << "the middle column line bent towards the drag";
}

TEST_F(RubberEditor, AReleaseInAnotherWindowKeepsTheParameters) {
  LvDriverKey(VK_SHIFT, TRUE);
  v.Press(0, true, 100, 70);
  LvDriverKey(VK_SHIFT, FALSE);
  const POINT p = v.Screen(150, 80);
  LvDriverMouseMove(p.x, p.y);
  LvDriverPump(nullptr);
  MSG up = {};
  up.hwnd = h.host->mainWnd, up.message = WM_LBUTTONUP, up.lParam = MAKELPARAM(150, 80);
  int result = 0;
  LVIsSomethingInterest(h.s, &up, 4, &result);
  SF_TerminateAutoScroll();
  v.Press(0, false, 150, 80);
  EXPECT_EQ(Param(0), 0);
  EXPECT_EQ(Param(2), 0);
}

TEST_F(RubberEditor, AnEllipsesRowsSpanItsChords) {
  const LVRECT r = {20, 20, 160, 100};
  FRAGMENT *e = CreateEllipticFrg(&r, 0);
  LVSetParameterByRef(h.s, v.tool, LVSP_INFRG, 0, &e);
  DeleteFragment(e);
  v.Paint();
  // row line 1 lies at y 29, where the chord is 93 of 159: from x 53 to 146
  EXPECT_EQ(DottedOnRow(29, 22, 50), 0);
  EXPECT_EQ(DottedOnRow(29, 56, 143), 88);
  EXPECT_EQ(DottedOnRow(29, 150, 177), 0);
  EXPECT_TRUE(Dotted(v.Pixel(40, 69))) << "the middle row spans nearly the whole width";
}

TEST_F(RubberEditor, TheHookGoesWithTheTool) {
  EXPECT_TRUE(Dotted(v.Pixel(35, 50)));
  v.CloseTool();
  InvalidateRect(v.view, nullptr, FALSE);
  v.Paint();
  EXPECT_EQ(v.Pixel(35, 50), kGrey);
}

}  // namespace
